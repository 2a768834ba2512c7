#pragma once

#include <QComboBox>
#include <QDockWidget>

class CManualClock;
class CNavigateToolBar;
class CPanHtmlView;
class CWindowTimers;

// The cloud pane's address box (33245): an editable drop-down that reports when its list is
// about to open and when it has closed.
class CPanAddressBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kControlId = 33245;
    explicit CPanAddressBox(QWidget* parent);
    void showPopup() override;
    void hidePopup() override;

signals:
    void aboutToDropDown();
    void closedUp();
};

// The cloud-disk docking pane "网盘浏览器" (id 605): a navigation toolbar, the address box with
// the visited addresses newest first (kept in the key-value table "PanAdressTable" with their
// page titles), and the browser view that turns download links into download-and-play
// commands. The frame sets its caption, side and features, and shows, hides and sizes it.
// UI thread only.
class CPlayFromPanPane : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int kPaneId = 605;
    enum Command {
        ID_PAN_BACKWARD = 32841,
        ID_PAN_FORWARD = 32842,
        ID_PAN_STOP = 32843,
        ID_PAN_REFRESH = 32844,
        ID_PAN_HOMEPAGE = 32845,
        ID_PAN_SEARCH = 32846,
    };
    enum Timer { TIMER_LIST_CHOICE = 300, TIMER_RECORD_ADDRESS = 400 };
    // The table keeps at most this many rows before the oldest 50 go.
    static constexpr int kMaxRows = 100;

    explicit CPlayFromPanPane(QWidget* parent = nullptr, CManualClock* clock = nullptr);
    ~CPlayFromPanPane() override;

    // The pane's browser view, owned by the pane.
    CPanHtmlView* BrowserView() const { return m_pBrowser; }
    CPanAddressBox* AddressBox() const { return m_pAddressBox; }
    CNavigateToolBar* ToolBar() const { return m_pToolBar; }
    CWindowTimers* Timers() const { return m_pTimers; }

    void OnCommand(int id);
    // Enter in the address box or anywhere in the pane.
    void OnEnterKey();
    // Fills the drop-down list from the table, newest first.
    void OnAddressDropDown();
    void OnAddressCloseUp();
    // Asks the frame to show this pane at the full screen width.
    void OnMaximizePane();
    void OnTimer(int id);

    // The address a text of the box stands for: cut before "  (title)", trimmed, "http://" put
    // in front when it names no scheme; empty when 5 characters or fewer are left.
    static QString AddressFromBoxText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsInside(QObject* object) const;
    // Navigates the view; false (with the timed message) when the text is no web address.
    bool NavigateFromBox(const QString& address);

    CNavigateToolBar* m_pToolBar = nullptr;
    CPanAddressBox* m_pAddressBox = nullptr;
    CPanHtmlView* m_pBrowser = nullptr;
    CWindowTimers* m_pTimers = nullptr;
    QString m_strLastEnterAddress;
    QString m_strAddressToRecord;
};
