/*
 * Turns a run plan into a finished memory test: opens the SDRAM component, measures each chosen
 * BAR, asks for confirmation, runs rounds of tests and returns an exit status. Two parsers turn
 * text into lists of BARs and tests. Results go to io.out as text or JSON, while errors, notes and
 * the progress bar go to io.err. The measured sizes run parallel to plan.bars, and the same
 * weights make up both the bar's total and its steps, so the two sums must stay alike.
 */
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
    // The figure is multiplied by the window's bytes, so only the ratios count: on equal windows
    // Inversions, at 40, moves the bar ten times as far as Device, at 4.
    switch (test) {
    case Test::DataBus:
    case Test::AddressBus:
        return 0.02;
    case Test::ByteLanes:
        return 12;
    case Test::Device:
        return 4;
    case Test::Inversions:
        return 40;
    case Test::Patterns:
        return 10;
    case Test::Retention:
        return 4;
    }
    return 1;
}

// "[#########...........] device, round 3/4  45%  0.4 s left": the bar and the figure are
// the whole run's, the name the test under way; redrawn in place.
class ProgressBar
{
public:
    // totalWeight is a divisor in show() and must be above zero. A null err turns show() and
    // clear() into no-ops.
    ProgressBar(std::ostream* err, double totalWeight) : m_err(err), m_total(totalWeight) {}

    // A passes of 0 selects the form without a round total. With a total of 100, doneBefore 40,
    // testWeight 20 and fraction 0.5, done is 0.5: ten of the twenty cells fill, and after 3 s the
    // time left reads 3 / 0.5 - 3 = 3 s.
    void show(const std::string& test, int pass, int passes, double fraction, double doneBefore,
              double testWeight)
    {
        if (!m_err)
            return;
        const auto now = Clock::now();
        // Draws at most ten times a second. clear() resets m_drawn, so the next test's name
        // appears at once.
        if (m_drawn && now - m_last < std::chrono::milliseconds(100))
            return;
        m_last = now;
        m_drawn = true;
        fraction = std::clamp(fraction, 0.0, 1.0);
        // The clamp keeps filled within 0 to 20; a negative count cast to size_t would ask for a
        // huge string.
        const double done = std::clamp((doneBefore + fraction * testWeight) / m_total, 0.0, 1.0);
        const double elapsed = std::chrono::duration<double>(now - m_start).count();
        constexpr int kWidth = 20;
        const int filled = static_cast<int>(done * kWidth);
        char line[160];
        const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                                std::string(static_cast<std::size_t>(kWidth - filled), '.');
        // An estimate needs done above zero, as it is the divisor. In a counted run the figure
        // waits until 1% is done, and blanks take its place.
        if (passes == 0)
            std::snprintf(line, sizeof line, "\r[%s] %s, round %d %3d%%  %.1f s left ", bar.c_str(),
                          test.c_str(), pass, static_cast<int>(done * 100),
                          done > 0 ? elapsed / done - elapsed : 0.0);
        else if (done > 0.01)
            std::snprintf(line, sizeof line, "\r[%s] %s, round %d/%d %3d%%  %.1f s left ",
                          bar.c_str(), test.c_str(), pass, passes, static_cast<int>(done * 100),
                          elapsed / done - elapsed);
        else
            std::snprintf(line, sizeof line, "\r[%s] %s, round %d/%d %3d%%               ",
                          bar.c_str(), test.c_str(), pass, passes, static_cast<int>(done * 100));
        *m_err << line << std::flush;
    }

    void clear()
    {
        // The blanks wipe the bar and the last carriage return puts the next output at the start
        // of the line.
        if (m_err && m_drawn)
            *m_err << "\r" << std::string(72, ' ') << "\r" << std::flush;
        m_drawn = false;
    }

private:
    std::ostream* m_err;
    double m_total;
    Clock::time_point m_start = Clock::now();
    // Meaningful only while m_drawn is true.
    Clock::time_point m_last;
    bool m_drawn = false;
};

} // namespace

// Matches the whole text exactly; anything else, the empty string included, gives nullopt.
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

