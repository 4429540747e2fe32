/*
 * Turns a JSON text into a tree of values that know their line and column, and supplies the number
 * conversions, message text and file reading around it. parse() runs a Parser whose methods share
 * one position in the text and a stack of the keys and indexes above it. The first problem throws
 * Stop, which parse() turns into a Document with an error and no root, so a partial tree never
 * comes out. Numbers stay in the tree as written; wholeNumber and hexNumber convert such text
 * separately and clamp what is out of range. readSmallFile reports trouble in its FileText, which
 * refusalLine puts into words.
 */
#include "kits/programkit_core/config_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_set>

namespace configjson {

namespace {

// Raised inside the parser only, caught by parse(): it never leaves this file.
struct Stop
{
    Error error;
};

// ASCII digits only, whatever the locale, and well defined for a negative char, which std::isdigit
// is not.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digit's value from 0 to 15, or -1 for any other character, including the '\0' that peek()
// gives at the end of the text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate; string() has paired or refused those
// before calling. Each byte after the first carries six bits: 0x20AC takes three bytes, 0xE0 | 2,
// 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at text[pos] (not ASCII), or 0.
std::size_t utf8Length(std::string_view text, std::size_t pos)
{
    // Past the end this reads as 0, which is no continuation byte, so a sequence cut off by the
    // end of the text counts as ill-formed without a bounds check in each branch.
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned lead = byte(pos);
    const auto tail = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    // Leads C0 and C1 could only begin overlong forms, so they fall through to 0, as do stray
    // continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF)
        return tail(pos + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(pos + 1);
        // No overlong form, no surrogate.
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return tail(pos + 1) && tail(pos + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(pos + 1);
        // F0 with a second byte below 90 would be overlong; F4 with one above 8F would pass
        // U+10FFFF.
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return tail(pos + 1) && tail(pos + 2) && tail(pos + 3) ? 4 : 0;
    }
    return 0;
}

// A recursive descent parser for one text, used once: nothing resets its position or counters.
// Each reading method starts with m_pos on the first character of what it reads and leaves it just
// past the last one. Failure is always a thrown Stop, so callers need not test for errors on the
// way back up.
class Parser
{
public:
    Parser(std::string_view text, const Limits& limits) : m_text(text), m_limits(limits) {}

    Value document()
    {
        // Checked before any byte is read, so an oversized text costs nothing more than this
        // comparison.
        if (m_text.size() > m_limits.maxBytes)
            stop(Error::Kind::Limit,
                 "is larger than " + std::to_string(m_limits.maxBytes) + " bytes");
        // The mark is jumped over without step(), so the first real character still stands at
        // column 1.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
        skipSpace();
        if (atEnd())
            stop(Error::Kind::Syntax, "the text holds no value");
        Value root = value(0);
        // Only blanks may follow the root value; a second value, as in "{} {}", is refused here.
        skipSpace();
        if (!atEnd())
            stop(Error::Kind::Syntax, "text after the end of the value: " + sample());
        return root;
    }

private:
    // One step down from the root: a member when key is set, otherwise the list element at index.
    // The key is borrowed from the member being filled, so a segment must be popped before that
    // object's members grow and move.
    struct Segment
    {
        const std::string* key = nullptr;
        std::size_t index = 0;
    };

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    // One byte on; lines end at LF, CR LF or a lone CR.
    void step()
    {
        // The byte is consumed before peek() looks on, so for CR LF the CR sees the LF and leaves
        // the line count to it; a CR at the very end of the text counts as a line end.
        const char c = m_text[m_pos++];
        if (c == '\n' || (c == '\r' && peek() != '\n')) {
            ++m_line;
            // Continuation bytes do not move the column, so a two-byte character counts once. This
            // is why multi-byte sequences must be passed over byte by byte with step() rather than
            // by adding to m_pos.
            m_column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) {
            ++m_column;
        }
    }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            step();
    }

    // Blames the current position. A caller that wants to point elsewhere must set m_column first,
    // as number() does.
    [[noreturn]] void stop(Error::Kind kind, std::string message) const
    {
        Error error;
        error.kind = kind;
        error.line = m_line;
        error.column = m_column;
        error.message = std::move(message);
        throw Stop{std::move(error)};
    }
    [[noreturn]] void syntax(const std::string& what) const
    {
        stop(Error::Kind::Syntax, what + " (column " + std::to_string(m_column) + ")");
    }

    // What stands here, for a message: a word, or one character.
    std::string sample() const
    {
        // Call this only when not at the end. A word is cut at 24 bytes so that a long run of
        // letters cannot swell the message.
        std::size_t end = m_pos;
        while (end < m_text.size() && end - m_pos < 24 &&
               (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '.' ||
                m_text[end] == '+' || m_text[end] == '-' || m_text[end] == '_'))
            ++end;
        // No word character stands here, so one whole character is quoted; cutting a multi-byte
        // one would put a broken sequence into the message.
        if (end == m_pos) {
            const std::size_t length =
                static_cast<unsigned char>(peek()) < 0x80 ? 1 : utf8Length(m_text, m_pos);
            if (length == 0)
                return "a byte that is not UTF-8";
            end = m_pos + length;
        }
        return "'" + printable(m_text.substr(m_pos, end - m_pos)) + "'";
    }

    // Folds the segments from the root down: a key, an index and a key give "display[1].bit".
    std::string path() const
    {
        std::string out;
        for (const Segment& segment : m_path)
            out = segment.key ? joinPath(out, *segment.key) : indexPath(out, segment.index);
        return out;
    }

    Value value(int depth)
    {
        // Containers, list elements and member values all count, the root included, so with a
        // limit of 65536 the 65537th value is refused as it begins.
        if (++m_values > m_limits.maxValues)
            stop(Error::Kind::Limit,
                 "holds more than " + std::to_string(m_limits.maxValues) + " values");
        Value v;
        // Taken before anything is consumed, so the position is that of the value's first
        // character.
        v.line = m_line;
        v.column = m_column;
        const char c = peek();
        if (c == '{' || c == '[') {
            // depth is the number of containers around this one. With maxDepth 32, depths 0 to 31
            // pass and a container inside 32 others is refused, which bounds the recursion through
            // object() and array().
            if (depth >= m_limits.maxDepth)
                stop(Error::Kind::Limit,
                     "nests deeper than " + std::to_string(m_limits.maxDepth) + " levels");
            if (c == '{')
                object(v, depth);
            else
                array(v, depth);
        } else if (c == '"') {
            v.kind = Value::Kind::String;
            v.text = string();
        } else if (c == '-' || isDigit(c)) {
            v.kind = Value::Kind::Number;
            v.text = number();
        } else if (literal("true")) {
            v.kind = Value::Kind::Boolean;
            v.boolean = true;
        } else if (literal("false")) {
            v.kind = Value::Kind::Boolean;
        } else if (literal("null")) {
            // peek() gives '\0' both at the end and for a real NUL byte, so atEnd() has to tell
            // the two apart.
            v.kind = Value::Kind::Null;
        } else if (atEnd()) {
            syntax("the text ends where a value should be");
        } else {
            syntax(sample() + " is not a value");
        }
        return v;
    }

    // Consumes word only when it stands alone: "true," matches, while "trueish" is left untouched
    // so that the error can quote all of it.
    bool literal(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        const std::size_t after = m_pos + word.size();
        if (after < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[after])))
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            step();
        return true;
    }

