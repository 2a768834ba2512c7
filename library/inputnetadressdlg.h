#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The network-address bar (template 494): an address edit (1109) with accept (1110) and
// cancel (1111) buttons in one row. The frame creates it hidden without a parent, gives the
// buttons their icons and lays the controls out; the bar hides itself when its idle counter
// runs down. UI thread only.
class CInputNetAdressDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEditId = 1109;
    static constexpr int kAcceptId = 1110;
    static constexpr int kCancelId = 1111;

    explicit CInputNetAdressDlg(QWidget* parent = nullptr);

    QLineEdit* AddressEdit() const { return m_pEdit; }
    QToolButton* AcceptButton() const { return m_pAccept; }
    QToolButton* CancelButton() const { return m_pCancel; }

    // Seconds of idleness left before the bar hides itself; a mouse move or an edit change
    // puts it back to 6.
    int m_nIdleCount = 0;

private:
    QLineEdit* m_pEdit = nullptr;
    QToolButton* m_pAccept = nullptr;
    QToolButton* m_pCancel = nullptr;
};
