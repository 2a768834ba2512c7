/*
 * Draws the download list as a read-only six-column table above a note line, each update replacing
 * the text shown before.
 */
#include "downloaderwindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CDownloaderWindow::CDownloaderWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(u"下载任务"_s);
    setObjectName(u"DownloaderWindow"_s);
    resize(720, 260);
    m_table = new QTableWidget(0, 6, this);
    m_table->setObjectName(u"TaskTable"_s);
    m_table->setHorizontalHeaderLabels(
        {u"文件"_s, u"地址"_s, u"大小"_s, u"进度"_s, u"速度"_s, u"状态"_s});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_note = new QLabel(this);
    m_note->setObjectName(u"NoteLabel"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_note);
}

void CDownloaderWindow::ShowTasks(const QList<Row>& rows)
{
    // Shrinking deletes surplus rows with their items; growing adds rows whose cells hold no item
    // yet, so item() returns null there.
    m_table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows.at(i);
        // The order must match the header labels, and the count must match the 6 in the loop below
        // and in the constructor.
        const QString cells[] = {r.file, r.url, r.size, r.percent, r.speed, r.state};
        for (int c = 0; c < 6; ++c) {
            QTableWidgetItem* item = m_table->item(i, c);
            // Existing items only get new text, so a refresh keeps the selected rows.
            if (!item) {
                item = new QTableWidgetItem;
                m_table->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
}

void CDownloaderWindow::ShowNote(const QString& text)
{
    m_note->setText(text);
}

void CDownloaderWindow::closeEvent(QCloseEvent* event)
{
    hide();
    // An ignored event makes close() return false, and the widget keeps its rows while hidden.
    event->ignore();
}
