#pragma once

#include <QDialog>
#include <QUrl>

class CWordOnlineView;
class QToolButton;

// The small word browser (dialog 409): a borderless window with a row of icon buttons over a
// browser. Held by theApp as g_dlgWordBrowser for the whole run and deleted before the
// QApplication; created hidden, and callers move, show, hide and navigate it. The previous,
// next, save and delete buttons only leave their command in theApp.g_strWordBrowserCommand
// (a later click replaces a command still waiting), which the main window runs on its poll;
// close hides the window. UI thread only.
class CMiniHtmlDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDC_PREWORD = 1094;
    static constexpr int IDC_NEXTWORD = 1126;
    static constexpr int IDC_SAVEWORD = 1129;
    static constexpr int IDC_DELWORD = 1130;
    static constexpr int IDC_CLOSE = 1131;
    static constexpr int kButtonSize = 24;

    explicit CMiniHtmlDlg(QWidget* parent = nullptr);
    ~CMiniHtmlDlg() override;

    // An address, or a local file when it is an absolute path.
    void Navigate(const QString& address);
    void Navigate(const QUrl& address);
    CWordOnlineView* Browser() const { return m_pBrowser; }
    // The button of control `id`, or null.
    QToolButton* Button(int id) const;

    void OnBnClickedButtonPreword();
    void OnBnClickedButtonNextword();
    void OnBnClickedButtonSaveword();
    void OnBnClickedButtonDelword();
    void OnBnClickedButtonClose();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyHoverColor();

    CWordOnlineView* m_pBrowser = nullptr;
};
