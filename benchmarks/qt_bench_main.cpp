#include "qt_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstring>
#include <vector>

namespace {

bool g_smallest = false;

// Passes the runs on to the console and notes whether any of them reported an error, which
// a benchmark does when what it measured did not behave as it should.
class ErrorNotingReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;
};

} // namespace

bool benchAtSmallestSize()
{
    return g_smallest;
}

// The benchmarks drive widgets and the event loop, so they run inside a QApplication; a
// window that is never shown on screen needs no display. The exit status is 1 when a
// benchmark reported an error.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<char*> args;
    char shortest[] = "--benchmark_min_time=0.001";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smallest") == 0) {
            g_smallest = true;
            // Those that choose their own number of iterations run the fewest.
            args.insert(args.begin() + 1, shortest);
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed ? 1 : 0;
}
