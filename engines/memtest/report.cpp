#include "engines/memtest/report.h"

#include <cstdio>

namespace memtest {

namespace {

std::string word(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string address(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
    return text;
}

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

} // namespace

std::string sizeText(std::uint64_t bytes)
{
    if (bytes >= 1048576 && bytes % 1048576 == 0)
        return std::to_string(bytes / 1048576) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " B";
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
        text += " (seed " + std::to_string(shape.seed) + ")";
    text += "\n";
    for (const std::string& d : r.diagnoses)
        text += "  " + d + "\n";
    for (const WordFailure& f : r.failures)
        text += "  " + address(f.byteAddress) + ": expected " + word(f.expected) + ", read " +
                word(f.read) + ", xor " + word(f.expected ^ f.read) + "\n";
    if (r.failureCount > r.failures.size())
        text += "  ... and " + std::to_string(r.failureCount - r.failures.size()) +
                " more failing words (" + std::to_string(r.failureCount) + " in all)\n";
    if (!r.error.empty())
        text += "  " + r.error + "\n";
    return text;
}

std::string resultJson(const TestResult& r, const ReportShape& shape)
{
    std::string json =
        "{\"test\":" + jsonString(std::string(testName(r.test))) +
        ",\"bar\":" + std::to_string(r.bar) + ",\"round\":" + std::to_string(r.pass) +
        ",\"verdict\":" + jsonString(verdict(r)) + ",\"bytes\":" + std::to_string(r.bytes) +
        ",\"seconds\":" + seconds(r.seconds);
    if (r.test == Test::Patterns)
        json += ",\"seed\":" + std::to_string(shape.seed);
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
        json += std::string(i ? "," : "") + "{\"address\":" + jsonString(address(f.byteAddress)) +
                ",\"expected\":" + jsonString(word(f.expected)) +
                ",\"read\":" + jsonString(word(f.read)) +
                ",\"xor\":" + jsonString(word(f.expected ^ f.read)) + "}";
    }
    json += "],\"failingWords\":" + std::to_string(r.failureCount);
    if (!r.error.empty())
        json += ",\"error\":" + jsonString(r.error);
    return json + "}\n";
}

} // namespace memtest
