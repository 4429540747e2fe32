#pragma once

#include "components/virtual_board/model/board_model.h"
#include "kits/programkit_core/problem.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace virtualboard {

// The faults the board starts with, as the command line names them: the faults themselves,
// and when the board is pulled from its slot.
struct StartingFaults
{
    BoardFaults faults;
    // Seconds after the start; 0: it is out of its slot from the start, so no board is
    // found. None: it stays in.
    std::optional<double> pullAfterSeconds;
};

// A fault as the command line names it (--virtual-fault NAME or NAME=VALUE) and as the
// records name it (bench_faults).
struct FaultSwitch
{
    QString name;
    // The value's form, as --help shows it ("DIGIT:BIT"); empty: the fault takes no value.
    QString value{};
    // Sets the fault from value (empty when none was given); what is wrong with the value,
    // if anything.
    formkit::Problem (*set)(StartingFaults&, const QString& value) = nullptr;
    // The record's word for the fault while the board has it ("led_stuck",
    // "digit_1_drops_bit_2"); empty while it has not.
    QString (*word)(const BoardFaults&) = nullptr;
};

// One control of the board's fault panel and the part of BoardFaults it shows and sets, as
// a number: a check box 0 or 1, a list or a group of options the index chosen, a number box
// its value.
struct FaultControl
{
    enum class Kind
    {
        Check,
        List,
        Number,
        Options
    };
    Kind kind = Kind::Check;
    // The control's objectName; for options, the group's.
    QString name{};
    // A check box's text, the label before a number box, the title of a group of options;
    // with its mnemonic.
    QString caption{};
    // For a list or a number box: what it is to someone who cannot see it.
    QString accessibleName{};
    // A list's entries or the options' captions.
    QStringList choices{};
    // The options' objectNames; the number box label's.
    QStringList choiceNames{};
    int low = 0;
    int high = 0;
    int (*read)(const BoardFaults&) = nullptr;
    void (*write)(BoardFaults&, int) = nullptr;
    // The names the command line gives what this control sets (the first control of a row
    // names the row's whole fault); at most one of them at a time.
    std::vector<FaultSwitch> switches{};
};

// A line of the fault panel: its controls side by side.
using FaultRow = std::vector<FaultControl>;

// The board's faults as the panel shows them, top to bottom. Adding a fault to the bench is
// a BoardFaults member read where it acts, and a row here.
const std::vector<FaultRow>& boardFaultRows();

// Every fault's command-line form, in the table's order: "led-stuck",
// "display-drops-bit=DIGIT:BIT", ...
QStringList faultSwitchForms();

// Reads the values of --virtual-fault; what is wrong (an unknown name, a bad value, a fault
// named twice) lists the names.
formkit::Parsed<StartingFaults> readFaultSwitches(const QStringList& given);

// The words of the faults the board has now, in the table's order, as the records store them.
QStringList faultRecordWords(const BoardFaults& faults);

} // namespace virtualboard
