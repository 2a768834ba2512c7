// Marking the lesson words of a 3000-sentence lesson (three book words in every sentence, read
// from the new-word book and the lesson database, then marked in the transcript) against laying
// out the same transcript without marks in the same run (aim: within 1.5 times).
#include "bench/benchratio.h"
#include "bench/widgetbench.h"
#include "core/codepage.h"
#include "core/sqlitedb.h"
#include "core/velmora.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSentences = kMaxSentences;
// Each word must occur in the sentence template below once its blanks are removed, since the final
// check expects one mark per word and sentence.
const QStringList kBookWords = {u"天気"_s, u"散歩"_s, u"行きましょう"_s};

// The lesson's words as the lesson tables store them: the offset counts code-page-936 bytes
// of the sentence with its blanks removed.
QString OccurrenceCell(const QString& word)
{
    // Builds one "(word:sentence:offset)" entry per sentence. For sentence 0 and 天気, the text
    // before the word is 第0文：今日はいい: eight two-byte characters and one digit, so the entry is
    // (天気:0:17).
    QString cell;
    for (int i = 0; i < kSentences; ++i) {
        QString line = theApp.ForeignLines.at(i);
        line.remove(u' ');
        const qsizetype at = line.indexOf(word);
        // A sentence without the word adds no entry, which would leave the mark count short.
        if (at >= 0)
            cell += u"(%1:%2:%3)"_s.arg(word).arg(i).arg(Cp936Length(QStringView(line).left(at)));
    }
    return cell;
}

// Members are destroyed in reverse order: the view goes before the player it points to, and the
// directory with both databases goes last.
struct Lesson
{
    QTemporaryDir dir;
    CBenchPlayer player;
    std::unique_ptr<CVelmoraView> view;

    Lesson()
    {
        // The sentences must be in theApp before the databases are filled, because OccurrenceCell
        // computes its offsets from ForeignLines.
        theApp.ApplyStartupDefaults();
        theApp.ResetSentenceTable();
        for (int i = 0; i < kSentences; ++i) {
            theApp.ForeignLines
                << u"第%1文：今日は いい 天気 ですね、散歩に 行きましょうか。\n"_s.arg(i);
            theApp.ChineseLines << u"第%1句：今天天气真好，我们去散步吧。\n"_s.arg(i);
            // Sentences start 3000 ms apart and last 2500 ms, so sentence 2 runs from 6000 to
            // 8500.
            theApp.SentenceRecords[size_t(i)] = {i, i * 3000, i * 3000 + 2500, 0, 0, 0, 0};
        }
        theApp.g_nSentenceCount = kSentences;
        theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
        theApp.g_nSubtitleFontSize = 14;
        theApp.g_nTextColor = 0;
        theApp.g_nTextBackColor = 0xFFFFFF;
        theApp.g_strTranscriptLayout = u"script"_s;

        // Both paths point into the temporary directory, so the benchmark writes no book or lesson
        // elsewhere.
        theApp.g_strNewWordBookPath = dir.filePath(u"UnKownWord.script"_s);
        theApp.g_strCurSubtitlePath = dir.filePath(u"lesson.script"_s);
        CSqliteDb book;
        book.Open(theApp.g_strNewWordBookPath, CSqliteDb::OpenMode::ReadWriteCreate);
        book.Exec(u"create table tablename(stroriginalword text)"_s);
        CSqliteDb lesson;
        lesson.Open(theApp.g_strCurSubtitlePath, CSqliteDb::OpenMode::ReadWriteCreate);
        lesson.Exec(u"create table wordlist(stroriginalword text, stroccurrences text)"_s);
        for (const QString& word : kBookWords) {
            CSqliteStatement addBook(book, u"insert into tablename values(?1)"_s);
            addBook.Bind(1, word);
            addBook.Run();
            CSqliteStatement addWord(lesson, u"insert into wordlist values(?1, ?2)"_s);
            addWord.Bind(1, word);
            addWord.Bind(2, OccurrenceCell(word));
            addWord.Run();
        }

        view = std::make_unique<CVelmoraView>(nullptr);
        view->SetPlayer(&player);
        view->resize(1000, 700);
        view->show();
        view->MeasureSentencePositions();
    }
};

void BM_MarkLessonWords(benchmark::State& state)
{
    Lesson lesson;
    CVelmoraView& view = *lesson.view;
    // The plain layout runs first in every iteration, so marking follows a fresh script layout.
    CompareWithBaseline(
        state, [&view] { view.OnScriptLayout(); },
        [&view] {
            // Resets the flag so that every pass enters OnMarkLessonWords in the same state.
            view.m_bLessonWordMarks = 0;
            view.OnMarkLessonWords();
        },
        1.5, "mark_ms");
    // Checked once after the timed loop, so it judges the marks left by the last pass.
    if (view.MarkedRanges().size() != size_t(kSentences) * size_t(kBookWords.size()))
        state.SkipWithError("not every lesson word was marked");
    QApplication::processEvents();
}

} // namespace

BENCHMARK(BM_MarkLessonWords)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // No exit callback is needed: the lesson is local to the benchmark, so its view is gone before
    // the QApplication.
    return RunWidgetBenchmarks(argc, argv);
}
