// Lesson data against the floor of the same work, measured side by side in each iteration: a
// subtitle file read whole and decoded, the lesson database's rows stepped and decoded into
// integers and strings, the display subtitle files' bytes written. The counter "ratio" is the
// loader's time over the floor's (aim: within 3).
#include "bench/benchratio.h"
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/transcriptloader.h"
#include "core/transcriptviewhooks.h"
#include "core/velmora.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <iterator>
#include <utility>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSentences = kMaxSentences;

class CNullView : public CTranscriptViewHooks
{
public:
    void SetUnwrappedLineWidth() override {}
    void ClearLessonMarks() override {}
    void SetTranscriptText(const QString& text) override { benchmark::DoNotOptimize(text.size()); }
    void ApplyTextFormat() override {}
    void StartPositionTimer() override {}
};

QString Clock(int ms, QChar fractionSeparator)
{
    return QString::asprintf("%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60) +
           fractionSeparator + QString::asprintf("%03d", ms % 1000);
}

// Sentences of the sample lesson's shape: a short Japanese line and its Chinese translation,
// of varied length, put together differently for each sentence so no two lines repeat.
constexpr std::pair<const char16_t*, const char16_t*> kPhrases[] = {
    {u"山田さん、週末は何か予定がありますか。", u"山田，你周末有什么安排吗？"},
    {u"土曜日は友達と映画を見に行きます。", u"星期六我要和朋友去看电影。"},
    {u"いいですね。", u"真不错啊。"},
    {u"どんな映画ですか。", u"是什么样的电影？"},
    {u"日本のアニメ映画です。", u"是一部日本的动画电影。"},
    {u"とても人気があるそうですよ。", u"听说很受欢迎呢。"},
    {u"私もアニメが大好きです。", u"我也特别喜欢动画。"},
    {u"じゃあ、一緒に行きませんか。", u"那要不要一起去？"},
    {u"えっ、いいんですか。", u"诶，可以吗？"},
    {u"ぜひお願いします。", u"那就拜托你了。"},
    {u"映画は午後二時からなので、", u"电影下午两点开始，"},
    {u"一時半に駅の前で会いましょう。", u"我们一点半在车站前面见吧。"},
    {u"分かりました。楽しみにしています。", u"好的，我很期待。"},
    {u"遅れないでくださいね。", u"可别迟到哦。"},
    {u"大丈夫です。じゃあ、また土曜日に。", u"没问题。那我们星期六见。"},
};
constexpr int kPhraseCount = int(std::size(kPhrases));

// One to three phrases, chosen by the sentence's number.
QString Sentence(int i, bool chinese)
{
    QString text;
    const int parts = 1 + i % 3;
    for (int k = 0; k < parts; ++k) {
        const auto& phrase = kPhrases[(i * 7 + k * 11 + i / kPhraseCount) % kPhraseCount];
        text += QString::fromUtf16(chinese ? phrase.second : phrase.first);
    }
    return text;
}
QString Foreign(int i)
{
    return Sentence(i, false);
}
QString Chinese(int i)
{
    return Sentence(i, true);
}

// The generated lesson in all four forms.
struct Lesson
{
    QTemporaryDir dir;
    QString script, srt, ass, lrc, gbkSrt;

    Lesson()
    {
        script = dir.path() + u"/lesson.script";
        srt = dir.path() + u"/lesson.srt";
        ass = dir.path() + u"/lesson.ass";
        lrc = dir.path() + u"/lesson.lrc";
        gbkSrt = dir.path() + u"/lesson-gbk.srt";
        CSqliteDb db;
        db.Open(script, CSqliteDb::OpenMode::ReadWriteCreate);
        db.Exec(u"create table tablename(linecnt, starttime, endtime, fgnstartpos, fgntxtlen, "
                u"chnstartpos, chntxtlen, fgntxt, chntxt); begin"_s);
        CSqliteStatement insert(db, u"insert into tablename values(?1,?2,?3,0,0,0,0,?4,?5)"_s);
        QString srtText, assText = u"[Events]\n"_s, lrcText;
        for (int i = 0; i < kSentences; ++i) {
            const int start = i * 3000;
            const int end = start + 2500;
            insert.Bind(1, qint64(i));
            insert.Bind(2, qint64(start));
            insert.Bind(3, qint64(end));
            insert.Bind(4, Foreign(i) + u'\n');
            insert.Bind(5, Chinese(i));
            insert.Run();
            insert.Reset();
            srtText += QString::number(i + 1) + u'\n' + Clock(start, u',') + u" --> " +
                       Clock(end, u',') + u'\n' + Chinese(i) + u'\n' + Foreign(i) + u"\n\n";
            const QString times =
                u"0,%1,%2,"_s.arg(Clock(start, u'.').mid(1, 10), Clock(end, u'.').mid(1, 10));
            assText += u"Dialogue: "_s + times + u"JP,,0,0,0,,{\\an8}" + Foreign(i) + u'\n';
            assText += u"Dialogue: "_s + times + u"CN,,0,0,0,," + Chinese(i) + u'\n';
            lrcText += u"[%1:%2.%3]"_s.arg(start / 60000, 2, 10, QChar(u'0'))
                           .arg(start / 1000 % 60, 2, 10, QChar(u'0'))
                           .arg(start % 1000 / 10, 2, 10, QChar(u'0')) +
                       Foreign(i) + u'\n' + Chinese(i) + u'\n';
        }
        db.Exec(u"commit"_s);
        for (const auto& [path, text] : {std::pair{srt, srtText}, {ass, assText}, {lrc, lrcText}}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
        }
        // The same SubRip text as the old program's files were saved: code page 936.
        QFile gbk(gbkSrt);
        gbk.open(QIODevice::WriteOnly);
        gbk.write(EncodeCp936(srtText));
    }
};

Lesson& TheLesson()
{
    static Lesson lesson;
    return lesson;
}

// The aim of every figure here: within 3 times the raw read.
constexpr double kRatioAim = 3;

void Compare(benchmark::State& state, const std::function<void()>& raw,
             const std::function<void()>& work)
{
    CompareWithBaseline(state, raw, work, kRatioAim);
}

// The floor of the lesson database: the same query stepped, its integer columns read as
// integers and its text columns decoded into strings.
void RawScriptRead(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "select linecnt,starttime,endtime,fgnstartpos,fgntxtlen,chnstartpos,"
                       "chntxtlen,fgntxt,chntxt from tablename",
                       -1, &stmt, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c)
            sum += sqlite3_column_int64(stmt, c);
        for (int c = 7; c < 9; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            const QString decoded = QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
            sum += decoded.size();
        }
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The floor of a subtitle reader: the whole file read and decoded (the files are UTF-8).
void RawDecodeRead(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    benchmark::DoNotOptimize(text.size());
}

// The floor of a code-page-936 subtitle file: read whole and decoded as such.
void RawCp936Read(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QStringDecoder decoder("GB18030");
    const QString text = decoder.decode(f.readAll());
    benchmark::DoNotOptimize(text.size());
}

void BM_LoadScriptLesson(benchmark::State& state)
{
    auto app = std::make_unique<CVelmoraApp>();
    CNullView view;
    CTranscriptLoader loader(*app, view);
    const QString& path = TheLesson().script;
    Compare(
        state, [&] { RawScriptRead(path); }, [&] { loader.LoadScriptLesson(path); });
    if (app->g_nSentenceCount != kSentences)
        state.SkipWithError("lesson database not loaded");
}

void BM_LoadSubtitle(benchmark::State& state, const QString& path, CTranscriptLoader::Format format,
                     void (*floor)(const QString&) = RawDecodeRead)
{
    auto app = std::make_unique<CVelmoraApp>();
    CNullView view;
    CTranscriptLoader loader(*app, view);
    Compare(
        state, [&] { floor(path); }, [&] { loader.LoadSubtitleFile(path, format); });
    if (app->g_nSentenceCount != kSentences)
        state.SkipWithError("subtitle file not loaded");
}

void BM_LoadSrt(benchmark::State& state)
{
    BM_LoadSubtitle(state, TheLesson().srt, CTranscriptLoader::Format::Srt);
}
void BM_LoadGbkSrt(benchmark::State& state)
{
    BM_LoadSubtitle(state, TheLesson().gbkSrt, CTranscriptLoader::Format::Srt, RawCp936Read);
}
void BM_LoadAss(benchmark::State& state)
{
    BM_LoadSubtitle(state, TheLesson().ass, CTranscriptLoader::Format::Ass);
}
void BM_LoadLrc(benchmark::State& state)
{
    BM_LoadSubtitle(state, TheLesson().lrc, CTranscriptLoader::Format::Lrc);
}

// Writing the three display subtitle files from the loaded lesson against writing the same
// bytes, each file in one call.
void BM_WriteAssFiles(benchmark::State& state)
{
    auto app = std::make_unique<CVelmoraApp>();
    CNullView view;
    CTranscriptLoader loader(*app, view);
    loader.LoadScriptLesson(TheLesson().script);
    app->BuildAppPaths(TheLesson().dir.path() + u'/');
    app->ApplyStartupDefaults();
    app->WriteAssFiles(QString());
    QByteArray bytes[3];
    for (int k = 0; k < 3; ++k) {
        const QString path = k == 0   ? app->g_strAssBothPath
                             : k == 1 ? app->g_strAssEngPath
                                      : app->g_strAssChnPath;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes[k] = f.readAll();
        if (bytes[k].count('\n') < kSentences)
            state.SkipWithError("display subtitle file not written");
    }
    const QString rawPath = TheLesson().dir.path() + u"/raw"_s;
    Compare(
        state,
        [&] {
            for (int k = 0; k < 3; ++k) {
                QFile f(rawPath + QString::number(k));
                f.open(QIODevice::WriteOnly);
                f.write(bytes[k]);
            }
        },
        [&] { app->WriteAssFiles(QString()); });
}

} // namespace

BENCHMARK(BM_LoadScriptLesson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSrt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGbkSrt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAssFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
