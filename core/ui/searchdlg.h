#pragma once

#include <QDialog>

class QLineEdit;
class QPoint;

// The one-line search box of the talk list. The main window holds one, hidden; the search
// command shows it near the mouse and the main window's timer reads and clears its text.
// Typing triggers nothing by itself. UI thread only.
class CSearchDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSearchDlg(QWidget* parent = nullptr);

    // The edit, control 1023.
    QLineEdit* Edit() const { return m_pEdit; }
    // Shows the box, 200 x 30 pixels with its top left 30 pixels right of and 20 pixels above
    // `cursor`, and gives the edit the keyboard focus.
    void ShowNear(const QPoint& cursor);

private:
    QLineEdit* m_pEdit = nullptr;
};