    void object(Value& v, int depth)
    {
        // v is a local of the value() call above and stays put while the members are read, which
        // lets the lambdas below hold a reference to it.
        v.kind = Value::Kind::Object;
        step();
        // Indexes into v.members, compared by the decoded key.
        const auto keyOf = [&v](std::size_t i) -> const std::string& { return v.members[i].key; };
        const auto hash = [&keyOf](std::size_t i) { return std::hash<std::string>{}(keyOf(i)); };
        const auto equal = [&keyOf](std::size_t a, std::size_t b) { return keyOf(a) == keyOf(b); };
        // The set stores indexes rather than pointers because v.members moves its elements as it
        // grows. Lookup by hash keeps an object with thousands of keys from costing a comparison
        // of every pair.
        std::unordered_set<std::size_t, decltype(hash), decltype(equal)> keys(8, hash, equal);
        skipSpace();
        if (peek() == '}') {
            step();
            return;
        }
        for (;;) {
            skipSpace();
            if (atEnd())
                syntax("the text ends inside an object");
            // This also refuses a trailing comma: after the ',' in {"a":1,} the loop comes back
            // here and finds '}'.
            if (peek() != '"')
                syntax("a key (a string) should stand here, not " + sample());
            Member member;
            member.line = m_line;
            member.column = m_column;
            member.key = string();
            // The member must be in the vector before its index goes into the set, since hashing
            // reads the key through v.members.
            v.members.push_back(std::move(member));
            // For {"a":1,"a":2} the second key is pushed as index 1; the insert finds it equal to
            // index 0 and returns that entry, so *at leads to the first one's line. The position
            // reported is that of the second key, not of the parser, which is already past it.
            if (const auto [at, fresh] = keys.insert(v.members.size() - 1); !fresh) {
                m_path.push_back({&v.members.back().key, 0});
                Error error;
                error.kind = Error::Kind::Repeated;
                error.line = v.members.back().line;
                error.column = v.members.back().column;
                error.path = path();
                error.firstLine = v.members[*at].line;
                error.message = error.path + " is given twice (first on line " +
                                std::to_string(error.firstLine) + ")";
                throw Stop{std::move(error)};
            }
            skipSpace();
            if (peek() != ':')
                syntax(atEnd() ? std::string("the text ends inside an object")
                               : "a colon should follow the key, not " + sample());
            step();
            skipSpace();
            // The borrowed key stays valid during the nested call, because that call fills a Value
            // of its own and never adds to v.members.
            m_path.push_back({&v.members.back().key, 0});
            v.members.back().value = value(depth + 1);
            m_path.pop_back();
            skipSpace();
            if (peek() == ',') {
                step();
                continue;
            }
            if (peek() == '}') {
                step();
                return;
            }
            syntax(atEnd() ? std::string("the text ends inside an object")
                           : "a comma or '}' should stand here, not " + sample());
        }
    }

