/*
 * Describes each SDRAM fault once, as a table row holding its texts, its value ranges and the
 * functions that test, read and write it in SdramFaults. The fault panel builds its controls from
 * these rows, and the switch parser uses the same rows for names, ranges and error texts, so a new
 * row serves both. For a switch, applyFaultSwitch() finds the row, valueProblem() parses and
 * checks the values, and the row's write or add stores them. readFaultSwitches() repeats this over
 * a list and stops at the first problem.
 */
#include "components/virtual_sdram/bench/fault_table.h"

#include <bit>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using formkit::Problem;
using Kind = SdramFaultValue::Kind;

// A word is 4 bytes, so 4 MiB gives the indexes 0 to 1048575.
constexpr int kLastIndex = static_cast<int>(SdramModel::barBytes(1) / 4) - 1;
// The address lines of BAR 1's 4 MiB: A2 for the lowest a word has, A21 for the highest.
constexpr int kFirstLine = 2;
// 4 MiB is 2 to the power 22 bytes, which takes the lines A0 to A21; A0 and A1 only pick a byte
// within a word.
constexpr int kLastLine = 21;

// The range 0 to 31 covers a 32-bit word and also keeps the shift in addStuck() within its mask.
SdramFaultValue bitValue(const char* objectName, const char* accessibleName)
{
    return {Kind::Number, "BIT", objectName, accessibleName, "bit ", 0, 31};
}
// Lines are numbered as address bits, not as bits of the word index, so A2 is bit 2 (0x4) in the
// stuck-line masks.
SdramFaultValue lineValue(const char* objectName, const char* accessibleName)
{
    return {Kind::Number, "LINE", objectName, accessibleName, "A", kFirstLine, kLastLine};
}
// Shown as a list in the panel, but given as the number 0 or 1 in a switch.
SdramFaultValue levelValue(const char* objectName, const char* accessibleName)
{
    return {Kind::Level, "LEVEL", objectName, accessibleName, "", 0, 1};
}

// No pair reads as {0, 0}; rows for which 0 or two equal numbers would not do give their own
// fallback.
std::array<int, 2> pairOf(const std::optional<std::pair<int, int>>& pair)
{
    return pair ? std::array<int, 2>{pair->first, pair->second} : std::array<int, 2>{};
}

// The lowest bit stuck and its level, as the bench shows one; first when none is.
std::array<int, 2> lowestStuck(std::uint32_t low, std::uint32_t high, int first)
{
    const std::uint32_t both = low | high;
    // An empty mask has to leave here: countr_zero would give 32, and a shift by 32 is undefined.
    if (both == 0)
        return {first, 0};
    // With low 0x20 and high 0x08 the union is 0x28, so the lowest stuck bit is 3, and as it is
    // set in high the result is {3, 1}.
    const int bit = std::countr_zero(both);
    return {bit, (high >> bit) & 1u ? 1 : 0};
}

// Sticks bit v[0] at level v[1]; the reason when it is already stuck at the other level.
Problem addStuck(std::uint32_t& low, std::uint32_t& high, std::array<int, 2> v, const char* what)
{
    // v[0] must be 0 to 31 for this shift; the ranges of bitValue() and lineValue() see to that.
    // The reference makes the change land in the caller's mask, while the other mask is only
    // looked at. With low at 0x8, asking for {3, 1} finds the bit in low and is refused with both
    // masks unchanged.
    const std::uint32_t bit = 1u << v[0];
    std::uint32_t& at = v[1] == 1 ? high : low;
    const std::uint32_t other = v[1] == 1 ? low : high;
    if (other & bit)
        return Problem(QStringLiteral("%1%2 cannot be stuck at both 0 and 1")
                           .arg(QLatin1String(what))
                           .arg(v[0]));
    // Sticking the same bit at the same level again changes nothing and is no problem.
    at |= bit;
    return {};
}

