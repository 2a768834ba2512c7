#pragma once

#include <QWidget>

class CManualClock;
class CWindowTimers;
class QLineEdit;
class QMessageBox;
class QToolButton;

// The network-address bar (template 494): an address edit (1109) with accept (1110) and
// cancel (1111) buttons in one row. A typed network address becomes a download-and-play command
// posted to the frame. The frame creates it hidden without a parent, gives the buttons their
// icons and lays the controls out; the bar hides itself when its idle counter runs down.
// UI thread only.
class CInputNetAdressDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEditId = 1109;
    static constexpr int kAcceptId = 1110;
    static constexpr int kCancelId = 1111;
    static constexpr int kIdleTimer = 100;
    // The whole command, its terminating zero included, fits this many bytes.
    static constexpr int kCommandBufferBytes = 1000;

    explicit CInputNetAdressDlg(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CInputNetAdressDlg() override;

    QLineEdit* AddressEdit() const { return m_pEdit; }
    QToolButton* AcceptButton() const { return m_pAccept; }
    QToolButton* CancelButton() const { return m_pCancel; }

    // The text, trimmed, begins with "http://", "https://" or "ftp://".
    static bool IsNetworkAddress(const QString& text);
    void OnConfirmAddress();
    void OnGiveUp();
    void OnTimer(int id);
    // The refusal box of the last invalid address, while it is open.
    QMessageBox* RefusalBox() const;

    // Seconds of idleness left before the bar hides itself; a mouse move over the bar or an
    // edit change puts it back to 6.
    int m_nIdleCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Refuse(const QString& text);
    // A key that reached the main window while the bar is shown: the window manager gives the
    // bar the keyboard some time after it appears, and what was typed in between is the
    // bar's. Once the learner has clicked into the main window, keys go where they put the
    // focus. Not while a refusal or another modal window is open.
    bool IsStrayKey(QObject* watched, QEvent* event) const;
    // The learner has clicked into the main window since the bar was last shown.
    bool m_bLearnerElsewhere = false;

    CWindowTimers* m_pTimers = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QToolButton* m_pAccept = nullptr;
    QToolButton* m_pCancel = nullptr;
};
