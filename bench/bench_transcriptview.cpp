// The transcript view on a lesson of 3000 sentences: each layout, laid out to the document's end,
// against the same text set into a plain QTextDocument with the view's font, width and wrapping
// and laid out to its end in the same run (aim: within 1.5 times), and one following tick that moves to
// the next sentence (aim: well under 1 ms).
#include "bench/benchratio.h"
#include "bench/widgetbench.h"
#include "core/velmora.h"
#include "platform/windowtimers.h"
#include "playback/playbackclock.h"
#include "playback/transcriptedit.h"
#include "playback/velmoraview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSentences = kMaxSentences;
constexpr int kSentenceMs = 3000;

// A view on the lesson, as after a load and the first tick of playback.
struct Lesson
{
    CBenchPlayer player;
    std::unique_ptr<CVelmoraView> view;

    Lesson()
    {
        theApp.ApplyStartupDefaults();
        theApp.ResetSentenceTable();
        for (int i = 0; i < kSentences; ++i) {
            // Capitals now and then, so that "para" makes paragraphs.
            const QString lead = i % 7 == 0 ? u"Kaori: "_s : QString();
            theApp.ForeignLines
                << lead + u"第%1文：今日はいい天気ですね、散歩に行きましょうか。\n"_s.arg(i);
            theApp.ChineseLines << u"第%1句：今天天气真好，我们去散步吧。\n"_s.arg(i);
            theApp.SentenceRecords[size_t(i)] = {
                i, i * kSentenceMs, i * kSentenceMs + 2500, 0, 0, 0, 0};
        }
        theApp.g_nSentenceCount = kSentences;
        theApp.g_strSubtitleFontFace = u"Noto Sans CJK SC"_s;
        theApp.g_nSubtitleFontSize = 14;
        theApp.g_nTextColor = 0;
        theApp.g_nTextBackColor = 0xFFFFFF;
        theApp.g_strMediaStarted = u"true"_s;
        theApp.g_strPlayState = u"OnPlay"_s;
        theApp.g_bSubtitleLoaded = 1;
        theApp.g_strSkipSilence.clear();
        view = std::make_unique<CVelmoraView>(nullptr);
        view->SetPlayer(&player);
        view->resize(1000, 700);
        view->show();
        view->MeasureSentencePositions();
        view->StartFollowing();
    }
};

Lesson& TheLesson()
{
    static Lesson lesson;
    return lesson;
}

// Lays `doc` out to its end.
void LayOutToEnd(QTextDocument* doc)
{
    benchmark::DoNotOptimize(doc->documentLayout()->documentSize().height());
}

void BM_Layout(benchmark::State& state, void (CVelmoraView::*layout)())
{
    CVelmoraView& view = *TheLesson().view;
    (view.*layout)();
    QTextDocument* shown = view.Edit()->document();
    LayOutToEnd(shown);
    const QString text = view.Edit()->Text();
    // The font the view sets on its text, so that both sides shape with the same font.
    const QFont font = shown->begin().begin().fragment().charFormat().font();
    const qreal width = shown->textWidth();
    // The view's own wrapping: a plain document at its width would break where it does not.
    const QTextOption option = shown->defaultTextOption();
    CompareWithBaseline(
        state,
        [&] {
            QTextDocument doc;
            doc.setDefaultFont(font);
            doc.setDefaultTextOption(option);
            doc.setTextWidth(width);
            doc.setPlainText(text);
            LayOutToEnd(&doc);
        },
        [&] {
            (view.*layout)();
            LayOutToEnd(view.Edit()->document());
        },
        1.5, "layout_ms");
    QApplication::processEvents();
}

void BM_ScriptLayout(benchmark::State& state)
{
    BM_Layout(state, &CVelmoraView::OnScriptLayout);
}
void BM_ParaLayout(benchmark::State& state)
{
    BM_Layout(state, &CVelmoraView::OnParaLayout);
}
void BM_BilingualLayout(benchmark::State& state)
{
    BM_Layout(state, &CVelmoraView::OnBilingualLayout);
}

// Every tick finds a new sentence, highlights it and scrolls when needed, walking through the
// whole lesson; the figure is the mean time of a tick.
void BM_FollowingTick(benchmark::State& state)
{
    Lesson& lesson = TheLesson();
    lesson.view->OnScriptLayout();
    int sentence = 0;
    qint64 ns = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        sentence = (sentence + 1) % kSentences;
        lesson.player.time = qint64(sentence) * kSentenceMs + 100;
        t.start();
        lesson.view->OnTimer(CVelmoraView::kFollowTimer);
        ns += t.nsecsElapsed();
        if (theApp.g_nCurSentence != sentence)
            state.SkipWithError("following missed the sentence");
    }
    state.counters["tick_ms"] = double(ns) / 1e6 / double(state.iterations());
    state.counters["tick_ms_aim"] = 1;
}

} // namespace

BENCHMARK(BM_ScriptLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParaLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilingualLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowingTick)->Iterations(6000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv, [] { TheLesson().view.reset(); });
}