// The rows, made on first use: their texts are QStrings.
const std::vector<SdramFaultRow>& rows()
{
    // The order of the rows is the order in the panel and in the list of switches. The last member
    // of a row is its add function: null means the fault can be held once, so naming it again is
    // an error. The panel keeps pointers to these rows, so the table must not change once made.
    static const std::vector<SdramFaultRow> table{
        {"bar0-refused",
         "&BAR 0 refused",
         "chkBar0Refused",
         0,
         {},
         [](const SdramFaults& f) { return f.bar0Refused; },
         [](const SdramFaults&) { return std::array<int, 2>{}; },
         [](SdramFaults& f, bool on, std::array<int, 2>) { f.bar0Refused = on; },
         nullptr},
        {"offsets-refused",
         "&Offsets refused",
         "chkOffsetsRefused",
         0,
         {},
         [](const SdramFaults& f) { return f.offsetsRefused; },
         [](const SdramFaults&) { return std::array<int, 2>{}; },
         [](SdramFaults& f, bool on, std::array<int, 2>) { f.offsetsRefused = on; },
         nullptr},
        {"getvalue-fails-at",
         "&GetValue fails at index",
         "chkGetValueFails",
         1,
         {SdramFaultValue{Kind::Number, "INDEX", "spnFailIndex", "Index at which GetValue fails",
                          "", 0, kLastIndex}},
         [](const SdramFaults& f) { return f.getValueFailsAt.has_value(); },
         [](const SdramFaults& f) {
             return std::array<int, 2>{f.getValueFailsAt.value_or(0), 0};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             // Index 0 is a valid place to fail, so an off fault is an empty optional rather than
             // a special number.
             f.getValueFailsAt = on ? std::optional<std::int32_t>(v[0]) : std::nullopt;
         },
         nullptr},
        {"data-bit-stuck",
         "Data bit &stuck",
         "chkStuckBit",
         2,
         {bitValue("spnStuckBit", "Stuck data bit"),
          levelValue("cboStuckLevel", "Level the data bit is stuck at")},
         [](const SdramFaults& f) { return (f.bitsStuckLow | f.bitsStuckHigh) != 0; },
         [](const SdramFaults& f) { return lowestStuck(f.bitsStuckLow, f.bitsStuckHigh, 0); },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             // write replaces whatever was stuck, so at most one data bit is stuck afterwards;
             // with on false none is.
             f.bitsStuckLow = 0;
             f.bitsStuckHigh = 0;
             // Both masks were cleared just above: nothing there to clash with.
             if (on)
                 static_cast<void>(addStuck(f.bitsStuckLow, f.bitsStuckHigh, v, "D"));
         },
         [](SdramFaults& f, std::array<int, 2> v) {
             // add keeps the bits already stuck: data-bit-stuck=3:1 followed by data-bit-stuck=5:0
             // leaves 0x8 in the high mask and 0x20 in the low one.
             return addStuck(f.bitsStuckLow, f.bitsStuckHigh, v, "data line D");
         }},
        {"data-bits-shorted",
         "Data bits s&horted",
         "chkShortedBits",
         2,
         {bitValue("spnShortedBitA", "First shorted data bit"),
          bitValue("spnShortedBitB", "Second shorted data bit")},
         [](const SdramFaults& f) { return f.shortedBits.has_value(); },
         [](const SdramFaults& f) { return pairOf(f.shortedBits); },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             f.shortedBits = on ? std::optional<std::pair<int, int>>({v[0], v[1]}) : std::nullopt;
         },
         nullptr},
        {"address-line-stuck",
         "&Address line stuck",
         "chkStuckLine",
         2,
         {lineValue("spnStuckLine", "Stuck address line"),
          levelValue("cboLineLevel", "Level the address line is stuck at")},
         [](const SdramFaults& f) { return (f.linesStuckLow | f.linesStuckHigh) != 0; },
         [](const SdramFaults& f) {
             return lowestStuck(f.linesStuckLow, f.linesStuckHigh, kFirstLine);
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             // As for the data bits, write starts from empty masks and add builds on what is
             // there.
             f.linesStuckLow = 0;
             f.linesStuckHigh = 0;
             // Both masks were cleared just above: nothing there to clash with.
             if (on)
                 static_cast<void>(addStuck(f.linesStuckLow, f.linesStuckHigh, v, "A"));
         },
         [](SdramFaults& f, std::array<int, 2> v) {
             return addStuck(f.linesStuckLow, f.linesStuckHigh, v, "address line A");
         }},
        {"address-lines-shorted",
         "Address lines sho&rted",
         "chkShortedLines",
         2,
         {lineValue("spnShortedLineA", "First shorted address line"),
          lineValue("spnShortedLineB", "Second shorted address line")},
         [](const SdramFaults& f) { return f.shortedLines.has_value(); },
         [](const SdramFaults& f) {
             // The pair {0, 0} from pairOf() would lie below the lowest line allowed, A2.
             return f.shortedLines ? pairOf(f.shortedLines)
                                   : std::array<int, 2>{kFirstLine, kFirstLine};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             f.shortedLines = on ? std::optional<std::pair<int, int>>({v[0], v[1]}) : std::nullopt;
         },
         nullptr},
        {"byte-lane-ignores-narrow-writes",
         "B&yte lane ignores narrow writes",
         "chkLaneIgnoresNarrow",
         1,
         {SdramFaultValue{Kind::Number, "LANE", "spnIgnoringLane",
                          "Byte lane that ignores 8- and 16-bit writes", "lane ", 0, 3}},
         [](const SdramFaults& f) { return f.laneIgnoresNarrowWrites.has_value(); },
         [](const SdramFaults& f) {
             // Lanes 0 to 3 are the four bytes of a 32-bit word.
             return std::array<int, 2>{f.laneIgnoresNarrowWrites.value_or(0), 0};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             f.laneIgnoresNarrowWrites = on ? std::optional<int>(v[0]) : std::nullopt;
         },
         nullptr},
        {"cells-fade-after",
         "Cells &fade after seconds",
         "chkCellsFade",
         1,
         {SdramFaultValue{Kind::Number, "SECONDS", "spnFadeSeconds",
                          "Seconds after which the weak cells lose a bit", "", 0, 86400}},
         [](const SdramFaults& f) { return f.cellsFadeAfter.has_value(); },
         [](const SdramFaults& f) {
             return std::array<int, 2>{f.cellsFadeAfter.value_or(10), 0};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             // Zero seconds is within the range, so only the empty optional means that the fault
             // is off.
             f.cellsFadeAfter = on ? std::optional<int>(v[0]) : std::nullopt;
         },
         nullptr},
        {"coupled-cells",
         "&Coupled cells",
         "chkCoupledCells",
         2,
         {SdramFaultValue{Kind::Number, "WORD", "spnAggressorWord",
                          "Word whose every write flips the other", "word ", 0, kLastIndex},
          SdramFaultValue{Kind::Number, "WORD", "spnVictimWord", "Word that the write flips",
                          "word ", 0, kLastIndex}},
         [](const SdramFaults& f) { return f.coupledCells.has_value(); },
         [](const SdramFaults& f) {
             // The fallback names two different words, as valueProblem() asks of a switch.
             return f.coupledCells ? pairOf(f.coupledCells) : std::array<int, 2>{0, 1};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             // The order counts: the first word is the one written, the second the one that flips.
             f.coupledCells = on ? std::optional<std::pair<int, int>>({v[0], v[1]}) : std::nullopt;
         },
         nullptr},
        {"reads-flicker",
         "Reads f&licker, one in",
         "chkReadsFlicker",
         1,
         {SdramFaultValue{Kind::Number, "RATE", "spnFlickerRate",
                          "One word read in this many comes back with a bit flipped", "", 1,
                          1000000000}},
         [](const SdramFaults& f) { return f.readsFlicker.has_value(); },
         [](const SdramFaults& f) {
             // The range starts at 1, so 0 could not stand in as the fallback here.
             return std::array<int, 2>{f.readsFlicker.value_or(100000), 0};
         },
         [](SdramFaults& f, bool on, std::array<int, 2> v) {
             f.readsFlicker = on ? std::optional<int>(v[0]) : std::nullopt;
         },
         nullptr},
    };
    return table;
}

