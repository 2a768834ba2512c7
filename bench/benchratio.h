#pragma once

// Measures work against a baseline in the same run: both run in every iteration, and the
// counters report their mean times and the ratio of their sums beside its aim, which
// scripts/bench prints.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <functional>
#include <string>

inline void CompareWithBaseline(benchmark::State& state, const std::function<void()>& raw,
                                const std::function<void()>& work, double ratioAim,
                                const std::string& workName = "load_ms")
{
    qint64 rawNs = 0;
    qint64 workNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        raw();
        rawNs += t.nsecsElapsed();
        t.start();
        work();
        workNs += t.nsecsElapsed();
    }
    const double iterations = double(state.iterations());
    state.counters["raw_ms"] = benchmark::Counter(double(rawNs) / 1e6 / iterations);
    state.counters[workName] = benchmark::Counter(double(workNs) / 1e6 / iterations);
    state.counters["ratio"] = double(workNs) / double(rawNs);
    state.counters["ratio_aim"] = ratioAim;
}
