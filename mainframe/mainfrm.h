#pragma once

#include "core/velmoradoc.h"
#include "platform/stringcommandsink.h"
#include "platform/windowtimers.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class CVelmoraDoc;
class QAction;

// The program's main window. It owns its panes and dialogs for its whole life; other windows
// reach it through theApp.m_pMainWnd. UI thread only.
class CMainFrame : public QMainWindow, public CStringCommandSink
{
    Q_OBJECT
public:
    explicit CMainFrame(CVelmoraDoc* document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Creates the frame's contents; false when the window cannot be built.
    bool LoadFrame();

    // Queues a frame string command; both texts are copied at the post.
    void PostStringCommand(const QString& command, const QString& argument) override;
    // Runs one frame string command.
    void ExecuteCommandString(const QString& command, const QString& argument);

    CVelmoraDoc* GetActiveDocument() const { return m_pDocument; }
    QAction* CommandAction(int id) const { return m_actions.value(id); }
    CWindowTimers& Timers() { return m_timers; }

    void InitAppPathsAndDefaults();
    void GetProgramDirectory();
    void OnTimer(int id);

signals:
    // Emitted after each executed string command (for the windows that wait on one).
    void stringCommandExecuted(const QString& command);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateAccelerators();
    void UpdateTitle();
    void CyclePaneFocus(bool forward);
    void ForwardEditCommand(int id);

    QPointer<CVelmoraDoc> m_pDocument;
    CWindowTimers m_timers;
    QHash<int, QAction*> m_actions;
    QString m_strProgramFolder;
};

// Queues a string command to the main window, if there is one.
void PostFrameStringCommand(const QString& command, const QString& argument);
