// The downloader's task list, shown by its command, in the program's own process.
#include "downloader/downloaderservice.h"
#include "support/loopbackserver.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

QWidget* FindWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"DownloaderWindow"_s)
            return w;
    return nullptr;
}

QString Cell(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

TEST(DownloaderWindow, ListsTasksAndDropsEndedOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CLoopbackServer server;
    const auto data = CLoopbackServer::Pattern(50 * 1000);
    server.server.Get("/a.mp4", [&](const httplib::Request&, httplib::Response& res) {
        server.ServeSlowly(res, data, 64 * 1024, 0);
    });
    CDownloaderService service(dir.path(), {});
    ASSERT_TRUE(service.Start());
    const QString cache = dir.path() + u"/CacheFolder"_s;
    auto dl = [&](const QString& name) -> QString {
        return u"PelkSoftDlAndPlay:    "_s + QString::fromUtf8(server.Url("/a.mp4")) + u"    "_s +
               cache + u"    "_s + name;
    };

    service.Execute(dl(u"first.mp4"_s));
    service.Execute(dl(u"pelksoft.mp4"_s));
    EXPECT_EQ(FindWindow(), nullptr); // hidden until asked for
    service.Execute(u"ShowPelkSoftDownloader: "_s);
    QWidget* window = FindWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* table = window->findChild<QTableWidget*>(u"TaskTable"_s);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(table, 0, 0), u"first.mp4"_s);
    ASSERT_TRUE(WaitUntil(
        [&] { return Cell(table, 0, 5) == u"已完成"_s && Cell(table, 1, 5) == u"已完成"_s; },
        10000));
    EXPECT_EQ(Cell(table, 1, 3), u"100%"_s);

    // Ended tasks leave the list, the one the player follows stays.
    service.Execute(u"Delete0N1DownloaderTask: "_s);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(Cell(table, 0, 0), u"pelksoft.mp4"_s);
    EXPECT_TRUE(QFile::exists(cache + u"/first.mp4"_s)); // no file is deleted

    window->close(); // only hides: the downloader keeps running
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(FindWindow(), window);
}

} // namespace
