#include "apps/memprobe/composition.h"
#include "components/virtual_sdram/bench/virtual_bench.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "kits/formkit/message_presenter.h"
#include "windows/memprobe_panel/hex_dump.h"
#include "windows/memprobe_panel/panel1.h"

#include "copy_yardstick.h"
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class SilentMessages final : public formkit::MessagePresenter
{
public:
    void showMessage(QWidget*, const QString&, const QString&) override { ++shown; }
    // The virtual SDRAM asks nothing; were it asked, a benchmark would decline.
    bool confirm(QWidget*, const QString&, const QString&) override
    {
        ++shown;
        return false;
    }
    int shown = 0;
};

// MemProbe's window on the virtual SDRAM, shown, with 1024 words written at offset 0.
struct Demo
{
    VirtualSdramBench sdram;
    SilentMessages messages;
    std::unique_ptr<panel1> window;

    Demo()
    {
        window = std::make_unique<panel1>(panelOnVirtualSdram(sdram, messages, [](int) {}));
        window->load();
        window->show();
        QCoreApplication::processEvents();
        window->findChild<QLineEdit*>(QStringLiteral("txtWords"))->setText(QStringLiteral("1024"));
        button("btnWrite")->click();
        button("btnRead")->click();
    }
    QPushButton* button(const char* name)
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QPlainTextEdit* dump() { return window->findChild<QPlainTextEdit*>(QStringLiteral("txtShow")); }
};

// The display alone: txtShow filled word by word with 1024 words (256 rows).
void BM_FillDumpWith1024Words(benchmark::State& state)
{
    Demo demo;
    QPushButton* show = demo.button("btnShow");
    for (auto _ : state) {
        show->click();
        benchmark::DoNotOptimize(demo.dump()->document()->blockCount());
    }
    if (demo.dump()->document()->blockCount() != 256 || demo.messages.shown != 0)
        state.SkipWithError("the dump is not 256 rows");
}
BENCHMARK(BM_FillDumpWith1024Words)->Unit(benchmark::kMillisecond);

// The whole Read click: offset, block read, the pump of pending events, the display.
void BM_ReadClickOf1024Words(benchmark::State& state)
{
    Demo demo;
    QPushButton* read = demo.button("btnRead");
    for (auto _ : state)
        read->click();
}
BENCHMARK(BM_ReadClickOf1024Words)->Unit(benchmark::kMillisecond);

// For comparison: the same text built first and set in one go (no dump on view while the
// words arrive).
void BM_SetWholeDumpTextOnce(benchmark::State& state)
{
    Demo demo;
    QString text = FormatAddressLabel(0);
    for (int i = 0; i < 1024; ++i)
        text += DumpAddition(
            0, i, static_cast<std::int32_t>(0xA0A0A0A0u + 16u * static_cast<std::uint32_t>(i)));
    for (auto _ : state)
        demo.dump()->setPlainText(text);
}
BENCHMARK(BM_SetWholeDumpTextOnce)->Unit(benchmark::kMillisecond);

// A write and a read of the whole of BAR 1 through VirtualSdram, against a memset plus a
// memcpy of the same 4 MiB measured in the same loop.
void BM_WholeBar1WriteAndRead(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    SdramModel model;
    VirtualSdram sdram(model);
    std::int32_t status = 0;
    sdram.OpenSdram(&status);
    sdram.SelectBar(1, &status);
    const std::int32_t bytes = 4194304;
    CopyYardstick yardstick(bytes);

    double sdramSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sdram.SetOffset(0, &status);
        sdram.SetIncrement(16);
        sdram.WriteBlock(static_cast<std::int32_t>(0xA0A0A0A0u), bytes, 0, &status);
        sdram.SetOffset(0, &status);
        sdram.ReadBlock(bytes, 0, &status);
        benchmark::DoNotOptimize(model.heldBlock().data());
        const auto t1 = Clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        sdramSeconds += s;
        referenceSeconds += yardstick.timeOnce();
        state.SetIterationTime(s);
    }
    if (status != 1 || model.heldBlock().size() != static_cast<std::size_t>(bytes / 4))
        state.SkipWithError("the block was not read");
    const double n = static_cast<double>(state.iterations());
    state.counters["sdram_ms"] = sdramSeconds / n * 1e3;
    state.counters["memset_memcpy_ms"] = referenceSeconds / n * 1e3;
    state.counters["ratio"] = sdramSeconds / referenceSeconds;
}
BENCHMARK(BM_WholeBar1WriteAndRead)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