    void array(Value& v, int depth)
    {
        v.kind = Value::Kind::Array;
        step();
        skipSpace();
        if (peek() == ']') {
            step();
            return;
        }
        for (;;) {
            skipSpace();
            // The element's index is the size before it is pushed, so the path is right while the
            // element is being read.
            m_path.push_back({nullptr, v.items.size()});
            // A trailing comma is refused inside value(), which finds ']' where an element should
            // begin.
            v.items.push_back(value(depth + 1));
            m_path.pop_back();
            skipSpace();
            if (peek() == ',') {
                step();
                continue;
            }
            if (peek() == ']') {
                step();
                return;
            }
            syntax(atEnd() ? std::string("the text ends inside a list")
                           : "a comma or ']' should stand here, not " + sample());
        }
    }

    std::uint32_t hex4()
    {
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(peek());
            if (atEnd() || digit < 0)
                syntax("\\u takes four hex digits");
            code = code * 16 + static_cast<std::uint32_t>(digit);
            step();
        }
        return code;
    }

    std::string string()
    {
        std::string out;
        step();
        for (;;) {
            if (atEnd())
                syntax("the text ends inside a string");
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                step();
                return out;
            }
            // Raw tabs and line breaks are refused too, so a string with its closing quote missing
            // is reported at the end of its line at the latest.
            if (c < 0x20 || c == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "U+%04X", c);
                syntax(std::string("a raw control character (") + code +
                       ") inside a string; write it as an escape");
            }
            if (c >= 0x80) {
                const std::size_t length = utf8Length(m_text, m_pos);
                if (length == 0)
                    syntax("a string holds a byte that is not UTF-8");
                out.append(m_text.substr(m_pos, length));
                for (std::size_t i = 0; i < length; ++i)
                    step();
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                step();
                continue;
            }
            step();
            const char e = peek();
            // Tested by position, because e would be '\0' here and the message would otherwise
            // blame an unknown escape.
            if (atEnd())
                syntax("the text ends inside a string");
            static constexpr std::string_view kFrom = "\"\\/bfnrt";
            static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
            // The two tables run in parallel: the letter found at i in kFrom stands for the
            // character at i in kTo.
            if (const std::size_t i = kFrom.find(e); i != std::string_view::npos) {
                out += kTo[i];
                step();
                continue;
            }
            if (e != 'u')
                syntax("\\" + printable(std::string_view(&e, 1)) + " is not an escape of JSON");
            step();
            std::uint32_t code = hex4();
            // A low half is valid only after a high one, and the branch below consumes it there,
            // so one met here has no partner.
            if (code >= 0xDC00 && code <= 0xDFFF)
                syntax("a \\u escape of a lone low surrogate");
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (m_text.substr(m_pos, 2) != "\\u")
                    syntax("a \\u escape of a lone high surrogate");
                step();
                step();
                const std::uint32_t low = hex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    syntax("a \\u escape of a lone high surrogate");
                // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600; the highest pair gives 0x10FFFF, the most appendUtf8 takes.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, kept as written.
    std::string number()
    {
        const std::size_t start = m_pos;
        const int column = m_column;
        // Quotes the number from its start on through the characters that look like part of it, so
        // "1.2.3" is shown whole rather than from where reading failed. It does not return, as
        // syntax() throws.
        const auto refuse = [&] {
            std::size_t end = m_pos;
            while (end < m_text.size() && end - start < 24 &&
                   (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '.' ||
                    m_text[end] == '+' || m_text[end] == '-'))
                ++end;
            // Points the error at the first character; a number never spans lines, so m_line is
            // already right.
            m_column = column;
            syntax(printable(m_text.substr(start, end - start)) + " is not a number");
        };
        if (peek() == '-')
            step();
        // A leading zero stands alone, so in "01" the 1 is left over and refused by the last check
        // in this method.
        if (peek() == '0') {
            step();
        } else if (isDigit(peek())) {
            while (isDigit(peek()))
                step();
        } else {
            refuse();
        }
        if (peek() == '.') {
            step();
            if (!isDigit(peek()))
                refuse();
            while (isDigit(peek()))
                step();
        }
        if (peek() == 'e' || peek() == 'E') {
            step();
            if (peek() == '+' || peek() == '-')
                step();
            if (!isDigit(peek()))
                refuse();
            while (isDigit(peek()))
                step();
        }
        // Without this, "12ab" would be read as 12 and the error would speak of a missing comma
        // instead of a bad number.
        if (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == '+' ||
            peek() == '-')
            refuse();
        return std::string(m_text.substr(start, m_pos - start));
    }

    // A view only: the caller's text must outlive the parser. Strings in the resulting tree are
    // copies and do not depend on it.
    std::string_view m_text;
    Limits m_limits;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    std::size_t m_values = 0;
    // The way from the root to the value being read, pushed and popped around each nested value().
    // A throw leaves it as it is, which does no harm since the parser is then discarded.
    std::vector<Segment> m_path;
};

} // namespace

