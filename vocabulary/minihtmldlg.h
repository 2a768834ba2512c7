#pragma once

#include <QDialog>

// The small word browser (dialog 409), held by theApp as g_dlgWordBrowser for the whole run
// and deleted before the QApplication. Created hidden; callers move, show, hide and navigate
// it. Its buttons write mailbox commands into theApp.g_strWordBrowserCommand. UI thread only.
class CMiniHtmlDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMiniHtmlDlg(QWidget* parent = nullptr);
    ~CMiniHtmlDlg() override;

    void Navigate(const QString& address);
};
