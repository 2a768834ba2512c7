#pragma once

#include <QDialog>

class CTextProgressCtrl;

// The progress window without caption that long jobs on the UI thread show. Its creator makes
// it (no parent), calls Begin, calls Step per step and deletes it, which closes it. UI thread
// only.
class CProgressDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);

    // The bar, control 1017.
    CTextProgressCtrl* Progress() const { return m_pProgress; }

    // Shows the window, 500 x 30 pixels from (screen width / 2 - 250, screen height / 2) of
    // theApp's screen metrics, with the bar filling it, ranging 0 to `steps`, in the
    // transcript's colours (g_nTextBackColor, g_nTextColor).
    void Begin(int steps);
    // Moves the bar to `done` steps and shows the percentage done over it.
    void Step(int done);

private:
    CTextProgressCtrl* m_pProgress = nullptr;
};