// Marks each name in chosen, then rebuilds the list in allTests() order, so neither the typed
// order nor a repeated name changes the result. *reason is written only when nullopt is returned.
std::optional<std::vector<Test>> testsNamed(const std::string& list, std::string* reason)
{
    // Indexed by the Test's numeric value, so those values must stay below allTests().size().
    std::vector<bool> chosen(allTests().size(), false);
    std::size_t from = 0;
    // For "a,b" from goes 0, 2, 4 and the loop ends past size 3. The <= also has the empty item
    // after a trailing comma looked up.
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        const std::optional<Test> test = testNamed(name);
        if (!test) {
            std::string names;
            for (Test t : allTests())
                names += (names.empty() ? "" : ", ") + std::string(testName(t));
            *reason = "unknown test \"" + name + "\"; the tests are: " + names;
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

namespace {

// What is left out of a BAR's test, said plainly; empty when the whole BAR is tested.
std::vector<std::string> shortfalls(int bar, std::uint64_t tested, const BarExtent& extent)
{
    std::vector<std::string> notes;
    const std::string name = "BAR " + std::to_string(bar);
    if (extent.fileBytes < extent.tableBytes)
        notes.push_back(name + ": " + extent.fileName + " reaches " + sizeText(extent.fileBytes) +
                        " of the " + sizeText(extent.tableBytes) +
                        " its resource table gives; only those are tested.");
    const std::uint64_t reached = std::min(extent.fileBytes, extent.tableBytes);
    // The limit is checked first, so at most one of these two notes appears. Below the limit, 1027
    // bytes reached and 1024 tested leave 3 over, which gives the second.
    if (tested >= kReachableBytes && reached > tested)
        notes.push_back(name + ": only the first " + sizeText(tested) + " of " + sizeText(reached) +
                        " are tested; the SDRAM access offsets reach no further.");
    else if (reached > tested && reached - tested < 4)
        notes.push_back(name + ": the last " + sizeText(reached - tested) + " of its " +
                        sizeText(reached) + " are not a whole word and are not tested.");
    return notes;
}

} // namespace

// io.out, io.err and io.clock must be set; the other callbacks may be empty. The component is
// opened and closed here, so the caller passes it in unopened.
int runMemoryTest(SdramAccess& sdram, const RunPlan& plan, const RunIo& io,
                  const TesterMaker& makeTester)
{
    std::ostream& out = *io.out;
    std::ostream& err = *io.err;
    const std::string who = io.program.empty() ? std::string() : io.program + ": ";
    auto pump = [&io] {
        if (io.pump)
            io.pump();
    };
    // Zero means that no signal has come.
    auto signalled = [&io] { return io.stopSignal ? io.stopSignal() : 0; };

    std::int32_t status = 0;
    const CallResult opened = sdram.OpenSdram(&status);
    // The component's own message says why it did not open.
    pump();
    // The call can succeed and still report a status other than 1; only a failed call has a code
    // and description to print.
    if (opened.failed() || status != 1) {
        err << who << "the SDRAM did not open";
        if (opened.failed())
            err << ": error " << opened.code() << ": " << opened.description();
        err << ".\n";
        // A component that failed to open may still hold something half-made.
        sdram.CloseSdram();
        return kExitNotOpened;
    }

    // Every way out closes the component once.
    auto finish = [&](int code) {
        sdram.CloseSdram();
        pump();
        return code;
    };

    RunSummary summary;
    std::vector<std::uint64_t> sizes;
    std::string overwritten;
    for (int bar : plan.bars) {
        std::uint64_t bytes = 0;
        const CallResult selected = sdram.SelectBar(bar, &status);
        CallResult measured = CallResult::success();
        // A selection that succeeds with another status leaves bytes at 0, and the BAR stays in
        // the run as an empty window.
        if (!selected.failed() && status == 1)
            measured = measureWindow(sdram, &bytes);
        pump();
        if (selected.failed() || measured.failed()) {
            const CallResult& r = selected.failed() ? selected : measured;
            err << who << "BAR " << bar << ": error " << r.code() << ": " << r.description()
                << "\n";
            return finish(kExitFailed);
        }
        // Pushed even when 0, so that sizes[b] keeps matching plan.bars[b].
        sizes.push_back(bytes);
        BarTested tested{bar, bytes, bytes};
        if (io.barExtent)
            if (const std::optional<BarExtent> extent = io.barExtent(bar)) {
                // Never less than the tested window, so deviceBytes above bytes means that part of
                // the BAR is left out.
                tested.deviceBytes = std::max(bytes, extent->tableBytes);
                for (const std::string& note : shortfalls(bar, bytes, *extent))
                    err << who << note << "\n";
            }
        summary.bars.push_back(tested);
        // Stays empty when no window has any bytes, and then no confirmation is asked for.
        if (bytes > 0)
            overwritten += std::string(overwritten.empty() ? "" : " and ") +
                           (tested.deviceBytes > bytes
                                ? sizeText(bytes) + " of the " + sizeText(tested.deviceBytes)
                                : "all " + sizeText(bytes)) +
                           " of BAR " + std::to_string(bar);
    }
    err << std::flush;
    if (io.confirm && !overwritten.empty() && !io.confirm(overwritten)) {
        err << "\n" << who << "nothing written; the memory test did not run.\n";
        // A signal that came during the question outranks the refusal: signal 2 gives 130.
        const int signal = signalled();
        return finish(signal != 0 ? 128 + signal : kExitUsage);
    }

    ReportShape shape;
    // A duration above zero makes the run a soak, and plan.passes no longer limits it.
    const bool soak = plan.duration > 0;
    shape.severalBars = plan.bars.size() > 1;
    shape.severalPasses = plan.passes > 1 || soak;
    double roundWeight = 0;
    // Must use the same formula as testWeight below, or the bar would not end at 100%. The floor
    // of 4 bytes gives an empty window some weight.
    for (std::size_t b = 0; b < plan.bars.size(); ++b)
        for (Test test : plan.tests)
            roundWeight += weight(test) * static_cast<double>(std::max<std::uint64_t>(sizes[b], 4));
    // A soak's bar is its time; a count of passes is their work.
    const double totalWeight = std::max(roundWeight * (soak ? 1 : plan.passes), 1.0);
    ProgressBar bar(io.progressBar ? &err : nullptr, totalWeight);

    DeviceEvidence before;
    if (io.evidence) {
        // Read before any test runs, as the baseline that errorsDuring() compares with at the end.
        before = io.evidence();
        out << (plan.json ? evidenceJson(before) : evidenceText(before)) << std::flush;
    }

    const TestClock& clock = io.clock;
    const double started = clock.now();
    auto elapsed = [&] { return clock.now() - started; };
    const auto wallStarted = Clock::now();
    summary.firstSeed = plan.seed;
    summary.lastSeed = plan.seed;
    bool callFailed = false;
    int endedBy = 0;
    // The pass > 1 check gives a soak at least one round, however short its duration.
    for (int pass = 1; !callFailed && endedBy == 0; ++pass) {
        // A soak starts no pass once its time is up; the pass under way ends first.
        if (soak ? pass > 1 && elapsed() >= plan.duration : pass > plan.passes)
            break;
        // Each round gets the next seed, wrapping within 32 bits: 0xFFFFFFFF is followed by 0.
        const auto seed =
            static_cast<std::uint32_t>(plan.seed + static_cast<std::uint32_t>(pass - 1));
        summary.rounds = pass;
        summary.lastSeed = seed;
        RoundEnd round{pass, 0, 0, 0};
        const double roundStarted = elapsed();
        // Where the bar stands: a soak's share of its time, else the work done.
        double doneBefore = soak ? 0 : roundWeight * (pass - 1);
        bool whole = true;
        for (std::size_t b = 0; b < plan.bars.size() && whole; ++b) {
            MemoryTester tester = makeTester(plan.bars[b], sizes[b]);
            tester.setSeed(seed);
            tester.setHold(plan.hold);
            tester.setClock(clock);
            for (Test test : plan.tests) {
                const double testWeight =
                    weight(test) * static_cast<double>(std::max<std::uint64_t>(sizes[b], 4));
                const std::string name(testName(test));
                // In a soak only time moves the bar: 15 s of 60 gives a quarter of totalWeight,
                // shown as 25%. A last round that overruns stays at 100%.
                auto show = [&](double fraction) {
                    if (soak)
                        bar.show(name, pass, 0, 0,
                                 std::min(elapsed() / plan.duration, 1.0) * totalWeight, 0);
                    else
                        bar.show(name, pass, plan.passes, fraction, doneBefore, testWeight);
                };
                // The callback holds references to locals of this iteration, so it has to be
                // replaced before each run() as it is here. It returns false once a signal has
                // come.
                tester.setProgress([&](double fraction) {
                    pump();
                    show(fraction);
                    return signalled() == 0;
                });
                show(0);
                const TestResult result = tester.run(test, pass);
                doneBefore += testWeight;
                pump();
                bar.clear();
                // Checked before the counting, so the result of a test under way when the signal
                // came is neither counted nor printed. endedBy then ends the outer loop.
                if (const int signal = signalled(); signal != 0) {
                    endedBy = signal;
                    summary.stopped = true;
                    summary.ending = "ended by " + signalName(signal) + " during the " + name +
                                     " test" +
                                     (shape.severalPasses ? " (round " + std::to_string(pass) + ")"
                                                          : std::string());
                    err << who << summary.ending << ".\n";
                    whole = false;
                    break;
                }
                ++summary.testsRun;
                ++round.testsRun;
                if (!result.passed()) {
                    ++summary.testsFailed;
                    ++round.testsFailed;
                }
                if (!result.skipped.empty())
                    ++summary.testsSkipped;
                summary.errors.add(result);
                out << (plan.json ? resultJson(result, shape) : resultText(result, shape))
                    << std::flush;
                // Unlike after a signal, this result has already been counted and printed.
                if (result.callFailed) {
                    callFailed = true;
                    summary.ending = "ended by a failed component call";
                    whole = false;
                    break;
                }
            }
        }
        // A run cut short in round 3 has rounds at 3 but roundsWhole at 2.
        if (whole) {
            summary.roundsWhole = pass;
            round.seconds = elapsed() - roundStarted;
            if (shape.severalPasses)
                out << (plan.json ? roundJson(round) : roundText(round)) << std::flush;
        }
    }
    // A soak is timed by io.clock, the clock that also decides when its time is up.
    summary.seconds =
        soak ? elapsed() : std::chrono::duration<double>(Clock::now() - wallStarted).count();
    bool uncorrectable = false;
    if (io.evidence)
        summary.deviceNotes = errorsDuring(before.errors, io.evidence().errors, &uncorrectable);
    // A signal outranks failures: signal 15 gives 143 even if tests failed. An uncorrectable error
    // in the device's evidence fails the run even when every test passed.
    summary.exitStatus = endedBy != 0                               ? 128 + endedBy
                         : summary.testsFailed > 0 || uncorrectable ? kExitFailed
                                                                    : 0;
    out << (plan.json ? summaryJson(summary) : summaryText(summary)) << std::flush;
    return finish(summary.exitStatus);
}

} // namespace memtest
