// Filling the vocabulary view's word list from a 10,000-word new-word book, with its count
// label, against the floor of the same work measured side by side in each iteration: the same
// rows read raw through SQLite and decoded, and the same text put into a plain text box of the
// same size. The counter "ratio" is the view's time over the floor's (aim: within 2).
#include "bench/benchratio.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "vocabulary/wordmanagementview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextEdit>

#include <sqlite3.h>

#include <memory>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWords = 10000;

struct Book
{
    QTemporaryDir dir;
    std::unique_ptr<CWordManagementView> view;
    std::unique_ptr<QTextEdit> plain;

    Book()
    {
        theApp.BuildAppPaths(dir.path() + u"/"_s);
        QDir().mkpath(dir.path() + u"/AppData/UserData"_s);
        CSqliteDb db;
        db.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWriteCreate);
        db.Exec(u"create table tablename(stroriginalword varchar(255) primary key);begin"_s);
        for (int i = 0; i < kWords; ++i) {
            CSqliteStatement insert(db, u"insert into tablename values(?1)"_s);
            insert.Bind(1, u"単語%1を覚える"_s.arg(i * 7919 % 100003));
            insert.Run();
        }
        db.Exec(u"commit"_s);
        view = std::make_unique<CWordManagementView>();
        view->resize(1000, 700);
        plain = std::make_unique<QTextEdit>();
        plain->setGeometry(0, 0, 180, 670);
    }
};

// The rows as the view's statement gives them, decoded, one a line.
QString ReadRowsRaw(const QString& path)
{
    sqlite3* db = nullptr;
    QString text;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select stroriginalword from tablename order by stroriginalword;",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                      sqlite3_column_bytes(st, 0)) +
                    u'\n';
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return text;
}

void BM_WordListFill(benchmark::State& state)
{
    Book book;
    book.view->OnUnkownWord();
    if (book.view->ListWordCount() != kWords) {
        state.SkipWithError("the list does not hold the book");
        return;
    }
    CompareWithBaseline(
        state,
        [&book] {
            book.plain->setPlainText(ReadRowsRaw(theApp.g_strNewWordBookPath));
            benchmark::DoNotOptimize(book.plain->document()->characterCount());
        },
        [&book] {
            book.view->OnUnkownWord();
            benchmark::DoNotOptimize(book.view->WordList()->document()->characterCount());
        },
        2, "list_ms");
    QApplication::processEvents();
}

} // namespace

BENCHMARK(BM_WordListFill)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The view's entry browser: Chromium runs as root only with its sandbox off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
