// How much of a core "Run All Tests" takes from start to end: the real panel on the system
// clock, the virtual board, and the real serial port code over the virtual cable, composed
// as the program composes them, with nobody at the bench (about 51 s). Reported as the
// process's CPU time over wall time; the goal is under 2 % of one core. At the smallest size
// the same sequence runs on virtual time, the cable's line included: it shows that the
// composition still runs through, and its figures say nothing.

#include "message_recorder.h"
#include "panel_controls.h"

#include "apps/velmora_test_app/composition.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/programkit_core/timing.h"
#include "qt_bench_main.h"
#include "virtual_time.h"
#include "windows/test_panel/main_panel.h"

#include <QCheckBox>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_RunAllOnTheVirtualBoard(benchmark::State& state)
{
    std::unique_ptr<formkit::TimeSource> clock;
    if (benchAtSmallestSize())
        clock = std::make_unique<VirtualTime>();
    else
        clock = std::make_unique<formkit::SystemTimeSource>();
    formkit::TimeSource& time = *clock;
    VirtualBench bench(time);
    MessageRecorder messages;
    bool ended = false;
    MainPanel panel(panelOnBench(bench, messages, time, [&ended](int) { ended = true; }));
    panel.load();
    if (ended || !named<QPushButton>(panel, "btnRunAll")->isEnabled()) {
        state.SkipWithError("the panel did not start in board mode");
        return;
    }

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        named<QPushButton>(panel, "btnRunAll")->click();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - wall0;
        state.SetIterationTime(elapsed.count());
        cpu += processCpuSeconds() - cpu0;
        wall += elapsed.count();
    }
    // The board and cable are good and nobody touches them: the three tests that need no
    // hand pass, the two guided ones run their full time and fail.
    const bool asExpected = named<QCheckBox>(panel, "chkLED", 0)->isChecked() &&
                            named<QCheckBox>(panel, "chkButton", 1)->isChecked() &&
                            named<QCheckBox>(panel, "chkDIP", 1)->isChecked() &&
                            named<QCheckBox>(panel, "chk7Seg", 0)->isChecked() &&
                            named<QCheckBox>(panel, "chkSerial", 0)->isChecked() &&
                            messages.messages.empty() && !ended;
    if (!asExpected) {
        state.SkipWithError("the sequence did not end as a good board with nobody at it should");
        return;
    }
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
    state.counters["cpu_ms"] = 1000.0 * cpu;
    state.counters["wall_s"] = wall;
}

} // namespace

// One run is already 51 s of real time.
BENCHMARK(BM_RunAllOnTheVirtualBoard)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
