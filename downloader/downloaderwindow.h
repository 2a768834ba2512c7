#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QTableWidget;

// The downloader's task list. Closing it only hides it: the downloader keeps running.
// UI thread only.
class CDownloaderWindow : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QString file;
        QString url;
        QString size;
        QString percent;
        QString speed;
        QString state;
    };

    explicit CDownloaderWindow(QWidget* parent = nullptr);

    void ShowTasks(const QList<Row>& rows);
    // A line under the list (the last refused command, for instance).
    void ShowNote(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTableWidget* m_table = nullptr;
    QLabel* m_note = nullptr;
};
