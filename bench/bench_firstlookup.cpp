// The word pane's first look-up on a fresh start: from the look-up (what a click on a word
// asks of the pane) to its page loaded and holding the entry, with the web engine started for
// it then, as the program starts without it. Aim: under 1 s. One run per process, as only the
// first look-up of a run starts the engine.
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "core/velmoradoc.h"
#include "mainframe/mainfrm.h"
#include "vocabulary/detailwordpane.h"
#include "vocabulary/wordonlineview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitLimitMs = 20000;

void RunEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Takes the page's loadFinished signal.
class CLoadWatch : public QObject
{
    Q_OBJECT
public:
    bool ok = false;
public slots:
    void Finished(bool success) { ok = ok || success; }
};

bool MakeDictionary()
{
    CSqliteDb db;
    if (!db.Open(theApp.g_strBaseDictPath, CSqliteDb::OpenMode::ReadWriteCreate) ||
        !db.Exec(u"create table oxford7(keyword varchar(255) primary key, detailtxt text)"_s))
        return false;
    CSqliteStatement insert(db, u"insert into oxford7 values(?1, ?2)"_s);
    return insert.Bind(1, u"行く"_s) && insert.Bind(2, u"<b>行く</b>　【いく】\\n〔自五〕去"_s) &&
           insert.Run();
}

void BM_FirstLookUp(benchmark::State& state)
{
    CLoadWatch loaded;
    auto* document = new CVelmoraDoc;
    document->OnNewDocument();
    theApp.m_pDocument = document;
    auto* frame = new CMainFrame(document, nullptr);
    theApp.m_pMainWnd = frame;
    if (!frame->LoadFrame() || !MakeDictionary()) {
        state.SkipWithError("main window or dictionary not created");
        return;
    }
    frame->resize(1280, 800);
    frame->show();
    RunEvents(1500); // the start-up step
    CWordOnlineView* view = frame->WordPane()->BrowserView();
    if (view->HasWebView()) {
        state.SkipWithError("the web view was made before the first look-up");
        return;
    }
    theApp.g_strDictMode = u"OnWordHome"_s;
    const QUrl entry = QUrl::fromLocalFile(theApp.g_strDictEntryPagePath);
    double ms = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        frame->WordPane()->LookUpWord(u"行く"_s);
        // The page is reached through its meta-object: linking the web engine here would set it
        // up with the application, which the program does not do.
        QObject* page = nullptr;
        for (QObject* child : view->findChildren<QObject*>())
            if (child->inherits("QWebEnginePage"))
                page = child;
        bool shown = false;
        if (page)
            QObject::connect(page, SIGNAL(loadFinished(bool)), &loaded, SLOT(Finished(bool)));
        loaded.ok = false;
        while (page && t.elapsed() < kWaitLimitMs) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (loaded.ok && page->property("url").toUrl() == entry) {
                shown = true;
                break;
            }
            loaded.ok = false;
        }
        ms = double(t.nsecsElapsed()) / 1e6;
        if (!shown)
            state.SkipWithError("the entry page never showed");
    }
    state.counters["first_lookup_ms"] = ms;
    state.counters["first_lookup_ms_aim"] = 1000;
    theApp.ExitInstance();
}

} // namespace

BENCHMARK(BM_FirstLookUp)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("VELMORA_VLC_ARGS"))
        qputenv("VELMORA_VLC_ARGS", "--aout=dummy --vout=dummy --no-video-title-show");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    for (const char16_t* sub : {u"AppData/BasicDict", u"AppData/CommonData", u"AppData/UserData"})
        QDir().mkpath(dir.filePath(QString::fromUtf16(sub)));
    theApp.SetProgramFolder(dir.path());
    theApp.BuildAppPaths(dir.path() + u"/"_s);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_firstlookup.moc"
