/*
 * Turns the outcome of a memory test run into report lines, each kind in two forms: plain text for
 * a reader and a JSON object on one line for a program. The functions hand back strings ending in
 * a newline and print nothing themselves, so the caller chooses the stream. Small helpers supply
 * the verdict words, number formats and JSON escaping that both forms share. The one piece of
 * state that grows is ErrorSummary: results are folded into it one at a time with add, and the
 * summary functions read the totals, so the adding has to come first.
 */
#include "engines/memtest/report.h"

#include "contracts/byte_size.h"
#include "engines/memtest/hex_text.h"
#include "kits/programkit_core/ending_signals.h"

#include <algorithm>
#include <cstdio>

namespace memtest {

namespace {

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

// Returns the text with its surrounding quotes, so callers append it as a finished JSON value or
// key. Quotes, backslashes and control characters are escaped; everything else is copied byte for
// byte.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// The order of the checks decides. A test cut short reads "stopped" even if it had failures by
// then, and a skip reason shows as "skipped" only when nothing failed.
std::string verdict(const TestResult& r)
{
    return r.stopped ? "stopped" : !r.passed() ? "fail" : !r.skipped.empty() ? "skipped" : "pass";
}

// "3355 MB/s", "48.2 MB/s", "1.83 MB/s": three figures a bring-up engineer can plan with.
std::string rate(double megabytesPerSecond)
{
    char text[32];
    // The format is picked from the value before rounding, so 9.996 still takes two decimals and
    // prints as "10.00".
    std::snprintf(text, sizeof text,
                  megabytesPerSecond >= 100  ? "%.0f"
                  : megabytesPerSecond >= 10 ? "%.1f"
                                             : "%.2f",
                  megabytesPerSecond);
    return text;
}

// The xor shows which bits differ: expected 0x0F and read 0x0B give 0x04, a single wrong bit. It
// is taken from the first read, not from the second.
std::string failureText(const WordFailure& f)
{
    std::string text = hexAddress(f.byteAddress) + ": expected " + hexWord(f.expected) + ", read " +
                       hexWord(f.read) + ", read again " + hexWord(f.reread) + ", xor " +
                       hexWord(f.expected ^ f.read);
    return f.transient() ? text + " (transient)" : text;
}

std::string count(std::optional<std::uint64_t> n)
{
    return n ? std::to_string(*n) : std::string();
}

// The device's size is added only where it exceeds what was tested, as in "BAR 1 2 GiB of 4 GiB".
// A deviceBytes left at 0 therefore adds nothing.
std::string barText(const BarTested& b)
{
    std::string text = "BAR " + std::to_string(b.bar) + " " + sizeText(b.bytes);
    if (b.deviceBytes > b.bytes)
        text += " of " + sizeText(b.deviceBytes);
    return text;
}

// A failure outweighs a signal: what failed before it stays failed.
std::string runVerdict(const RunSummary& s)
{
    // A run can fail with no failed test, for instance when a component call failed: a nonzero
    // exit status is enough. A signal also leaves a nonzero status (130 for signal 2), so stopped
    // runs are kept out of that second condition.
    if (s.testsFailed > 0 || (s.exitStatus != 0 && !s.stopped))
        return "FAIL";
    return s.stopped ? "STOPPED" : "PASS";
}

} // namespace

std::string sizeText(std::uint64_t bytes)
{
    return byteSizeText(bytes);
}

std::string signalName(int signal)
{
    if (const char* name = formkit::endingSignalName(signal))
        return name;
    return "signal " + std::to_string(signal);
}

// The head line comes first, then the indented lines: diagnoses, listed failures, the count of
// those not listed, and the error.
std::string resultText(const TestResult& r, const ReportShape& shape)
{
    std::string text(testName(r.test));
    // The brackets hold only what tells results apart: "(BAR 1, round 2)" when both vary, "(round
    // 2)" when only the round does, nothing for a single BAR and pass.
    if (shape.severalBars || shape.severalPasses) {
        text += " (";
        if (shape.severalBars)
            text += "BAR " + std::to_string(r.bar) + (shape.severalPasses ? ", " : "");
        if (shape.severalPasses)
            text += "round " + std::to_string(r.pass);
        text += ")";
    }
    text += " ... " + verdict(r);
    // A skipped test ends here with its reason, since size, time and rate would say nothing of it.
    if (!r.skipped.empty())
        return text + ": " + r.skipped + "\n";
    text += " " + sizeText(r.bytes) + " " + seconds(r.seconds) + " s";
    // With no access time there is nothing to work a rate from, so it is left out.
    if (r.accessSeconds > 0)
        text += " " + rate(r.megabytesPerSecond()) + " MB/s";
    if (r.test == Test::Patterns)
        text += " (seed " + std::to_string(r.seed) + ")";
    if (r.holdSeconds > 0)
        text += " (held " + seconds(r.holdSeconds) + " s)";
    text += "\n";
    for (const std::string& d : r.diagnoses)
        text += "  " + d + "\n";
    for (const WordFailure& f : r.failures)
        text += "  " + failureText(f) + "\n";
    // failureCount counts every failing word, while failures may list fewer. With 20 counted and 8
    // listed, the line reads "... and 12 more failing words (20 in all)".
    if (r.failureCount > r.failures.size())
        text += "  ... and " + std::to_string(r.failureCount - r.failures.size()) +
                " more failing words (" + std::to_string(r.failureCount) + " in all)\n";

    if (!r.error.empty())
        text += "  " + r.error + "\n";
    return text;
}

// The shape goes unused: bar and round are written in every record, so a program finds the same
// keys whatever the run's size.
std::string resultJson(const TestResult& r, const ReportShape&)
{
    std::string json =
        "{\"test\":" + jsonString(std::string(testName(r.test))) +
        ",\"bar\":" + std::to_string(r.bar) + ",\"round\":" + std::to_string(r.pass) +
        ",\"verdict\":" + jsonString(verdict(r)) + ",\"bytes\":" + std::to_string(r.bytes) +
        ",\"duration_s\":" + seconds(r.seconds) + ",\"mb_per_s\":" + rate(r.megabytesPerSecond());
    if (!r.skipped.empty())
        json += ",\"skipped\":" + jsonString(r.skipped);
    if (r.holdSeconds > 0)
        json += ",\"hold_s\":" + seconds(r.holdSeconds);
    if (r.test == Test::Patterns)
        json += ",\"seed\":" + std::to_string(r.seed);
    json += ",\"diagnoses\":[";
    for (std::size_t i = 0; i < r.diagnoses.size(); ++i) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) of a literal + a string.
        if (i)
            json += ',';
        json += jsonString(r.diagnoses[i]);
    }
    json += "],\"failures\":[";
    for (std::size_t i = 0; i < r.failures.size(); ++i) {
        const WordFailure& f = r.failures[i];
        // Addresses and words go out as strings because JSON has no hexadecimal numbers. The
        // leading std::string makes the sum a string concatenation, as two literals cannot be
        // added.
        json += std::string(i ? "," : "") +
                "{\"address\":" + jsonString(hexAddress(f.byteAddress)) +
                ",\"expected\":" + jsonString(hexWord(f.expected)) +
                ",\"read\":" + jsonString(hexWord(f.read)) +
                ",\"reread\":" + jsonString(hexWord(f.reread)) +
                ",\"xor\":" + jsonString(hexWord(f.expected ^ f.read)) + "}";
    }
    // This is the full count, so it can exceed the length of the failures array before it.
    json += "],\"failing_words\":" + std::to_string(r.failureCount) +
            ",\"transient_words\":" + std::to_string(r.transientCount);
    if (!r.error.empty())
        json += ",\"error\":" + jsonString(r.error);
    return json + "}\n";
}

