// How long 256 bytes take to come back over the virtual cable, against the time the line
// itself needs for them (2560 bits at the loopback's rate). Goal: within 1.3 times that.
// The line runs on the system clock, as in the program. At the smallest size the message is
// 16 bytes.
#include "components/pc_serial_port/pc_serial_port.h"
#include "components/virtual_board/bench/virtual_bench.h"
#include "kits/programkit_core/timing.h"
#include "qt_bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Spreads the values evenly over the byte range: with 256 bytes the step is 1 and each value
// occurs once, with 16 it is 16, giving 0, 16, up to 240.
QByteArray testMessage()
{
    QByteArray bytes;
    const int size = benchAtSmallestSize() ? 16 : 256;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i * 256 / size));
    return bytes;
}

void loopbackRoundTrip(benchmark::State& state)
{
    const int baud = int(state.range(0));
    const QByteArray message = testMessage();
    // Ten bits per byte under n,8,1: a start bit, eight data bits and a stop bit. 256 bytes at
    // 9600 baud take about 267 ms.
    const double lineSeconds = 10.0 * double(message.size()) / baud;

    formkit::SystemTimeSource time;
    VirtualBench bench(time);
    const auto driver = bench.createDriver();
    PcSerialPort port([&bench](int n) { return bench.serialPortRoute(n); });
    port.setBufferSizes(1024, 512);
    if (port.setSettings(QStringLiteral("%1,n,8,1").arg(baud)).failed() || port.open().failed()) {
        state.SkipWithError("the PC end of the cable did not open");
        return;
    }

    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        // Started before the clock, so setting up the loopback is not counted in the round trip.
        driver->StartSerialLoopback(baud, 255);
        QElapsedTimer clock;
        clock.start();
        port.write(message);
        QByteArray back;
        // The echo may come in pieces, so they are gathered until the length is reached. The 5 s
        // limit is checked only between waits, since WaitForMoreEvents blocks until some event
        // arrives.
        while (back.size() < message.size() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            QByteArray more;
            port.readAll(&more);
            back += more;
        }
        // Read before the loopback is stopped, which keeps the stop out of the figure.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        std::int32_t echoed = 0;
        driver->StopSerialLoopback(&echoed);
        // A timeout ends here too, as a message that is too short.
        if (back != message) {
            state.SkipWithError("the message did not come back intact");
            return;
        }
        total += seconds;
        worst = std::max(worst, seconds);
    }
    const double mean = total / double(state.iterations());
    state.counters["line_ms"] = lineSeconds * 1000.0;
    state.counters["mean_ms"] = mean * 1000.0;
    // 1.0 would be the bare line time.
    state.counters["mean_x_line"] = mean / lineSeconds;
    state.counters["worst_x_line"] = worst / lineSeconds;
}

} // namespace

BENCHMARK(loopbackRoundTrip)
    ->ArgName("baud")
    ->Arg(9600)
    ->Arg(28800)
    ->Arg(115200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
