// What it costs to append a record to records.jsonl on this machine's disk, fsync included:
// the raw append of a Run All's line, and a whole Run All told to the recorder and written.
// Goal: under 5 ms a record. The folder sits in the build tree, on the disk the records
// would go to, not on a memory file system.
#include "records/record_file.h"
#include "records/test_recorder.h"
#include "told_runs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

records::RecorderSettings settingsIn(const QString& folder)
{
    records::RecorderSettings s;
    s.outputs = {std::make_shared<records::JsonLinesOutput>(folder, s.warn)};
    s.station = QStringLiteral("line-3");
    s.boardSerial = QStringLiteral("SN-0042");
    s.programVersion = QStringLiteral("1.8");
    s.hostName = QStringLiteral("bench-pc");
    s.board = QStringLiteral("virtual");
    s.deviceForPort = [](int) { return QStringLiteral("/dev/pts/7"); };
    s.benchFaults = [] { return QStringList{QStringLiteral("line_alters_byte")}; };
    QElapsedTimer clock;
    clock.start();
    s.seconds = [clock] { return clock.nsecsElapsed() / 1e9; };
    return s;
}

// The median, the 95th percentile and the worst of the appends, beside the mean that the
// benchmark reports: an fsync now and then waits for the disk's other work.
void reportSpread(benchmark::State& state, std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&seconds](double share) {
        return seconds[std::min(seconds.size() - 1, std::size_t(share * double(seconds.size())))] *
               1000.0;
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["worst_ms"] = seconds.back() * 1000.0;
    state.counters["goal_ms"] = 5.0;
}

void appendRunAllLine(benchmark::State& state)
{
    QTemporaryDir dir(QStringLiteral(VELMORA_BENCH_DIR "/records-XXXXXX"));
    // A real Run All's line, taken from a recorder.
    {
        records::TestRecorder recorder(settingsIn(dir.path()));
        tellRunAll(recorder);
    }
    QFile file(records::recordsPath(dir.path()));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no record was written");
        return;
    }
    const QByteArray line = file.readAll();
    file.close();
    const QString path = records::recordsPath(dir.path());
    std::vector<double> seconds;
    QElapsedTimer each;
    for (auto _ : state) {
        each.start();
        if (!records::appendLine(path, line).isEmpty()) {
            state.SkipWithError("the append failed");
            return;
        }
        seconds.push_back(each.nsecsElapsed() / 1e9);
    }
    state.counters["line_bytes"] = double(line.size());
    reportSpread(state, std::move(seconds));
}
BENCHMARK(appendRunAllLine)->Unit(benchmark::kMillisecond)->Iterations(500);

void recordWholeRunAll(benchmark::State& state)
{
    QTemporaryDir dir(QStringLiteral(VELMORA_BENCH_DIR "/records-XXXXXX"));
    records::TestRecorder recorder(settingsIn(dir.path()));
    std::vector<double> seconds;
    QElapsedTimer each;
    for (auto _ : state) {
        each.start();
        tellRunAll(recorder);
        seconds.push_back(each.nsecsElapsed() / 1e9);
    }
    reportSpread(state, std::move(seconds));
}
BENCHMARK(recordWholeRunAll)->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
