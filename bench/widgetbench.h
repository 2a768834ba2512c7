#pragma once

// What the benchmarks of windows share: a player whose time stays where it is set, and the
// entry that runs them under a QApplication (offscreen unless a platform was chosen).

#include "playback/playbackclock.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

class CBenchPlayer : public CPlaybackClock
{
public:
    qint64 GetTime() const override { return time; }
    void SetTime(qint64 ms) override { time = ms; }
    void Pause() override {}
    void Play() override {}
    qint64 time = 0;
};

// Runs the registered benchmarks; `atExit` runs while the QApplication still stands.
inline int RunWidgetBenchmarks(int argc, char** argv, const std::function<void()>& atExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atExit)
        atExit();
    return 0;
}
