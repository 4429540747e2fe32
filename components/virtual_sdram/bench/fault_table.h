#pragma once

#include "components/virtual_sdram/model/sdram_model.h"
#include "kits/programkit_core/problem.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>

// One value a fault takes: a number in a range, or a level (0 or 1).
struct SdramFaultValue
{
    enum class Kind
    {
        Number,
        Level
    };
    Kind kind = Kind::Number;
    // What the command line calls it (BIT, LINE, INDEX, LEVEL) and the bench's control.
    QString placeholder{};
    QString objectName{};
    QString accessibleName{};
    // Shown before a number on the bench ("bit ", "A").
    QString prefix{};
    int minimum = 0;
    int maximum = 0;
};

// A fault of the virtual SDRAM: its command-line name, its bench control and its place in
// SdramFaults. The bench's fault controls and --virtual-fault both come from these rows.
struct SdramFaultRow
{
    QString name;
    QString caption;
    QString objectName;
    // Up to two values, written NAME=FIRST:SECOND on the command line.
    int valueCount;
    std::array<SdramFaultValue, 2> values;
    bool (*isSet)(const SdramFaults&);
    std::array<int, 2> (*read)(const SdramFaults&);
    // Sets the fault with its values (the only one of its kind), or clears it.
    void (*write)(SdramFaults&, bool on, std::array<int, 2> values);
    // Adds one more of the kind beside those set (two stuck data lines), or says why it
    // cannot be held beside them; null where the model holds one of the kind only.
    formkit::Problem (*add)(SdramFaults&, std::array<int, 2> values);
};

std::span<const SdramFaultRow> sdramFaultTable();

// "data-bit-stuck=BIT:LEVEL": a row's name with its values' placeholders.
QString faultSwitchForm(const SdramFaultRow& row);
// Every fault's command-line form, in the table's order, for --help and usage errors.
QStringList faultSwitchForms();

// Sets the fault that NAME[=VALUE] names on faults, beside those of its kind already set
// where the model can hold them together; what is wrong when it names none, its value does
// not fit or it cannot be held beside the others, faults untouched.
formkit::Problem applyFaultSwitch(const QString& argument, SdramFaults& faults);
// Reads the values of --virtual-fault, one after another as applyFaultSwitch does.
formkit::Parsed<SdramFaults> readFaultSwitches(const QStringList& given);
