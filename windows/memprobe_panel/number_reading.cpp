#include "windows/memprobe_panel/number_reading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitValue(char c, int radix)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < radix ? v : -1;
}

// The text without blanks, tabs and line feeds, as Latin-1 (any other character ends a
// number, so mapping it to '?' changes nothing).
std::string squeezed(const QString& text)
{
    std::string s;
    s.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u' ' || u == u'\t' || u == u'\n')
            continue;
        s.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    }
    return s;
}

std::optional<double> readRadix(const std::string& s, std::size_t from, int radix)
{
    std::uint64_t value = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        const int d = digitValue(s[i], radix);
        if (d < 0)
            break;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (value <= 0xFFFFu)
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

double readDecimal(const std::string& s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    // Decimal exponent of the first significant digit, to tell an overflow from an
    // underflow when the digits cannot be represented.
    long long magnitude = 0;
    bool seenPoint = false;
    bool significant = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (isDecimalDigit(c)) {
            ++digits;
            if (c != '0')
                significant = true;
            if (significant && !seenPoint)
                ++magnitude;
            else if (!significant && seenPoint)
                --magnitude;
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0.0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        std::size_t j = i + 1;
        bool expNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            expNegative = s[j++] == '-';
        long long exponent = 0;
        const std::size_t expDigits = j;
        for (; j < s.size() && isDecimalDigit(s[j]); ++j)
            exponent = std::min<long long>(exponent * 10 + (s[j] - '0'), 1'000'000'000);
        if (j > expDigits) {
            end = j;
            magnitude += expNegative ? -exponent : exponent;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data() + mantissaStart, s.data() + end, value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (ec != std::errc() || ptr != s.data() + end)
        value = 0.0;
    return negative ? -value : value;
}

} // namespace

std::optional<double> ReadNumber(const QString& text)
{
    const std::string s = squeezed(text);
    if (s.size() >= 2 && s[0] == '&') {
        if (s[1] == 'H' || s[1] == 'h')
            return readRadix(s, 2, 16);
        if (s[1] == 'O' || s[1] == 'o')
            return readRadix(s, 2, 8);
    }
    return readDecimal(s);
}

std::optional<std::int32_t> RoundToInt32(double number)
{
    // nearbyint rounds in the default mode, to nearest with ties to even.
    const double r = std::nearbyint(number);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}
