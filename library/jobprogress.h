#pragma once

#include <QObject>
#include <QString>

#include <memory>

class CProgressDlg;

// The progress window of a long job of the playlist pane: the shared progress window with a
// cancel button (Esc cancels too), application-modal, so nothing else starts while it runs.
// Each step lets the event loop turn, so the window paints and the button answers. UI thread
// only.
class CJobProgress : public QObject
{
    Q_OBJECT
public:
    // `cancelled` is set to true by the button; the job reads it (others may set it too).
    CJobProgress(int steps, bool* cancelled);
    ~CJobProgress() override;

    // Moves the bar to `done` with `text` over it and lets the window paint; false once the
    // job was cancelled.
    bool Step(int done, const QString& text);

private:
    std::unique_ptr<CProgressDlg> m_dialog;
    bool* m_pCancelled;
};
