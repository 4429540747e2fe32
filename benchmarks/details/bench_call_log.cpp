// What logging a board call costs the panel: one call through LoggedBoardDriver into a full
// log of 100,000 entries, against the same call on the bare driver. Goal: under 2 us a call,
// with the log's memory the same after a million calls as after its first 100,000.
#include "components/board_call_log/board_call_log.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

void BM_BareCall(benchmark::State& state)
{
    virtualboard::BoardModel board;
    VirtualBoardDriver driver(board);
    std::int32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(driver.SetSevenSegDigit(0, 7));
        benchmark::DoNotOptimize(driver.GetSevenSegDigit(0, &value));
    }
    state.counters["per_call"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareCall);

void BM_LoggedCallIntoAFullLog(benchmark::State& state)
{
    virtualboard::BoardModel board;
    QElapsedTimer clock;
    clock.start();
    calllog::BoardCallLog log([&clock] { return clock.nsecsElapsed() / 1e9; });
    calllog::LoggedBoardDriver driver(std::make_unique<VirtualBoardDriver>(board), log);
    std::int32_t value = 0;
    for (std::size_t i = 0; i < log.capacity(); ++i)
        driver.GetSevenSegDigit(0, &value);
    for (auto _ : state) {
        benchmark::DoNotOptimize(driver.SetSevenSegDigit(0, 7));
        benchmark::DoNotOptimize(driver.GetSevenSegDigit(0, &value));
    }
    // Seconds a call, the figure the goal is set in; the log stays at its capacity.
    state.counters["per_call"] = benchmark::Counter(
        2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(log.size());
}
BENCHMARK(BM_LoggedCallIntoAFullLog);

} // namespace
