#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A strict JSON reader for the programs' small configuration files (the register map, a
// station file): each value keeps the line and column where it stands, keys are compared as
// decoded, and a key given twice, a raw control character, a number JSON does not know, too
// deep a nesting or too large a text is refused. Plain C++, so that any layer may read one.
namespace configjson {

// What a text may take. The defaults hold any hand-written configuration with room to spare
// and bound what a hostile one costs: some 10 MiB of memory at most, and no recursion deeper
// than maxDepth.
struct Limits
{
    std::size_t maxBytes = std::size_t{1} << 20;
    int maxDepth = 32;
    std::size_t maxValues = std::size_t{1} << 16;
};

struct Member;

struct Value
{
    enum class Kind : std::uint8_t
    {
        Null,
        Boolean,
        Number,
        String,
        Array,
        Object
    };
    Kind kind = Kind::Null;
    bool boolean = false;
    // Where the value begins, from 1; a column counts characters, not bytes.
    int line = 0;
    int column = 0;
    // A string's text decoded (UTF-8); a number as it is written.
    std::string text;
    std::vector<Value> items;
    // In the order written; no key is given twice.
    std::vector<Member> members;

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isString() const { return kind == Kind::String; }
    bool isNumber() const { return kind == Kind::Number; }
    // The member named key (decoded), or null.
    const Member* member(std::string_view key) const;
};

struct Member
{
    std::string key;
    // Where the key stands.
    int line = 0;
    int column = 0;
    Value value;
};

struct Error
{
    enum class Kind : std::uint8_t
    {
        // Not JSON at all: the message says what is wrong there.
        Syntax,
        // A key given twice in one object: path names it, firstLine is where it first stood.
        Repeated,
        // JSON, but beyond the limits: the message follows the text's name ("nests deeper
        // than 32 levels").
        Limit
    };
    Kind kind = Kind::Syntax;
    int line = 0;
    int column = 0;
    // One line, no raw control character in it.
    std::string message;
    std::string path;
    int firstLine = 0;
};

struct Document
{
    std::optional<Value> root;
    Error error;
};

// The whole text as one value. A UTF-8 byte-order mark at the start is taken and skipped;
// lines end at LF, CR LF or a lone CR.
Document parse(std::string_view text, const Limits& limits = {});

// A whole number as JSON writes it ("12", "-4", "1e3", "2.0"): the value, or the nearest
// int64 when it lies beyond that range (outOfInt64); nullopt for a fraction ("1.5", "1e-3")
// and for text that is no number.
struct Whole
{
    std::int64_t value = 0;
    bool outOfInt64 = false;
};
std::optional<Whole> wholeNumber(std::string_view written);

// A "0x..." string's value: one or more hex digits after 0x or 0X and nothing else (no sign,
// no space). More than 64 bits gives UINT64_MAX.
std::optional<std::uint64_t> hexNumber(std::string_view text);

// text as a message may show it: control characters, quotes and backslashes escaped as JSON
// writes them, so a refusal stays one line of plain characters.
std::string printable(std::string_view text);

// "led.bit", "display[1]": where a key or element stands, by the keys and indexes above it
// (each key printable, an empty one as "").
std::string joinPath(const std::string& path, std::string_view key);
std::string indexPath(const std::string& path, std::size_t index);

// A small file read whole, without waiting on it: only a regular file is taken (a FIFO, a
// device or a folder is not), and no more than maxBytes of it.
struct FileText
{
    enum class Problem : std::uint8_t
    {
        None,
        NotRegular,
        TooLarge,
        // reason says why (the system's words).
        CannotRead
    };
    std::string text;
    Problem problem = Problem::None;
    std::string reason;
};
FileText readSmallFile(const std::string& path, std::size_t maxBytes);
// The one line that refuses a file readSmallFile could not take (its problem is not None),
// named as what it should have been: "board.json: is larger than a register map can be
// (1 MiB)". The bound in the words is the 1 MiB of Limits.
std::string refusalLine(const FileText& file, const std::string& path, const std::string& what);

} // namespace configjson
