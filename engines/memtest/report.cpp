#include "engines/memtest/report.h"

#include "contracts/byte_size.h"
#include "engines/memtest/hex_text.h"

#include <csignal>
#include <cstdio>

namespace memtest {

namespace {

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", s);
    return text;
}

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

std::string verdict(const TestResult& r)
{
    return r.stopped ? "stopped" : r.passed() ? "pass" : "fail";
}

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
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

std::string resultText(const TestResult& r, const ReportShape& shape)
{
    std::string text(testName(r.test));
    if (shape.severalBars || shape.severalPasses) {
        text += " (";
        if (shape.severalBars)
            text += "BAR " + std::to_string(r.bar) + (shape.severalPasses ? ", " : "");
        if (shape.severalPasses)
            text += "round " + std::to_string(r.pass);
        text += ")";
    }
    text += " ... " + verdict(r) + " " + sizeText(r.bytes) + " " + seconds(r.seconds) + " s";
    if (r.test == Test::Patterns)
        text += " (seed " + std::to_string(r.seed) + ")";
    text += "\n";
    for (const std::string& d : r.diagnoses)
        text += "  " + d + "\n";
    for (const WordFailure& f : r.failures)
        text += "  " + hexAddress(f.byteAddress) + ": expected " + hexWord(f.expected) + ", read " +
                hexWord(f.read) + ", xor " + hexWord(f.expected ^ f.read) + "\n";
    if (r.failureCount > r.failures.size())
        text += "  ... and " + std::to_string(r.failureCount - r.failures.size()) +
                " more failing words (" + std::to_string(r.failureCount) + " in all)\n";
    if (!r.error.empty())
        text += "  " + r.error + "\n";
    return text;
}

std::string resultJson(const TestResult& r, const ReportShape&)
{
    std::string json =
        "{\"test\":" + jsonString(std::string(testName(r.test))) +
        ",\"bar\":" + std::to_string(r.bar) + ",\"round\":" + std::to_string(r.pass) +
        ",\"verdict\":" + jsonString(verdict(r)) + ",\"bytes\":" + std::to_string(r.bytes) +
        ",\"duration_s\":" + seconds(r.seconds);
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
        json += std::string(i ? "," : "") +
                "{\"address\":" + jsonString(hexAddress(f.byteAddress)) +
                ",\"expected\":" + jsonString(hexWord(f.expected)) +
                ",\"read\":" + jsonString(hexWord(f.read)) +
                ",\"xor\":" + jsonString(hexWord(f.expected ^ f.read)) + "}";
    }
    json += "],\"failing_words\":" + std::to_string(r.failureCount);
    if (!r.error.empty())
        json += ",\"error\":" + jsonString(r.error);
    return json + "}\n";
}

std::string summaryText(const RunSummary& s)
{
    std::string where;
    for (const BarTested& b : s.bars)
        where += (where.empty() ? "" : ", ") + barText(b);
    std::string text = "memory test: " + runVerdict(s) + ", " +
                       std::to_string(s.testsRun - s.testsFailed) + " of " +
                       std::to_string(s.testsRun) + " tests passed (" + where + ", ";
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
    if (!s.ending.empty())
        text += "; " + s.ending;
    return text + "\n";
}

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
    for (char& c : verdict)
        c = static_cast<char>(c - 'A' + 'a');
    std::string json = "{\"summary\":{\"verdict\":" + jsonString(verdict) +
                       ",\"passed\":" + std::to_string(s.testsRun - s.testsFailed) +
                       ",\"failed\":" + std::to_string(s.testsFailed) +
                       ",\"rounds\":" + std::to_string(s.rounds) +
                       ",\"rounds_whole\":" + std::to_string(s.roundsWhole) +
                       ",\"first_seed\":" + std::to_string(s.firstSeed) +
                       ",\"last_seed\":" + std::to_string(s.lastSeed) + ",\"bars\":[" + bars +
                       "],\"duration_s\":" + seconds(s.seconds) +
                       ",\"exit_status\":" + std::to_string(s.exitStatus);
    if (!s.ending.empty())
        json += ",\"ending\":" + jsonString(s.ending);
    return json + "}}\n";
}

} // namespace memtest
