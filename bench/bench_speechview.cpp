// The speech-practice view filled with a 3000-sentence lesson, against filling a plain QListWidget
// with the same numbered texts in the same run (aim: within 2 times). Both are laid out and
// painted before the time stops.
#include "bench/benchratio.h"
#include "bench/widgetbench.h"
#include "core/velmora.h"
#include "playback/speechformview.h"
#include "playback/transcriptedit.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QListWidget>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSentences = 3000;

void MakeLesson()
{
    theApp.ApplyStartupDefaults();
    theApp.ResetSentenceTable();
    for (int i = 0; i < kSentences; ++i) {
        // Text i has to land at index i, beside its record, and the appends give that only while
        // both lists start empty. The line break ends each sentence's text.
        theApp.ForeignLines << u"第%1文：今日はいい天気ですね、散歩に行きましょうか。\n"_s.arg(i);
        theApp.ChineseLines << u"第%1句：今天天气真好，我们去散步吧。\n"_s.arg(i);
        // Sentence 2 runs from 6000 to 8500, which leaves a gap of 500 before sentence 3 starts at
        // 9000.
        theApp.SentenceRecords[size_t(i)] = {i, i * 3000, i * 3000 + 2500, 0, 0, 0, 0};
    }
    theApp.g_nSentenceCount = kSentences;
    theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
    theApp.g_nSubtitleFontSize = 14;
    theApp.g_nPreRollUnit = 100;
    theApp.g_strCurMediaPath = u"/tmp/lesson.mp4"_s;
}

void BM_SpeechViewFill(benchmark::State& state)
{
    MakeLesson();
    CSpeechFormView view(nullptr, nullptr);
    view.resize(1000, 700);
    view.ApplySentenceFont();
    view.show();
    QListWidget list;
    list.resize(1000, 660);
    // Taken after ApplySentenceFont, so that both sides lay out their text in the same font.
    list.setFont(view.SentenceList()->font());
    list.show();
    // Handles the pending show and paint events now, so they don't fall into the first measured
    // fill.
    QApplication::processEvents();

    CompareWithBaseline(
        state,
        [&] {
            // The same lines the view shows.
            QStringList lines;
            lines.reserve(kSentences);
            for (int i = 0; i < kSentences; ++i) {
                QString text = u" "_s + theApp.ForeignLines[i];
                // A row is one line: index 0 gives "1. 第0文：…" with its line break dropped.
                text.remove(u'\n');
                lines << QString::number(i + 1) + u'.' + text;
            }
            list.clear();
            list.addItems(lines);
            // Item views put off their layout until events run; this forces it within the measured
            // work.
            list.doItemsLayout();
            list.repaint();
        },
        [&] {
            view.BuildSentenceList();
            // The size is discarded: asking for it makes the document finish its layout, which can
            // otherwise go on after the fill returns.
            view.SentenceList()->document()->documentLayout()->documentSize();
            view.repaint();
        },
        2.0, "fill_ms");
}
// Repeats the fills until about two seconds are measured, to even out single slow runs.
BENCHMARK(BM_SpeechViewFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
