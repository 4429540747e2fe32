// The whole records folder read at once: --history DIR --yield, --report FILE and the whole
// --history table, each as the program a user starts, timed from spawn to exit, with the
// records read a second and the memory it held at its peak; and the yield's reading in this
// process. Goals: 1 GB/s of records or more, at most 50 MB at the peak, on a 1 GB folder
// (with --smallest, 1 MB). The folder is made at the first run in this benchmark's build
// folder and kept there; after that it is read from the page cache, as a folder read a
// moment ago is.
#include "qt_bench_main.h"

#include "records/record_file.h"
#include "records/yield.h"
#include "yield_runs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cstdint>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

qint64 wantedBytes()
{
    return benchAtSmallestSize() ? qint64(1) << 20 : qint64(1) << 30;
}

// The folder of a production line's records, at least `bytes` of them; made when missing or
// short, else kept from an earlier run.
QString recordsFolder(qint64 bytes)
{
    const QString folder = QStringLiteral(VELMORA_BENCH_DIR "/production-%1MB").arg(bytes >> 20);
    const QString path = records::recordsPath(folder);
    if (QFileInfo(path).size() >= bytes)
        return folder;
    QDir().mkpath(folder);
    QFile file(path + QStringLiteral(".new"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block;
    qint64 written = 0;
    for (qint64 n = 0; written < bytes; ++n) {
        block += productionLine(n);
        if (block.size() >= 4 << 20 || written + block.size() >= bytes) {
            if (file.write(block) != block.size())
                return {};
            written += block.size();
            block.clear();
        }
    }
    file.close();
    if (!QFile::remove(path) && QFileInfo::exists(path))
        return {};
    return file.rename(path) ? folder : QString();
}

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

// VelmoraTestApp with these arguments, its output to /dev/null: the wall time from fork to
// exit, and its peak resident memory, read as it exits (the peak wait4 reports would count
// this process's, which the child shares until its exec).
bool runProgram(const QStringList& arguments, double* seconds, double* peakMB)
{
    const QByteArray program = VELMORA_TEST_APP;
    QList<QByteArray> encoded;
    for (const QString& argument : arguments)
        encoded << QFile::encodeName(argument);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.constData()));
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    bool exitedWell = false;
    *peakMB = -1;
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

void measureProgram(benchmark::State& state, const QStringList& options)
{
    const QString folder = recordsFolder(wantedBytes());
    if (folder.isEmpty()) {
        state.SkipWithError("the records folder could not be made");
        return;
    }
    const qint64 bytes = QFileInfo(records::recordsPath(folder)).size();
    double seconds = 0;
    double peak = 0;
    for (auto _ : state) {
        if (!runProgram(QStringList{QStringLiteral("--history"), folder} + options, &seconds,
                        &peak)) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["records_GB_per_s"] = double(bytes) / 1e9 / seconds;
    state.counters["peak_MB"] = peak;
    state.counters["goal_GB_per_s"] = 1;
    state.counters["goal_MB"] = 50;
    state.counters["folder_MB"] = double(bytes) / (1 << 20);
}

void yieldProgram(benchmark::State& state)
{
    measureProgram(state,
                   {QStringLiteral("--yield"), QStringLiteral("--by"), QStringLiteral("station")});
}
BENCHMARK(yieldProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void reportProgram(benchmark::State& state)
{
    measureProgram(state,
                   {QStringLiteral("--report"), QStringLiteral(VELMORA_BENCH_DIR "/yield.html")});
}
BENCHMARK(reportProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void wholeHistoryProgram(benchmark::State& state)
{
    measureProgram(state, {QStringLiteral("--last"), QStringLiteral("2000000000")});
}
BENCHMARK(wholeHistoryProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The yield's reading and counting alone, in this process.
void yieldReading(benchmark::State& state)
{
    const QString folder = recordsFolder(wantedBytes());
    if (folder.isEmpty()) {
        state.SkipWithError("the records folder could not be made");
        return;
    }
    const qint64 bytes = QFileInfo(records::recordsPath(folder)).size();
    for (auto _ : state) {
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        records::YieldRequest request;
        request.folder = folder;
        request.print = true;
        if (records::answerYield(request, o, e) != 0 || !err.isEmpty()) {
            state.SkipWithError("the yield was not printed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(yieldReading)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
