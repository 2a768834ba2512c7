#pragma once

#include "platform/ribbonstatusbar.h"
#include "res/resource.h"

#include <QMainWindow>
#include <QString>

// A shown frame whose status bar has the state pane, saying "暂停", where a busy notice tells
// what the window waits for.
class CStatePaneFrame : public QMainWindow
{
public:
    CStatePaneFrame() : m_bar(new CRibbonStatusBar)
    {
        m_bar->AddTextPane(ID_FILENAME_PANE, QStringLiteral("状态"));
        m_bar->SetElementText(ID_FILENAME_PANE, QStringLiteral("暂停"));
        setStatusBar(m_bar);
        show();
    }
    QString PaneText() const { return m_bar->ElementText(ID_FILENAME_PANE); }

private:
    CRibbonStatusBar* m_bar;
};