// Puts the device notes first, then the verdict line, then a line of error totals if any word
// failed.
std::string summaryText(const RunSummary& s)
{
    std::string where;
    for (const BarTested& b : s.bars)
        where += (where.empty() ? "" : ", ") + barText(b);
    std::string text = "memory test: " + runVerdict(s) + ", " +
                       std::to_string(s.testsRun - s.testsFailed) + " of " +
                       std::to_string(s.testsRun) + " tests passed (" + where + ", ";
    // The two counts differ when the last round was cut short: three begun and two finished give
    // "3 passes begun, 2 whole".
    if (s.rounds == s.roundsWhole)
        text += std::to_string(s.rounds) + (s.rounds == 1 ? " pass" : " passes");
    else
        text += std::to_string(s.rounds) + (s.rounds == 1 ? " pass" : " passes") + " begun, " +
                std::to_string(s.roundsWhole) + " whole";
    if (s.firstSeed == s.lastSeed)
        text += ", seed " + std::to_string(s.firstSeed) + ")";
    else
        text += ", seeds " + std::to_string(s.firstSeed) + " to " + std::to_string(s.lastSeed) +
                ", one a round)";
    if (s.testsSkipped > 0)
        text += "; " + std::to_string(s.testsSkipped) + " skipped";
    if (!s.ending.empty())
        text += "; " + s.ending;
    text += "\n";
    std::string notes;
    for (const std::string& note : s.deviceNotes)
        notes += note + "\n";
    const ErrorSummary& e = s.errors;
    // Without failing words the lowest and highest addresses are still their initial 0, which
    // would read as a real address, so the errors line is dropped.
    if (e.failingWords == 0)
        return notes + text;
    std::string byTest;
    for (const auto& [test, words] : e.byTest)
        byTest += (byTest.empty() ? "" : ", ") + std::string(testName(test)) + " " +
                  std::to_string(words);
    // Stored words are those not counted as transient: 10 failing with 3 transient leaves 7
    // stored.
    return notes + text + "errors: " + std::to_string(e.failingWords) + " failing words (" +
           std::to_string(e.transient) + " transient, " +
           std::to_string(e.failingWords - e.transient) + " stored), lowest " +
           hexAddress(e.lowest) + ", highest " + hexAddress(e.highest) + ", bits in error " +
           hexWord(e.bitsInError) + ", longest run " + std::to_string(e.longestRun) +
           (e.longestRun == 1 ? " word" : " words") + "; by test: " + byTest + "\n";
}