// A linear search in written order. A value that is not an object has no members and gives null;
// the pointer is good only while this Value and its members stay unchanged.
const Member* Value::member(std::string_view key) const
{
    for (const Member& m : members)
        if (m.key == key)
            return &m;
    return nullptr;
}

// Exactly one side of the result counts: root on success, error when root is empty. Only Stop is
// caught, so running out of memory still reaches the caller as an exception.
Document parse(std::string_view text, const Limits& limits)
{
    try {
        Parser parser(text, limits);
        return {parser.document(), {}};
    } catch (const Stop& stop) {
        return {std::nullopt, stop.error};
    }
}

// Works on decimal digits and an exponent, never on a double, so large values stay exact. "1.50e1"
// gives digits 150 and exponent -2 + 1 = -1; dropping the trailing zero leaves 15 and exponent 0,
// hence 15.
std::optional<Whole> wholeNumber(std::string_view written)
{
    bool negative = false;
    if (!written.empty() && written.front() == '-') {
        negative = true;
        written.remove_prefix(1);
    }
    // The significant digits and the power of ten they are scaled by.
    std::string digits;
    std::int64_t exponent = 0;
    std::size_t i = 0;
    for (; i < written.size() && isDigit(written[i]); ++i)
        digits += written[i];
    if (i < written.size() && written[i] == '.')
        for (++i; i < written.size() && isDigit(written[i]); ++i) {
            digits += written[i];
            --exponent;
        }
    if (i < written.size() && (written[i] == 'e' || written[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < written.size() && (written[i] == '+' || written[i] == '-'))
            down = written[i++] == '-';
        std::int64_t power = 0;
        // The cap keeps a very long exponent from overflowing power; at that size the answer no
        // longer depends on its exact value.
        for (; i < written.size() && isDigit(written[i]); ++i)
            power = std::min<std::int64_t>(power * 10 + (written[i] - '0'), 1'000'000'000);
        exponent += down ? -power : power;
    }
    if (digits.empty() || i != written.size())
        return std::nullopt;
    // Zero is settled before the exponent is looked at, so "0e-5", "-0" and "0.00" are all 0.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Whole{};
    digits.erase(0, first);
    // Moving trailing zeros into the exponent makes its sign decisive: "2.0" becomes 2 with
    // exponent 0, while "1.5" keeps -1 and is a fraction. The loop ends because a nonzero digit is
    // known to remain.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0)
        return std::nullopt;
    const Whole beyond{negative ? std::numeric_limits<std::int64_t>::min()
                                : std::numeric_limits<std::int64_t>::max(),
                       true};
    // The sum is the number of decimal digits in the value, and the int64 limits have 19. Past
    // this test the value is below 10^19, which fits in uint64, and the scaling loop runs 18 times
    // at most.
    if (static_cast<std::int64_t>(digits.size()) + exponent > 19)
        return beyond;
    std::uint64_t magnitude = 0;
    for (const char d : digits)
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(d - '0');
    for (std::int64_t e = 0; e < exponent; ++e) {
        if (magnitude > std::numeric_limits<std::uint64_t>::max() / 10)
            return beyond;
        magnitude *= 10;
    }
    // 2^63 is in range only with a minus sign. It has no positive int64 to negate, so that case
    // returns the minimum directly.
    const std::uint64_t top = std::uint64_t{1} << 63;
    if (negative)
        return magnitude > top ? beyond
                               : Whole{magnitude == top ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude),
                                       false};
    return magnitude >= top ? beyond : Whole{static_cast<std::int64_t>(magnitude), false};
}

std::optional<std::uint64_t> hexNumber(std::string_view text)
{
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::uint64_t value = 0;
    bool overflow = false;
    for (const char c : text.substr(2)) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        // The next shift would push set bits out of the top. Counting bits rather than digits lets
        // leading zeros through, and the loop goes on so that a bad digit later still gives
        // nullopt.
        if (value >> 60 != 0)
            overflow = true;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return overflow ? std::numeric_limits<std::uint64_t>::max() : value;
}

std::string printable(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        static constexpr std::string_view kFrom = "\"\\\b\f\n\r\t";
        static constexpr std::string_view kTo = "\"\\bfnrt";
        if (const std::size_t k = kFrom.find(static_cast<char>(c)); k != std::string_view::npos) {
            out += '\\';
            out += kTo[k];
            continue;
        }
        char code[8];
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const std::size_t length = utf8Length(text, i);
        // A byte that begins no valid sequence is shown by its value, and the loop resumes at the
        // very next byte, so one bad byte does not swallow the text after it.
        if (length == 0) {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
            continue;
        }
        // C1 controls and the line and paragraph separators end or bend a terminal's line.
        const std::string_view sequence = text.substr(i, length);
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        const bool separator = sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9";
        if (c1 || separator) {
            const std::uint32_t code32 = c1 ? static_cast<unsigned char>(text[i + 1])
                                            : (sequence[2] == '\xA8' ? 0x2028 : 0x2029);
            std::snprintf(code, sizeof code, "\\u%04x", code32);
            out += code;
        } else {
            out.append(sequence);
        }
        // The loop's own ++i passes the last byte of the sequence.
        i += length - 1;
    }
    return out;
}

