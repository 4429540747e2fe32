#pragma once

#include <optional>
#include <string>
#include <vector>

// A production station: one PC holding several cards, each in a slot with its own serial
// ports and fixtures, described once in a JSON file (--station-config FILE, format 1).
struct StationSlot
{
    std::string label;
    // The card: a PCI address or folder with its register map, or a board driver library;
    // none of them: the virtual board. Paths are resolved against the station file's folder.
    std::string pci;
    std::string boardMap;
    std::string boardDriver;
    // The real serial devices behind COM1 and COM2; empty: none.
    std::string com1;
    std::string com2;
    // The fixtures the slot has: somebody at it for the guided tests, a loopback plug on its
    // serial port.
    bool operatorPresent = false;
    bool loopbackPlug = false;
};

struct StationConfig
{
    std::string file;
    std::string name;
    // What a board serial of this station looks like (a regular expression the whole serial
    // matches), for --ask-serial; empty: any.
    std::string serialPattern;
    std::vector<StationSlot> stationSlots;

    // The slot of that label, or null.
    const StationSlot* slot(const std::string& label) const;
    // "A, B, C", for a message.
    std::string labels() const;
};

// What reading a station file gave: the station, or the one line that says where it cannot be
// used ("FILE:LINE: slots[1].label ...").
struct StationReading
{
    std::optional<StationConfig> station;
    std::string error;
};

// The text of a station file named fileName (for messages and to resolve relative paths).
StationReading parseStationConfig(const std::string& text, const std::string& fileName);
// The file itself: only a regular file of modest size, read without waiting.
StationReading readStationConfig(const std::string& fileName);
