#include "engines/memtest/memtest_run.h"

#include "engines/memtest/report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace memtest {

namespace {

using Clock = std::chrono::steady_clock;

// How long each test takes on a window, relative to the others, for the time left.
double weight(Test test)
{
    switch (test) {
    case Test::DataBus:
    case Test::AddressBus:
        return 0.02;
    case Test::Device:
        return 4;
    case Test::Patterns:
        return 10;
    }
    return 1;
}

// "[#########...........] device, round 1/2  45%  0.4 s left", redrawn in place.
class ProgressBar
{
public:
    ProgressBar(std::ostream* err, double totalWeight) : m_err(err), m_total(totalWeight) {}

    void show(const std::string& test, int pass, int passes, double fraction, double doneBefore,
              double testWeight)
    {
        if (!m_err)
            return;
        const auto now = Clock::now();
        if (m_drawn && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_drawn = true;
        const double done = std::clamp((doneBefore + fraction * testWeight) / m_total, 0.0, 1.0);
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        constexpr int kWidth = 20;
        fraction = std::clamp(fraction, 0.0, 1.0);
        const int filled = static_cast<int>(fraction * kWidth);
        char line[160];
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(kWidth - filled), '.');
        if (done > 0.01)
            std::snprintf(line, sizeof line, "\r[%s] %s, round %d/%d %3d%%  %.1f s left ",
                          bar.c_str(), test.c_str(), pass, passes, static_cast<int>(fraction * 100),
                          elapsed / done - elapsed);
        else
            std::snprintf(line, sizeof line, "\r[%s] %s, round %d/%d %3d%%               ",
                          bar.c_str(), test.c_str(), pass, passes,
                          static_cast<int>(fraction * 100));
        *m_err << line << std::flush;
    }

    void clear()
    {
        if (m_err && m_drawn)
            *m_err << "\r" << std::string(72, ' ') << "\r" << std::flush;
        m_drawn = false;
    }

private:
    std::ostream* m_err;
    double m_total;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_last;
    bool m_drawn = false;
};

} // namespace

std::optional<std::vector<int>> barsNamed(const std::string& text)
{
    if (text == "0")
        return std::vector<int>{0};
    if (text == "1")
        return std::vector<int>{1};
    if (text == "both")
        return std::vector<int>{0, 1};
    return std::nullopt;
}

std::optional<std::vector<Test>> testsNamed(const std::string& list, std::string* reason)
{
    std::vector<bool> chosen(allTests().size(), false);
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        const std::optional<Test> test = testNamed(name);
        if (!test) {
            *reason = "unknown test \"" + name +
                      "\"; the tests are: data-bus, address-bus, "
                      "device, patterns";
            return std::nullopt;
        }
        chosen[static_cast<std::size_t>(*test)] = true;
        from = comma + 1;
    }
    std::vector<Test> tests;
    for (Test test : allTests())
        if (chosen[static_cast<std::size_t>(test)])
            tests.push_back(test);
    return tests;
}

