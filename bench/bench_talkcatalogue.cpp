// Listing a talk catalogue of 20,000 talks in the playlist pane (query, file probes, filters,
// tree), against the same query stepped raw through SQLite with the same columns decoded.
#include "bench/benchratio.h"
#include "bench/widgetbench.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "library/localviewtree.h"
#include "library/playlistpane.h"
#include "tests/support/cataloguefixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/time.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTalks = 20000;

struct Catalogue
{
    QTemporaryDir dir;
    std::unique_ptr<CPlayListPane> pane;
    int listed = 0;
};

// Every talk's media and lesson lie in the library folder, so every row fills the pane.
Catalogue& TheCatalogue()
{
    static Catalogue c;
    if (c.pane)
        return c;
    theApp.ApplyStartupDefaults();
    theApp.BuildAppPaths(c.dir.path() + u"/"_s);
    QDir().mkpath(theApp.g_strPlaylistFolder);
    QDir().mkpath(c.dir.filePath(u"AppData/BasicDict"_s));
    CSqliteDb db;
    db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWriteCreate);
    db.Exec(TalkCatalogueSchema() + u"begin;"_s);
    CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,"
                                u"?11,?12)"_s);
    for (int i = 0; i < kTalks; ++i) {
        const QString media = u"Speaker%1_2012.mp4"_s.arg(i);
        insert.Bind(1, qint64(i + 1));
        insert.Bind(2, qint64(i % 7 == 6 ? 99 : i % 7 + 1));
        insert.Bind(3, qint64(1500 + i % 1000));
        insert.Bind(4, u"%1:%2"_s.arg(i % 20 + 3).arg(i % 60));
        insert.Bind(5, u"The talk number %1 about something worth hearing"_s.arg((i * 7919) % kTalks));
        insert.Bind(6, u"第%1个值得一听的演讲"_s.arg(i));
        insert.Bind(7, u"Speaker %1"_s.arg(i));
        insert.Bind(8, u"演讲者%1"_s.arg(i));
        insert.Bind(9, media);
        insert.Bind(10, qint64(i % 300));
        insert.Bind(11, u"An introduction of the talk."_s);
        insert.Bind(12, u"An introduction of the speaker."_s);
        insert.Run();
        insert.Reset();
        QFile(theApp.g_strPlaylistFolder + media).open(QIODevice::WriteOnly);
        QFile(theApp.g_strPlaylistFolder + u"Speaker%1_2012.script"_s.arg(i))
            .open(QIODevice::WriteOnly);
    }
    db.Exec(u"commit;"_s);
    // A library folder as a learner has it: last changed a while ago.
    const timeval past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimes(QFile::encodeName(theApp.g_strPlaylistFolder).constData(), past);
    c.pane = std::make_unique<CPlayListPane>();
    return c;
}

// The floor of the same work: the statement stepped to its end with the columns the pane
// reads decoded into texts.
int RawQuery()
{
    CSqliteDb db;
    db.Open(theApp.g_strTalkCatalogPath, CSqliteDb::OpenMode::ReadWrite);
    CSqliteStatement query(db, u"select * from tablename order by title desc;"_s);
    int rows = 0;
    while (query.Step() == SQLITE_ROW) {
        for (int column : {0, 3, 4, 6, 8})
            benchmark::DoNotOptimize(query.ColumnText(column));
        ++rows;
    }
    return rows;
}

void BM_CatalogFilterSortAndFill(benchmark::State& state)
{
    Catalogue& c = TheCatalogue();
    int rawRows = 0;
    CompareWithBaseline(
        state, [&] { rawRows = RawQuery(); },
        [&] {
            c.pane->LoadTalkCatalogue(QString(), u"title"_s);
            c.listed = c.pane->Tree()->topLevelItemCount();
        },
        2.0, "pane_ms");
    if (rawRows != kTalks || c.listed != kTalks)
        state.SkipWithError("the pane did not list every talk");
}

} // namespace

BENCHMARK(BM_CatalogFilterSortAndFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { TheCatalogue().pane.reset(); });
}