// Accepts a whole decimal number and nothing else. from_chars skips no spaces and takes no plus
// sign, the check on end refuses "12x", and a number too big for int comes back as an error. A
// minus sign is read, so "-1" gets through here and is left to the caller's range check.
std::optional<int> parseNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

// The span points into the static table, so callers may keep it and pointers to its rows.
std::span<const SdramFaultRow> sdramFaultTable()
{
    return rows();
}

// Joins the name and placeholders the way a switch is typed: "data-bit-stuck=BIT:LEVEL", or the
// bare name for a fault without values.
QString faultSwitchForm(const SdramFaultRow& row)
{
    QString form = row.name;
    for (int i = 0; i < row.valueCount; ++i)
        form += (i == 0 ? u'=' : u':') + row.values[static_cast<std::size_t>(i)].placeholder;
    return form;
}

QStringList faultSwitchForms()
{
    QStringList forms;
    for (const SdramFaultRow& row : rows())
        forms << faultSwitchForm(row);
    return forms;
}

namespace {

QString formList()
{
    return faultSwitchForms().join(QStringLiteral(", "));
}

// What is wrong with the value given to a row's fault (" takes 2 values"), if anything.
Problem valueProblem(const SdramFaultRow& row, bool hasValue, std::string_view text,
                     std::array<int, 2>* values)
{
    // hasValue tells "bar0-refused" from "bar0-refused=": the second is refused even though
    // nothing follows the sign. The texts returned here start with a space or a comma because
    // applyFaultSwitch() puts them straight after the switch form.
    if (row.valueCount == 0)
        return hasValue ? Problem(QStringLiteral(" takes no value")) : Problem();
    std::string_view rest = text;
    for (int i = 0; i < row.valueCount; ++i) {
        const SdramFaultValue& v = row.values[static_cast<std::size_t>(i)];
        // Only a value with another after it looks for a colon; the last takes all that is left.
        // "3:1" gives 3, then 1. "3" finds no colon and is told that the fault takes 2 values.
        // "3:1:0" leaves "1:0" for the level, which is not a number and so fails the range
        // message.
        const std::size_t colon = i + 1 < row.valueCount ? rest.find(':') : rest.size();
        if (colon == std::string_view::npos)
            return Problem(QStringLiteral(" takes %1 values").arg(row.valueCount));
        // A fault that needs a value but was named without one arrives here with empty text, gives
        // no number and is answered with the range.
        const std::optional<int> number = parseNumber(rest.substr(0, colon));
        if (!number || *number < v.minimum || *number > v.maximum)
            return Problem(QStringLiteral(", %1 from %2 to %3")
                               .arg(v.placeholder)
                               .arg(v.minimum)
                               .arg(v.maximum));
        (*values)[static_cast<std::size_t>(i)] = *number;
        rest = colon < rest.size() ? rest.substr(colon + 1) : std::string_view();
    }
    // Two numbers name two bits, lines or words, which must differ. A number with a level is
    // exempt: bit 1 at level 1 is valid.
    if (row.valueCount == 2 && row.values[0].kind == Kind::Number &&
        row.values[1].kind == Kind::Number && (*values)[0] == (*values)[1])
        return Problem(QStringLiteral(", two different %1s").arg(row.values[0].placeholder));
    return {};
}

} // namespace