std::string joinPath(const std::string& path, std::string_view key)
{
    // An empty key shown as written, so that a message names something.
    const std::string shown = key.empty() ? std::string("\"\"") : printable(key);
    // path is taken as already printable; escaping it again would double its backslashes.
    return path.empty() ? shown : path + '.' + shown;
}

std::string indexPath(const std::string& path, std::size_t index)
{
    return path + '[' + std::to_string(index) + ']';
}

std::string refusalLine(const FileText& file, const std::string& path, const std::string& what)
{
    // A file name may hold line breaks or control characters, and the refusal has to stay on one
    // line.
    const std::string name = printable(path);
    switch (file.problem) {
    case FileText::Problem::NotRegular:
        return name + ": is not a regular file";
    case FileText::Problem::TooLarge:
        return name + ": is larger than " + what + " can be (1 MiB)";
    // None shares the wording of CannotRead only to complete the switch; file.reason is filled for
    // CannotRead alone.
    case FileText::Problem::CannotRead:
    case FileText::Problem::None:
        break;
    }
    return name + ": cannot be read (" + file.reason + ")";
}

FileText readSmallFile(const std::string& path, std::size_t maxBytes)
{
    FileText file;
    // Takes the error number as an argument because errno may have changed by the time it runs.
    // Clearing the text drops the buffer of a read that failed midway.
    const auto cannot = [&file](int error) {
        file.problem = FileText::Problem::CannotRead;
        file.reason = std::strerror(error);
        file.text.clear();
        return file;
    };
    // Without blocking: opening a FIFO would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return cannot(errno);
    struct stat about = {};
    // Asks about the open descriptor, not the path, so the answer concerns the very file that will
    // be read even if the name is given to another one meanwhile.
    if (fstat(fd, &about) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return cannot(error);
    }
    if (!S_ISREG(about.st_mode)) {
        ::close(fd);
        file.problem = FileText::Problem::NotRegular;
        return file;
    }
    // One byte past the bound tells a file that is too large, whatever its size says.
    file.text.resize(maxBytes + 1);
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so it is repeated until the end of the file or
    // a full buffer; a call interrupted by a signal is simply tried again.
    while (got < file.text.size()) {
        const ssize_t n = ::read(fd, file.text.data() + got, file.text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return cannot(error);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cuts the buffer to what arrived. A file of exactly maxBytes passes, and one byte more makes
    // it TooLarge with no text kept.
    file.text.resize(got);
    if (got > maxBytes) {
        file.text.clear();
        file.problem = FileText::Problem::TooLarge;
    }
    return file;
}

} // namespace configjson
