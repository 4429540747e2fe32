// --history --last 10 on a large records.jsonl: the reading in the program's own code, and
// the program itself as a user starts it, timed from spawn to exit, with the memory it held
// at its peak. Goal: at most 50 ms and 20 MB on a 1 GB file (with --smallest, 1 MB). The
// file is made once, in a temporary folder on the disk of the build tree, and then read from
// the page cache, as a file read a moment ago is.
#include "qt_bench_main.h"

#include "records/history.h"
#include "records/record_file.h"
#include "records/run_record.h"
#include "told_runs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The folder with a records.jsonl of at least `bytes`, made the first time it is asked for.
class History
{
public:
    static History& of(qint64 bytes)
    {
        static std::unique_ptr<History> made;
        if (!made || made->m_bytes < bytes)
            made.reset(new History(bytes));
        return *made;
    }
    QString folder() const { return m_dir.path(); }
    qint64 size() const { return m_size; }
    bool ok() const { return m_size >= m_bytes; }

private:
    explicit History(qint64 bytes)
        : m_dir(QStringLiteral(VELMORA_BENCH_DIR "/history-XXXXXX")), m_bytes(bytes)
    {
        QFile file(records::recordsPath(m_dir.path()));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // A block of distinct records, written over and over.
        QByteArray block;
        for (int n = 0; block.size() < 4 * 1024 * 1024 && block.size() < bytes; ++n)
            block += records::toLine(ledRecord(n));
        while (m_size < bytes && file.write(block) == block.size())
            m_size += block.size();
    }

    QTemporaryDir m_dir;
    qint64 m_bytes;
    qint64 m_size = 0;
};

qint64 fileBytes()
{
    return benchAtSmallestSize() ? qint64(1) << 20 : qint64(1) << 30;
}

void historyLast10Reading(benchmark::State& state)
{
    History& history = History::of(fileBytes());
    if (!history.ok()) {
        state.SkipWithError("the records file could not be made");
        return;
    }
    for (auto _ : state) {
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        if (records::printHistory(history.folder(), 10, false, o, e) != 0 || !err.isEmpty()) {
            state.SkipWithError("the history was not printed");
            return;
        }
        o.flush();
        if (out.count(QLatin1String("\n2026-")) != 10) {
            state.SkipWithError("not ten rows");
            return;
        }
    }
    state.counters["file_MB"] = double(history.size()) / (1 << 20);
    state.counters["goal_ms"] = 50;
}
BENCHMARK(historyLast10Reading)->Unit(benchmark::kMillisecond);

// The peak resident memory of a process, from its /proc status.
double peakMegabytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// VelmoraTestApp --history DIR --last 10, its output to /dev/null: the wall time from fork
// to exit, and its peak resident memory, read as it exits. (The peak that wait4 reports
// would count the memory of this process, which the child shares until its exec.)
bool runHistory(const QString& folder, double* seconds, double* peakMB)
{
    const QByteArray program = VELMORA_TEST_APP;
    const QByteArray dir = QFile::encodeName(folder);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execl(program.constData(), program.constData(), "--history", dir.constData(), "--last",
                "10", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    bool exitedWell = false;
    *peakMB = -1;
    // Stopped first at its exec; then told to stop once more as it exits.
    while (::waitpid(child, &status, 0) == child) {
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            break;
        }
        int deliver = 0;
        if (WSTOPSIG(status) == SIGTRAP && (status >> 16) == 0)
            ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT);
        else if (WSTOPSIG(status) == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT)
            *peakMB = peakMegabytes(child);
        else
            deliver = WSTOPSIG(status);
        ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(std::intptr_t(deliver)));
    }
    *seconds = clock.nsecsElapsed() / 1e9;
    return exitedWell && *peakMB > 0;
}

void historyLast10Program(benchmark::State& state)
{
    History& history = History::of(fileBytes());
    QTemporaryDir empty(QStringLiteral(VELMORA_BENCH_DIR "/history-empty-XXXXXX"));
    double seconds = 0;
    double emptyPeak = 0;
    // The program's own memory, with nothing to read, to tell the history's share.
    if (!history.ok() || !runHistory(empty.path(), &seconds, &emptyPeak)) {
        state.SkipWithError("the program did not run");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        if (!runHistory(history.folder(), &seconds, &peak)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_MB"] = peak;
    state.counters["empty_history_peak_MB"] = emptyPeak;
    state.counters["history_MB"] = peak - emptyPeak;
    state.counters["goal_MB"] = 20;
    state.counters["file_MB"] = double(history.size()) / (1 << 20);
}
BENCHMARK(historyLast10Program)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
