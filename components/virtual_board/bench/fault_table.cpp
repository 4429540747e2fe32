/*
 * Holds one table that describes each fault once: its control on the bench, how to read and write
 * it as an int, the switches that start a run with it and the word that records it. The functions
 * below walk that table in its order, so the help text, the reading of switches and the record
 * follow from the same entries. Switches go from text through each entry's set() into a
 * StartingFaults; words go from a BoardFaults back to text. The table is built on first use and
 * its addresses stay fixed, which callers rely on.
 */
#include "components/virtual_board/bench/fault_table.h"

#include <cmath>
#include <map>

namespace virtualboard {

namespace {

using formkit::Problem;

// For switches that are complete by their name alone. "led-stuck=" passes as well as "led-stuck",
// since both reach here with an empty value; "led-stuck=1" is refused.
Problem noValue(const QString& value)
{
    return value.isEmpty() ? Problem() : Problem(QStringLiteral("takes no value"));
}

// Sets the fault before the value is checked. That does no harm because readFaultSwitches() drops
// everything it has read once a problem comes back.
Problem setLine(StartingFaults& f, const QString& value, LineFault fault)
{
    f.faults.line = fault;
    return noValue(value);
}

// The word of a fault the board has when on, else none.
QString wordWhen(bool on, const char* word)
{
    // An empty string means there is nothing to record; faultRecordWords() skips it.
    return on ? QString::fromLatin1(word) : QString();
}

// The longest a scripted run could want to wait for it: a day.
constexpr double kLongestPullDelay = 86400.0;

} // namespace

// Each inner list is one line of the panel, and the order here is also the order of the switch
// forms and the record words. The vector must stay one static object: FaultPanel keeps pointers to
// its controls, and readFaultSwitches() tells faults apart by their addresses.
const std::vector<FaultRow>& boardFaultRows()
{
    using Kind = FaultControl::Kind;
    static const std::vector<FaultRow> rows{
        {{.kind = Kind::Check,
          .name = QStringLiteral("chkLedStuck"),
          .caption = QStringLiteral("&LED stuck"),
          .read = [](const BoardFaults& f) { return int(f.ledStuck); },
          .write = [](BoardFaults& f, int on) { f.ledStuck = on != 0; },
          .switches =
              {{.name = QStringLiteral("led-stuck"),
                .set =
                    [](StartingFaults& f, const QString& value) {
                        f.faults.ledStuck = true;
                        return noValue(value);
                    },
                .word = [](const BoardFaults& f) { return wordWhen(f.ledStuck, "led_stuck"); }}}}},
        {{.kind = Kind::Check,
          .name = QStringLiteral("chkDigitDropsBit"),
          .caption = QStringLiteral("&Display drops a bit of the"),
          .read = [](const BoardFaults& f) { return int(f.digitDropsBit); },
          .write = [](BoardFaults& f, int on) { f.digitDropsBit = on != 0; },
          .switches = {{.name = QStringLiteral("display-drops-bit"),
                        .value = QStringLiteral("DIGIT:BIT"),
                        .set = [](StartingFaults& f, const QString& value) -> Problem {
                            // "1:2" splits into "1" and "2". For a missing part, value() gives an
                            // empty string, which toInt() reports as not ok, so "1" alone is
                            // refused without reading past the list.
                            const QStringList parts = value.split(QLatin1Char(':'));
                            bool digitOk = false;
                            bool bitOk = false;
                            const int digit = parts.value(0).toInt(&digitOk);
                            const int bit = parts.value(1).toInt(&bitOk);
                            // The size test also turns away extra parts, as in "1:2:3". The bounds
                            // match the controls of this row: two choices of digit, and a spin box
                            // from 0 to 3.
                            if (parts.size() != 2 || !digitOk || !bitOk || digit < 0 || digit > 1 ||
                                bit < 0 || bit > 3)
                                return Problem(QStringLiteral("needs DIGIT:BIT, the digit 0 (left) "
                                                              "or 1 (right) and the bit 0 to 3, "
                                                              "such as 1:2"));
                            // Written once the whole value has passed. The flag, the digit and the
                            // bit have separate controls on the panel, so a switch has to fill in
                            // all three.
                            f.faults.digitDropsBit = true;
                            f.faults.dropDigit = digit;
                            f.faults.dropBit = bit;
                            return {};
                        },
                        .word =
                            [](const BoardFaults& f) {
                                // Digit 1 and bit 2 give digit_1_drops_bit_2. The digit and bit
                                // keep their numbers while the flag is off, so the flag decides
                                // whether there is a word.
                                return f.digitDropsBit ? QStringLiteral("digit_%1_drops_bit_%2")
                                                             .arg(f.dropDigit)
                                                             .arg(f.dropBit)
                                                       : QString();
                            }}}},
         {.kind = Kind::List,
          .name = QStringLiteral("cboDropDigit"),
          .accessibleName = QStringLiteral("Digit that drops a bit"),
          .choices = {QStringLiteral("left digit"), QStringLiteral("right digit")},
          .read = [](const BoardFaults& f) { return f.dropDigit; },
          .write = [](BoardFaults& f, int digit) { f.dropDigit = digit; }},
         {.kind = Kind::Number,
          .name = QStringLiteral("spnDropBit"),
          .caption = QStringLiteral("b&it"),
          .accessibleName = QStringLiteral("Bit the digit drops"),
          .choiceNames = {QStringLiteral("lblDropBit")},
          .low = 0,
          .high = 3,
          .read = [](const BoardFaults& f) { return f.dropBit; },
          .write = [](BoardFaults& f, int bit) { f.dropBit = bit; }}},
        {{.kind = Kind::Check,
          .name = QStringLiteral("chkSegmentDark"),
          .caption = QStringLiteral("A display se&gment never lights"),
          .read = [](const BoardFaults& f) { return int(f.segmentDark); },
          .write = [](BoardFaults& f, int on) { f.segmentDark = on != 0; },
          .switches = {{.name = QStringLiteral("segment-dark"),
                        .value = QStringLiteral("DIGIT:SEGMENT"),
                        .set = [](StartingFaults& f, const QString& value) -> Problem {
                            // The letter's size is tested before letter[0] is read, since an empty
                            // string has no first character. Capitals fall below 'a' and are
                            // refused.
                            const QStringList parts = value.split(QLatin1Char(':'));
                            bool digitOk = false;
                            const int digit = parts.value(0).toInt(&digitOk);
                            const QString letter = parts.value(1);
                            if (parts.size() != 2 || !digitOk || digit < 0 || digit > 1 ||
                                letter.size() != 1 || letter[0] < QLatin1Char('a') ||
                                letter[0] > QLatin1Char('g'))
                                return Problem(QStringLiteral("needs DIGIT:SEGMENT, the digit 0 "
                                                              "(left) or 1 (right) and the segment "
                                                              "a to g, such as 1:g"));
                            f.faults.segmentDark = true;
                            f.faults.darkDigit = digit;
                            // 'a' becomes 0 and 'g' becomes 6, the same numbering as the bits of
                            // segmentsFor(). "1:g" therefore stores digit 1 and segment 6.
                            f.faults.darkSegment = letter[0].unicode() - 'a';
                            return {};
                        },
                        .word =
                            [](const BoardFaults& f) {
                                // Turns the number back into its letter: segment 6 on digit 1
                                // reads digit_1_segment_g_dark.
                                return f.segmentDark
                                           ? QStringLiteral("digit_%1_segment_%2_dark")
                                                 .arg(f.darkDigit)
                                                 .arg(QChar(char16_t(u'a' + f.darkSegment)))
                                           : QString();
                            }}}}},
        {{.kind = Kind::Options,
          .name = QStringLiteral("frmLine"),
          .caption = QStringLiteral("On each echoed message the line"),
          .choices = {QStringLiteral("does &nothing"), QStringLiteral("l&oses a byte"),
                      QStringLiteral("al&ters a byte"), QStringLiteral("&adds a byte")},
          .choiceNames = {QStringLiteral("radLineOk"), QStringLiteral("radLineLoses"),
                          QStringLiteral("radLineAlters"), QStringLiteral("radLineAdds")},
          .read = [](const BoardFaults& f) { return int(f.line); },
          .write = [](BoardFaults& f, int fault) { f.line = LineFault(fault); },
          .switches =
              {{.name = QStringLiteral("line-loses"),
                .set = [](StartingFaults& f,
                          const QString& value) { return setLine(f, value, LineFault::LoseByte); },
                .word =
                    [](const BoardFaults& f) {
                        // The line holds a single LineFault, so at most one of this control's
                        // three switches yields a word. The panel casts between that value and the
                        // button's index, so the choices must stand in the order of the enum's
                        // values.
                        return wordWhen(f.line == LineFault::LoseByte, "line_loses_byte");
                    }},
               {.name = QStringLiteral("line-alters"),
                .set = [](StartingFaults& f,
                          const QString& value) { return setLine(f, value, LineFault::AlterByte); },
                .word =
                    [](const BoardFaults& f) {
                        return wordWhen(f.line == LineFault::AlterByte, "line_alters_byte");
                    }},
               {.name = QStringLiteral("line-adds"),
                .set = [](StartingFaults& f,
                          const QString& value) { return setLine(f, value, LineFault::AddByte); },
                .word =
                    [](const BoardFaults& f) {
                        return wordWhen(f.line == LineFault::AddByte, "line_adds_byte");
                    }}}}},
        {{.kind = Kind::Check,
          .name = QStringLiteral("chkLoopbackNeverStarts"),
          .caption = QStringLiteral("Loopback ne&ver starts"),
          .read = [](const BoardFaults& f) { return int(f.loopbackNeverStarts); },
          .write = [](BoardFaults& f, int on) { f.loopbackNeverStarts = on != 0; },
          .switches = {{.name = QStringLiteral("loopback-never-starts"),
                        .set =
                            [](StartingFaults& f, const QString& value) {
                                f.faults.loopbackNeverStarts = true;
                                return noValue(value);
                            },
                        .word =
                            [](const BoardFaults& f) {
                                return wordWhen(f.loopbackNeverStarts, "loopback_never_starts");
                            }}}}},
        {{.kind = Kind::Check,
          .name = QStringLiteral("chkBoardPulled"),
          .caption = QStringLiteral("&Pull the board from its slot"),
          .read = [](const BoardFaults& f) { return int(f.pulled); },
          .write = [](BoardFaults& f, int on) { f.pulled = on != 0; },
          .switches =
              {{.name = QStringLiteral("pull-board-after"),
                .value = QStringLiteral("SECONDS"),
                .set = [](StartingFaults& f, const QString& value) -> Problem {
                    bool ok = false;
                    const double seconds = value.toDouble(&ok);
                    // NaN compares false with both bounds and would slip through them, hence the
                    // separate test for a finite number. Both ends are allowed: 0 and 86400 pass.
                    if (!ok || !std::isfinite(seconds) || seconds < 0 ||
                        seconds > kLongestPullDelay)
                        return Problem(QStringLiteral("needs SECONDS, a number from 0 (out "
                                                      "of its slot from the start) to "
                                                      "86400"));
                    // Stores the delay alone and leaves faults.pulled as it is, so the switch by
                    // itself puts no board_pulled in the record; the word appears once pulled is
                    // set.
                    f.pullAfterSeconds = seconds;
                    return {};
                },
                // Pulled later, by hand or on time, the record says so alike.
                .word = [](const BoardFaults& f) { return wordWhen(f.pulled, "board_pulled"); }}}}},
    };
    return rows;
}

// Gives each switch as a person would type it: "led-stuck" where it takes no value,
// "display-drops-bit=DIGIT:BIT" where it does.
QStringList faultSwitchForms()
{
    QStringList forms;
    for (const FaultRow& row : boardFaultRows()) {
        for (const FaultControl& control : row) {
            for (const FaultSwitch& fault : control.switches)
                forms << (fault.value.isEmpty() ? fault.name : fault.name + u'=' + fault.value);
        }
    }
    return forms;
}

// Takes items such as "led-stuck" or "segment-dark=1:g" and adds them up in one StartingFaults.
// The first bad item ends the reading with a Problem, and nothing read before it is returned. An
// empty list gives the default StartingFaults.
formkit::Parsed<StartingFaults> readFaultSwitches(const QStringList& given)
{
    // Every message below ends with this list, so a mistyped switch shows the accepted forms at
    // once.
    const QString names =
        QStringLiteral("the faults are %1").arg(faultSwitchForms().join(QStringLiteral(", ")));
    StartingFaults read;
    // Each control holds one fault: a second name for it would take the first one back.
    std::map<const FaultControl*, QString> namedFor;
    for (const QString& item : given) {
        // Split at the first '=', so any later one stays in the value for the switch itself to
        // judge.
        const qsizetype equals = item.indexOf(u'=');
        const QString name = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        const FaultControl* owner = nullptr;
        const FaultSwitch* found = nullptr;
        // Searches all the rows without stopping early, which relies on switch names being unique
        // in the table; with a repeated name the last entry would win.
        for (const FaultRow& row : boardFaultRows()) {
            for (const FaultControl& control : row) {
                for (const FaultSwitch& fault : control.switches) {
                    if (fault.name == name) {
                        owner = &control;
                        found = &fault;
                    }
                }
            }
        }
        if (!found)
            return Problem(
                QStringLiteral("--virtual-fault: unknown fault '%1'; %2").arg(name, names));
        // The value is judged before the repeat, so a second name with a bad value is reported for
        // its value. It has then already written over the first one, but both error paths discard
        // the result.
        if (const Problem problem = found->set(read, value); problem.found())
            return Problem(
                QStringLiteral("--virtual-fault %1 %2; %3").arg(name, problem.text(), names));
        // "line-loses" and then "line-adds" stop here, as both belong to the line's control; so
        // does the same name given twice. "led-stuck" with "line-adds" passes, since their
        // controls differ.
        if (const auto earlier = namedFor.find(owner); earlier != namedFor.end())
            return Problem(QStringLiteral("--virtual-fault %1 and %2 are one fault of the bench: "
                                          "name it once; %3")
                               .arg(earlier->second, name, names));
        namedFor[owner] = name;
    }
    return read;
}

// Lists the faults the board has now, in table order whatever order they were set in: a stuck LED
// and an altering line give led_stuck, line_alters_byte. With no fault on, the list is empty.
QStringList faultRecordWords(const BoardFaults& faults)
{
    QStringList words;
    for (const FaultRow& row : boardFaultRows()) {
        for (const FaultControl& control : row) {
            for (const FaultSwitch& fault : control.switches) {
                if (const QString word = fault.word(faults); !word.isEmpty())
                    words << word;
            }
        }
    }
    return words;
}

} // namespace virtualboard
