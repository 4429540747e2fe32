// What logging a board call costs the panel: one call through LoggedBoardDriver into a full
// log of 100,000 entries, against the same call on the bare driver. Goal: under 2 us a call,
// with the log's memory the same after a million calls as after its first 100,000; and the
// details window's list built over a full log.
#include "components/board_call_log/board_call_log.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"
#include "windows/test_details/details_window.h"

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

namespace {

// What the details window pays to follow a full log: its list is rebuilt from all 100,000
// calls (each with two register accesses beneath it) at most four times a second while calls
// come in. Goal: well under the 250 ms between two rebuilds, so a long display test's calls
// never make the window lag.
void BM_CallListOverAFullLog(benchmark::State& state)
{
    calllog::BoardCallLog log([] { return 1.0; });
    log.setTest("Display");
    for (std::size_t i = 0; i < log.capacity(); ++i) {
        log.begin(calllog::Call::SetSevenSegDigit, {0, static_cast<std::int32_t>(i % 16)});
        log.access({0x14, 0x700, 0, 32, false});
        log.access({0x14, 0xf00, 0, 32, true});
        log.end(CallResult::success(), nullptr);
    }
    details::DetailsFeed feed(
        nullptr, [] { return 0.0; }, [] { return QDateTime(); });
    for (auto _ : state) {
        details::DetailsDeps deps;
        deps.feed = &feed;
        deps.callLog = &log;
        details::DetailsWindow window(std::move(deps));
        benchmark::DoNotOptimize(&window);
    }
}
BENCHMARK(BM_CallListOverAFullLog)->Unit(benchmark::kMillisecond);

} // namespace
