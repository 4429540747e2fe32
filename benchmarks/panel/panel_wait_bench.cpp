// How much of a core the panel's wait takes: a 3-second WaitSeconds on the system clock
// with the 500 ms poll timer running on a fake board, reported as CPU time over wall time,
// next to the same wait with an event pump that never blocks (a spinning wait). At the
// smallest size the wait is 0.6 s, one poll tick.

#include "fake_serial_port.h"
#include "message_recorder.h"
#include "panel_controls.h"
#include "recording_board.h"

#include "kits/programkit_core/timing.h"
#include "qt_bench_main.h"
#include "windows/test_panel/main_panel.h"

#include <QCoreApplication>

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

// The system clock and timers, with a pump that handles what is pending and returns at
// once: the wait then loops as fast as it can.
class SpinningTimeSource final : public formkit::TimeSource
{
public:
    float secondsSinceMidnight() override { return m_system.secondsSinceMidnight(); }
    double monotonicSeconds() override { return m_system.monotonicSeconds(); }
    void pumpEvents(float) override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    std::unique_ptr<formkit::RepeatingTimer>
    createRepeatingTimer(std::function<void()> onTick) override
    {
        return m_system.createRepeatingTimer(std::move(onTick));
    }

private:
    formkit::SystemTimeSource m_system;
};

template <class Time> void waitThreeSeconds(benchmark::State& state)
{
    Time time;
    MessageRecorder messages;
    auto board = BoardScript::create();
    MainPanelDeps deps;
    deps.createDriver = board->factory();
    deps.messages = &messages;
    deps.time = &time;
    deps.serialPort = std::make_unique<FakeSerialPort>();
    deps.endProgram = [](int) {};
    MainPanel panel(std::move(deps));
    panel.load();
    if (!panel.state().buttonPollOn) {
        state.SkipWithError("the panel did not start in board mode");
        return;
    }

    double cpu = 0;
    double wall = 0;
    const int polls = board->callCount(BoardScript::Op::GetUserButton);
    for (auto _ : state) {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        float duration = benchAtSmallestSize() ? 0.6f : 3.0f;
        panel.WaitSeconds(duration);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - wall0;
        const double used = processCpuSeconds() - cpu0;
        state.SetIterationTime(elapsed.count());
        cpu += used;
        wall += elapsed.count();
    }
    const double iterations = double(state.iterations());
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
    state.counters["cpu_ms_per_wait"] = 1000.0 * cpu / iterations;
    state.counters["poll_ticks_per_wait"] =
        (board->callCount(BoardScript::Op::GetUserButton) - polls) / iterations;
}

void BM_WaitSecondsBlocking(benchmark::State& state)
{
    waitThreeSeconds<formkit::SystemTimeSource>(state);
}

void BM_WaitSecondsSpinning(benchmark::State& state)
{
    waitThreeSeconds<SpinningTimeSource>(state);
}

} // namespace

BENCHMARK(BM_WaitSecondsBlocking)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitSecondsSpinning)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