// Adds one switch to faults, or returns the problem and leaves faults as it was. The name must
// match a row exactly, case included.
Problem applyFaultSwitch(const QString& argument, SdramFaults& faults)
{
    const qsizetype equals = argument.indexOf(u'=');
    const QString name = equals < 0 ? argument : argument.left(equals);
    // Held in a local string because valueProblem() cuts views out of it. Only the first equals
    // sign splits the argument; a later one stays in the value and fails as a number.
    const std::string text = equals < 0 ? std::string() : argument.mid(equals + 1).toStdString();
    for (const SdramFaultRow& row : rows()) {
        if (name != row.name)
            continue;
        std::array<int, 2> values{};
        if (const Problem problem = valueProblem(row, equals >= 0, text, &values); problem.found())
            return Problem(QStringLiteral("bad fault value '%1': %2%3; the faults are: %4")
                               .arg(argument, faultSwitchForm(row), problem.text(), formList()));
        // The first naming of a fault goes through write, which may replace freely as nothing is
        // set yet. Only a repeat needs add.
        if (!row.isSet(faults)) {
            row.write(faults, true, values);
            return {};
        }
        if (!row.add)
            return Problem(QStringLiteral("fault \"%1\" given twice: the virtual SDRAM holds one "
                                          "of it; name it once")
                               .arg(name));
        // add works on a copy, so a refusal cannot leave faults half changed.
        SdramFaults added = faults;
        if (const Problem problem = row.add(added, values); problem.found())
            return Problem(QStringLiteral("fault \"%1\": %2").arg(argument, problem.text()));
        faults = added;
        return {};
    }
    return Problem(QStringLiteral("unknown fault '%1'; the faults are: %2").arg(name, formList()));
}

// Starts from default faults, so an empty list returns those. Switches build on one another in the
// order given, and a problem returns at once without the faults read so far.
formkit::Parsed<SdramFaults> readFaultSwitches(const QStringList& given)
{
    SdramFaults read;
    for (const QString& argument : given) {
        if (const Problem problem = applyFaultSwitch(argument, read); problem.found())
            return problem;
    }
    return read;
}
