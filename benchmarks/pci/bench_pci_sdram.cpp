#include "components/pci_sdram/pci_sdram.h"
#include "fake_pci_device.h"

#include "copy_yardstick.h"
#include "shm_device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A write and a read of the whole of BAR 1 through PciSdram, one volatile 32-bit access per
// word, against a memset plus a memcpy of the same 4 MiB measured in the same loop. The fake
// card's fresh mapping pays a page fault for every page on its first pass, which a real
// card's does not: that pass is timed apart (cold_ms, cold_ratio) and the timed passes come
// after it, with the mapping faulted in.
void BM_WholeBar1WriteAndRead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    ShmDevice device{"bench_pci_sdram"};
    if (device.folder.empty()) {
        state.SkipWithError("no folder in /dev/shm");
        return;
    }
    PciSdram sdram(
        pci::resolveDevice(device.folder.string()), [](const std::string&) { return true; },
        [](std::function<void()> deliver) { deliver(); }, testTeller());
    std::int32_t status = 0;
    sdram.OpenSdram(&status);
    if (status != 1) {
        state.SkipWithError("the fake device did not open");
        return;
    }
    sdram.SelectBar(1, &status);
    const std::int32_t bytes = 4194304;
    CopyYardstick yardstick(bytes);
    std::int32_t word = 0;

    auto pass = [&] {
        sdram.SetOffset(0, &status);
        sdram.SetIncrement(16);
        sdram.WriteBlock(static_cast<std::int32_t>(0xA0A0A0A0u), bytes, 0, &status);
        sdram.SetOffset(0, &status);
        sdram.ReadBlock(bytes, 0, &status);
    };
    const auto c0 = Clock::now();
    pass();
    const double cold = std::chrono::duration<double>(Clock::now() - c0).count();
    const double coldReference = yardstick.timeOnce();

    double sdramSeconds = 0;
    double referenceSeconds = 0;
    double writeSeconds = 0;
    bool allDone = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sdram.SetOffset(0, &status);
        sdram.SetIncrement(16);
        sdram.WriteBlock(static_cast<std::int32_t>(0xA0A0A0A0u), bytes, 0, &status);
        allDone = allDone && status == 1;
        const auto tw = Clock::now();
        writeSeconds += std::chrono::duration<double>(tw - t0).count();
        sdram.SetOffset(0, &status);
        sdram.ReadBlock(bytes, 0, &status);
        allDone = allDone && status == 1;
        sdram.GetValue(bytes / 4 - 1, &word, &status);
        benchmark::DoNotOptimize(word);
        const auto t1 = Clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        sdramSeconds += s;
        referenceSeconds += yardstick.timeOnce();
        state.SetIterationTime(s);
    }
    sdram.CloseSdram();
    if (!allDone || status != 1 ||
        static_cast<std::uint32_t>(word) != 0xA0A0A0A0u + 16u * (bytes / 4 - 1))
        state.SkipWithError("the block was not written and read back");
    const double n = static_cast<double>(state.iterations());
    const double ratio = sdramSeconds / referenceSeconds;
    state.counters["pci_sdram_ms"] = sdramSeconds / n * 1e3;
    state.counters["memset_memcpy_ms"] = referenceSeconds / n * 1e3;
    state.counters["ratio"] = ratio;
    state.counters["write_ms"] = writeSeconds / n * 1e3;
    state.counters["cold_ms"] = cold * 1e3;
    state.counters["cold_ratio"] = cold / coldReference;
    state.SetLabel(std::string("mapping faulted in before timing: ") +
                   (ratio <= 2.0 ? "within 2x of memset+memcpy" : "SLOWER than 2x memset+memcpy"));
}
BENCHMARK(BM_WholeBar1WriteAndRead)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