// Folds one test's failures into the run's totals. A result without failing words changes nothing,
// so its address fields are not looked at.
void ErrorSummary::add(const TestResult& r)
{
    if (r.failureCount == 0)
        return;
    // The first failing result sets both bounds outright, as the initial 0 would win every min.
    // This relies on failingWords still holding the old total, so it must stay above the line that
    // raises it.
    lowest = failingWords == 0 ? r.lowestFailing : std::min(lowest, r.lowestFailing);
    highest = failingWords == 0 ? r.highestFailing : std::max(highest, r.highestFailing);
    failingWords += r.failureCount;
    transient += r.transientCount;
    // Bits gather over the run: errors in 0x01 and later in 0x80 give 0x81. The longest run, by
    // contrast, is the largest from a single result, not a sum.
    bitsInError |= r.bitsInError;
    longestRun = std::max(longestRun, r.longestRun);
    // A test seen before, in an earlier round or on another BAR, adds to its own entry. The order
    // does not change then, so the sort is skipped.
    for (auto& [test, words] : byTest)
        if (test == r.test) {
            words += r.failureCount;
            return;
        }
    byTest.emplace_back(r.test, r.failureCount);
    // Sorting by the Test value keeps the list in the order of the enumeration, whichever test
    // failed first.
    std::stable_sort(byTest.begin(), byTest.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string roundText(const RoundEnd& r)
{
    return "round " + std::to_string(r.round) + " ... " + (r.testsFailed ? "fail" : "pass") + ", " +
           std::to_string(r.testsRun - r.testsFailed) + " of " + std::to_string(r.testsRun) +
           " tests passed, " + seconds(r.seconds) + " s\n";
}

// Result records carry a "round" key too; those also have "test", which this one lacks, so a
// reader can tell them apart.
std::string roundJson(const RoundEnd& r)
{
    return "{\"round\":" + std::to_string(r.round) +
           ",\"verdict\":" + jsonString(r.testsFailed ? "fail" : "pass") +
           ",\"passed\":" + std::to_string(r.testsRun - r.testsFailed) +
           ",\"failed\":" + std::to_string(r.testsFailed) +
           ",\"duration_s\":" + seconds(r.seconds) + "}\n";
}

std::string evidenceText(const DeviceEvidence& e)
{
    std::string text = "device " + e.device;
    std::string parts;
    if (!e.link.empty())
        parts += "link " + e.link;
    std::string counters;
    auto add = [&counters](const std::optional<std::uint64_t>& n, const char* kind) {
        // Tests whether the counter could be read, not its value: a count of 0 is printed, and
        // only an unreadable one is left out.
        if (n)
            counters += (counters.empty() ? "" : ", ") + std::to_string(*n) + " " + kind;
    };
    add(e.errors.correctable, "correctable");
    add(e.errors.nonFatal, "non-fatal");
    add(e.errors.fatal, "fatal");
    if (!counters.empty())
        parts += (parts.empty() ? "" : "; ") + std::string("AER counters: ") + counters;
    // The colon appears only if a link or a counter follows, so a device with neither gives just
    // its name.
    return text + (parts.empty() ? "" : ": " + parts) + "\n";
}

std::string evidenceJson(const DeviceEvidence& e)
{
    std::string json = "{\"device\":" + jsonString(e.device);
    if (!e.link.empty())
        json += ",\"link\":" + jsonString(e.link);
    std::string aer;
    auto add = [&aer](const std::optional<std::uint64_t>& n, const char* key) {
        if (n)
            aer += std::string(aer.empty() ? "" : ",") + "\"" + key + "\":" + count(n);
    };
    add(e.errors.correctable, "correctable");
    add(e.errors.nonFatal, "nonfatal");
    add(e.errors.fatal, "fatal");
    // With no readable counter the "aer" key is absent altogether, which keeps "not known" apart
    // from a count of 0.
    if (!aer.empty())
        json += ",\"aer\":{" + aer + "}";
    return json + "}\n";
}

// Compares the counters one kind at a time and returns a sentence for each that rose. The flag is
// cleared first, so the caller need not set it, but the pointer must not be null.
std::vector<std::string> errorsDuring(const ErrorCounts& before, const ErrorCounts& after,
                                      bool* uncorrectable)
{
    std::vector<std::string> rose;
    *uncorrectable = false;
    auto check = [&](const std::optional<std::uint64_t>& a, const std::optional<std::uint64_t>& b,
                     const char* kind, bool serious) {
        // A kind missing from either reading cannot be compared. One that stayed level or fell is
        // passed over too, which also keeps the unsigned subtraction below from wrapping: 2 then 5
        // reports 3 errors, 5 then 2 reports none.
        if (!a || !b || *b <= *a)
            return;
        const std::uint64_t n = *b - *a;
        rose.push_back("the card counted " + std::to_string(n) + " " + kind +
                       (n == 1 ? " error" : " errors") + " during the test");
        *uncorrectable = *uncorrectable || serious;
    };
    check(before.correctable, after.correctable, "correctable", false);
    check(before.nonFatal, after.nonFatal, "non-fatal", true);
    check(before.fatal, after.fatal, "fatal", true);
    return rose;
}

// Gives the same account as summaryText under fixed keys. Parts that may not apply (ending,
// errors, device_notes, and device_bytes of a BAR) are left out rather than written empty.
std::string summaryJson(const RunSummary& s)
{
    std::string bars;
    for (const BarTested& b : s.bars) {
        bars += std::string(bars.empty() ? "" : ",") + "{\"bar\":" + std::to_string(b.bar) +
                ",\"bytes\":" + std::to_string(b.bytes);
        if (b.deviceBytes > b.bytes)
            bars += ",\"device_bytes\":" + std::to_string(b.deviceBytes);
        bars += "}";
    }
    std::string verdict = runVerdict(s);
    // Shifts each letter to lower case, "PASS" to "pass". This holds only because the verdicts are
    // plain capitals; a space in one would come out as "@".
    for (char& c : verdict)
        c = static_cast<char>(c - 'A' + 'a');
    std::string json = "{\"summary\":{\"verdict\":" + jsonString(verdict) +
                       ",\"passed\":" + std::to_string(s.testsRun - s.testsFailed) +
                       ",\"failed\":" + std::to_string(s.testsFailed) +
                       ",\"skipped\":" + std::to_string(s.testsSkipped) +
                       ",\"rounds\":" + std::to_string(s.rounds) +
                       ",\"rounds_whole\":" + std::to_string(s.roundsWhole) +
                       ",\"first_seed\":" + std::to_string(s.firstSeed) +
                       ",\"last_seed\":" + std::to_string(s.lastSeed) + ",\"bars\":[" + bars +
                       "],\"duration_s\":" + seconds(s.seconds) +
                       ",\"exit_status\":" + std::to_string(s.exitStatus);
    if (!s.ending.empty())
        json += ",\"ending\":" + jsonString(s.ending);
    const ErrorSummary& e = s.errors;
    if (e.failingWords > 0) {
        std::string byTest;
        for (const auto& [test, words] : e.byTest)
            byTest += std::string(byTest.empty() ? "" : ",") +
                      jsonString(std::string(testName(test))) + ":" + std::to_string(words);
        json += ",\"errors\":{\"failing_words\":" + std::to_string(e.failingWords) +
                ",\"transient\":" + std::to_string(e.transient) +
                ",\"stored\":" + std::to_string(e.failingWords - e.transient) +
                ",\"lowest\":" + jsonString(hexAddress(e.lowest)) +
                ",\"highest\":" + jsonString(hexAddress(e.highest)) +
                ",\"bits_in_error\":" + jsonString(hexWord(e.bitsInError)) +
                ",\"longest_run\":" + std::to_string(e.longestRun) + ",\"by_test\":{" + byTest +
                "}}";
    }
    if (!s.deviceNotes.empty()) {
        json += ",\"device_notes\":[";
        for (std::size_t i = 0; i < s.deviceNotes.size(); ++i)
            json += (i ? "," : "") + jsonString(s.deviceNotes[i]);
        json += "]";
    }
    // The first brace closes the summary object, the second the record around it.
    return json + "}}\n";
}

} // namespace memtest