int runMemoryTest(SdramAccess& sdram, const RunPlan& plan, const RunIo& io,
                  const TesterMaker& makeTester)
{
    std::ostream& out = *io.out;
    std::ostream& err = *io.err;
    auto pump = [&io] {
        if (io.pump)
            io.pump();
    };
    auto signalled = [&io] { return io.stopSignal ? io.stopSignal() : 0; };

    std::int32_t status = 0;
    const CallResult opened = sdram.OpenSdram(&status);
    pump();
    if (opened.failed() || status != 1) {
        err << "MemProbe: the SDRAM did not open";
        if (opened.failed())
            err << ": error " << opened.code() << ": " << opened.description();
        else
            err << " (status " << status << ")";
        err << ".\n";
        // A component that failed to open may still hold something half-made.
        sdram.CloseSdram();
        return kExitNotOpened;
    }

    int exitStatus = 0;
    // Every way out closes the component once.
    auto finish = [&](int code) {
        sdram.CloseSdram();
        pump();
        return code;
    };

    std::vector<std::uint64_t> sizes;
    std::string overwritten;
    for (int bar : plan.bars) {
        std::uint64_t bytes = 0;
        const CallResult selected = sdram.SelectBar(bar, &status);
        CallResult measured = CallResult::success();
        if (!selected.failed() && status == 1)
            measured = measureWindow(sdram, &bytes);
        pump();
        if (selected.failed() || measured.failed()) {
            const CallResult& r = selected.failed() ? selected : measured;
            err << "MemProbe: BAR " << bar << ": error " << r.code() << ": " << r.description()
                << "\n";
            return finish(kExitFailed);
        }
        sizes.push_back(bytes);
        if (bytes > 0)
            overwritten += std::string(overwritten.empty() ? "" : " and ") + "all " +
                           sizeText(bytes) + " of BAR " + std::to_string(bar);
    }
    if (io.confirm && !overwritten.empty() && !io.confirm(overwritten)) {
        err << "\nMemProbe: nothing written; the memory test did not run.\n";
        const int signal = signalled();
        return finish(signal != 0 ? 128 + signal : kExitUsage);
    }

    ReportShape shape;
    shape.severalBars = plan.bars.size() > 1;
    shape.severalPasses = plan.passes > 1;
    shape.seed = plan.seed;
    double totalWeight = 0;
    for (std::size_t b = 0; b < plan.bars.size(); ++b)
        for (Test test : plan.tests)
            totalWeight += weight(test) * static_cast<double>(std::max<std::uint64_t>(sizes[b], 4));
    totalWeight *= plan.passes;
    ProgressBar bar(io.progressBar ? &err : nullptr, std::max(totalWeight, 1.0));

    int run = 0;
    int failed = 0;
    double doneBefore = 0;
    bool callFailed = false;
    for (int pass = 1; pass <= plan.passes && !callFailed; ++pass) {
        for (std::size_t b = 0; b < plan.bars.size() && !callFailed; ++b) {
            MemoryTester tester = makeTester(plan.bars[b], sizes[b]);
            tester.setSeed(plan.seed + static_cast<std::uint32_t>(pass - 1));
            for (Test test : plan.tests) {
                const double testWeight =
                    weight(test) * static_cast<double>(std::max<std::uint64_t>(sizes[b], 4));
                const std::string name(testName(test));
                tester.setProgress([&](double fraction) {
                    pump();
                    bar.show(name, pass, plan.passes, fraction, doneBefore, testWeight);
                    return signalled() == 0;
                });
                bar.show(name, pass, plan.passes, 0, doneBefore, testWeight);
                const TestResult result = tester.run(test, pass);
                doneBefore += testWeight;
                pump();
                bar.clear();
                if (const int signal = signalled(); signal != 0) {
                    err << "MemProbe: ended by signal " << signal << " during the " << name
                        << " test.\n";
                    return finish(128 + signal);
                }
                ++run;
                if (!result.passed())
                    ++failed;
                out << (plan.json ? resultJson(result, shape) : resultText(result, shape))
                    << std::flush;
                if (result.callFailed) {
                    callFailed = true;
                    break;
                }
            }
        }
    }
    if (failed > 0)
        exitStatus = kExitFailed;
    if (!plan.json) {
        std::string where;
        for (std::size_t b = 0; b < plan.bars.size(); ++b)
            where += std::string(b ? ", " : "") + "BAR " + std::to_string(plan.bars[b]) + " " +
                     sizeText(sizes[b]);
        out << "memory test: " << (failed ? "FAIL" : "PASS") << ", " << run - failed << " of "
            << run << " tests passed (" << where << ", " << plan.passes
            << (plan.passes == 1 ? " pass" : " passes") << ", seed " << plan.seed << ")"
            << (callFailed ? "; ended by a failed component call" : "") << "\n"
            << std::flush;
    }
    return finish(exitStatus);
}

} // namespace memtest
