#pragma once

#include "components/virtual_sdram/model/sdram_model.h"

#include <array>
#include <optional>
#include <span>
#include <string>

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
    const char* placeholder = "";
    const char* objectName = "";
    const char* accessibleName = "";
    // Shown before a number on the bench ("bit ", "A").
    const char* prefix = "";
    int minimum = 0;
    int maximum = 0;
};

// A fault of the virtual SDRAM: its command-line name, its bench control and its place in
// SdramFaults. The bench's fault controls and --virtual-fault both come from these rows.
struct SdramFaultRow
{
    const char* name;
    const char* caption;
    const char* objectName;
    // Up to two values, written NAME=FIRST:SECOND on the command line.
    int valueCount;
    std::array<SdramFaultValue, 2> values;
    bool (*isSet)(const SdramFaults&);
    std::array<int, 2> (*read)(const SdramFaults&);
    // Sets the fault with its values (the only one of its kind), or clears it.
    void (*write)(SdramFaults&, bool on, std::array<int, 2> values);
    // Adds one more of the kind beside those set (two stuck data lines), or says why it
    // cannot be held beside them; null where the model holds one of the kind only.
    std::optional<std::string> (*add)(SdramFaults&, std::array<int, 2> values);
};

std::span<const SdramFaultRow> sdramFaultTable();

// "data-bit-stuck=BIT:LEVEL": a row's name with its values' placeholders.
std::string faultSyntax(const SdramFaultRow& row);
// Every fault's syntax, comma-separated, for --help and usage errors.
std::string faultSyntaxList();

// Sets the fault that NAME[=VALUE] names on faults, beside those of its kind already set
// where the model can hold them together; the reason when it names none, its value does not
// fit or it cannot be held beside the others, faults untouched.
std::optional<std::string> applyFaultArgument(const std::string& argument, SdramFaults& faults);
