#pragma once

#include <QDialog>

class QTreeWidget;

// "做题履历" (dialog 414): the handed-in results of the exercise history, newest first, one line
// a result (media name, time, number of questions, score); its context menu deletes the chosen
// lines. Closing hides it. UI thread only.
class CExerHistoryDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ID_DELETE_ROWS = 33263;

    explicit CExerHistoryDlg(QWidget* parent = nullptr);
    ~CExerHistoryDlg() override;

    QTreeWidget* List() const { return m_pList; }
    void LoadHistory();
    // Deletes the rows of the selected lines, then lists again; nothing without a selection.
    void OnDeleteRows();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* m_pList = nullptr;
};
