// The exercise history window.
#include "vocabulary/exerhistorydlg.h"

#include "vocabulary/exercisestore.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

CExerHistoryDlg::CExerHistoryDlg(QWidget* parent) : QDialog(parent, Qt::Window)
{
    setObjectName(u"414"_s);
    setWindowTitle(u"做题履历"_s);
    setFont(QFont(u"华文细黑"_s, 10));
    m_pList = new QTreeWidget(this);
    m_pList->setObjectName(u"1015"_s);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setHeaderLabels(
        {QString(), u"媒体名称"_s, u"练习时间"_s, u"总题数"_s, u"正确率(%)"_s});
    const int widths[] = {0, 600, 250, 100, 100};
    for (int c = 0; c < 5; ++c)
        m_pList->setColumnWidth(c, widths[c]);
    // Column 0 carries the row's linecnt, which OnDeleteRows reads back as the key to delete by,
    // so it must stay the first text of every item.
    m_pList->setColumnHidden(0, true);
    // With this policy the list leaves the menu event to its parent, so the dialog's
    // contextMenuEvent gets it.
    m_pList->setContextMenuPolicy(Qt::NoContextMenu);
    resize(1000, 500);
}

CExerHistoryDlg::~CExerHistoryDlg() = default;

void CExerHistoryDlg::LoadHistory()
{
    m_pList->clear();
    for (const ExerciseHistoryRow& row : CExerciseStore::HistoryRows())
        new QTreeWidgetItem(m_pList,
                            {row.linecnt, row.mediaName, row.time, row.questions, row.score});
}

void CExerHistoryDlg::OnDeleteRows()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty())
        return;
    for (const QTreeWidgetItem* item : selected)
        CExerciseStore::DeleteHistoryRow(item->text(0).trimmed());
    // Reloading frees the items that `selected` points to, so it must come after the loop. It also
    // shows what the database still holds, not what was asked to go.
    LoadHistory();
}

void CExerHistoryDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* remove = menu.addAction(u"删除"_s);
    // From the keyboard the menu opens at the list's top left.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : m_pList->viewport()->mapToGlobal(QPoint(0, 0));
    // A menu closed without a choice returns null, which differs from `remove`, so nothing is
    // deleted.
    if (menu.exec(at) == remove)
        OnDeleteRows();
}

void CExerHistoryDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The list keeps 10 pixels free at the left and right: a width of 1000 gives it 980.
    m_pList->setGeometry(10, 0, width() - 20, height());
}
