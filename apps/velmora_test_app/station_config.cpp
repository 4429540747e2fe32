/*
 * Turns the JSON text of a station file into a StationConfig, or into one line that says where the
 * file cannot be used. readStationConfig() loads the file and hands its text to
 * parseStationConfig(), which runs read(). That goes from the top level down to each slot's
 * fixtures and checks values before it keeps them. The first problem throws a Refusal out of
 * Reader, which parseStationConfig() catches and returns as its line, so no half-read station
 * reaches a caller.
 */
#include "apps/velmora_test_app/station_config.h"

#include "kits/programkit_core/config_json.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

using configjson::Member;
using configjson::Value;

// A station file that cannot be used: the message is already the whole line.
struct Refusal
{
    std::string line;
};

// The checks shared by the top level and the slots. Each one either returns or throws, so the code
// after a call can rely on what was checked.
class Reader
{
public:
    explicit Reader(std::string fileName) : m_file(std::move(fileName)) {}

    [[noreturn]] void refuse(int line, const std::string& what) const
    {
        throw Refusal{m_file + ':' + std::to_string(line) + ": " + what};
    }

    // Refuses an unknown key instead of passing over it: a misspelt "com1" would otherwise leave
    // the slot without its serial device and say nothing. The message lists the keys that are
    // allowed here.
    void onlyKeys(const Value& object, const std::string& path, const std::string& owner,
                  const std::vector<std::string>& keys) const
    {
        for (const Member& member : object.members) {
            if (std::find(keys.begin(), keys.end(), member.key) != keys.end())
                continue;
            std::string list;
            for (const std::string& k : keys)
                list += (list.empty() ? "" : ", ") + k;
            refuse(member.line, configjson::joinPath(path, member.key) +
                                    " is not a key of the station (" + owner + " takes " + list +
                                    ")");
        }
    }

    // A string of printable characters, not empty; nullopt where the key is not given.
    std::optional<std::string> text(const Value& object, const std::string& path,
                                    const std::string& key) const
    {
        const Member* member = object.member(key);
        if (!member)
            return std::nullopt;
        // The full path of the key goes into each message, with the line of the key itself and not
        // that of the object around it.
        const std::string where = configjson::joinPath(path, key);
        if (!member->value.isString())
            refuse(member->line, where + " must be a string (\"...\")");
        // The check below compares bytes as unsigned, so that UTF-8 text passes: the first byte of
        // an accented letter, 0xC3, would be -61 as a signed char and count as a control
        // character.
        const std::string& value = member->value.text;
        if (value.empty())
            refuse(member->line, where + " is empty");
        // A line end or another control character would split a line or a message.
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            refuse(member->line,
                   where + " \"" + configjson::printable(value) + "\" holds a control character");
        return value;
    }

private:
    // For messages only. Relative paths are resolved against the unchanged file name that read()
    // was given.
    std::string m_file;
};

// Plain ASCII ranges, so the locale has no say. A slash is not among them, which matters because
// runStation() makes a file name out of the label.
bool isLabelCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// A PCI address (DDDD:BB:DD.F or BB:DD.F) is kept; anything with a slash is a folder.
bool namesAFolder(const std::string& pci)
{
    // So "0000:03:00.0" stays an address and "cards/a" is a folder. A folder beside the station
    // file needs a slash too, as in "./card0"; a bare "card0" is kept as it stands.
    return pci.find('/') != std::string::npos;
}

// With the file /etc/stations/line1.json, "../maps/a.json" becomes /etc/maps/a.json. A file name
// without a folder has an empty parent, so the path then stays relative to the working directory.
// The normal form also makes "cards/a" and "./cards/a" equal, which the search for a card named
// twice relies on.
std::string besideTheFile(const std::string& fileName, const std::string& path)
{
    const std::filesystem::path given(path);
    if (given.is_absolute())
        return path;
    return (std::filesystem::path(fileName).parent_path() / given).lexically_normal().string();
}

// Throws a Refusal at the first problem, so one reading reports one problem. The station is
// returned only after the last slot has passed.
StationConfig read(const std::string& text, const std::string& fileName)
{
    // A name with a line end in it would split the message.
    Reader reader(configjson::printable(fileName));
    const configjson::Document document = configjson::parse(text);
    if (!document.root) {
        const configjson::Error& error = document.error;
        // The cases need no break because refuse() does not return. Each of them throws, so the
        // root is there for the code below.
        switch (error.kind) {
        case configjson::Error::Kind::Syntax:
            reader.refuse(error.line, "not JSON: " + error.message);
        case configjson::Error::Kind::Repeated:
            reader.refuse(error.line, error.message);
        case configjson::Error::Kind::Limit:
            reader.refuse(error.line, "the station file " + error.message);
        }
    }
    const Value& top = *document.root;
    if (!top.isObject())
        reader.refuse(top.line, "the station file must be a JSON object ({ ... })");
    reader.onlyKeys(top, "", "the station file", {"format", "station", "serial-pattern", "slots"});

    const Member* format = top.member("format");
    if (!format)
        reader.refuse(top.line, "format is missing");
    if (!format->value.isNumber())
        reader.refuse(format->line, "format must be a number");
    // A number that wholeNumber() gives nothing for, one beyond 64 bits and any value but 1 all
    // end in the same refusal, which quotes the number as the file has it.
    const std::optional<configjson::Whole> formatNumber =
        configjson::wholeNumber(format->value.text);
    if (!formatNumber || formatNumber->outOfInt64 || formatNumber->value != 1)
        reader.refuse(format->line, "format " + configjson::printable(format->value.text) +
                                        " is not known (this program reads format 1)");

    StationConfig station;
    // The name as given, not its printable form: useStationSlot() converts it when it goes into a
    // message.
    station.file = fileName;
    const std::optional<std::string> name = reader.text(top, "", "station");
    if (!name)
        reader.refuse(top.line, "station is missing (the station's name)");
    station.name = *name;
    if (const std::optional<std::string> pattern = reader.text(top, "", "serial-pattern")) {
        // Compiled here only to find a mistake while its line is still known. The station keeps
        // the pattern's text, not the compiled expression.
        const QRegularExpression compiled(QString::fromStdString(*pattern));
        if (!compiled.isValid())
            reader.refuse(top.member("serial-pattern")->line,
                          "serial-pattern \"" + configjson::printable(*pattern) +
                              "\" is not a regular expression (" +
                              compiled.errorString().toStdString() + ")");
        station.serialPattern = *pattern;
    }

    const Member* slotList = top.member("slots");
    if (!slotList)
        reader.refuse(top.line, "slots is missing");
    // An empty list is refused as well: runStation() would have nothing to start and would end 0
    // without a single test.
    if (!slotList->value.isArray() || slotList->value.items.empty())
        reader.refuse(slotList->line, "slots must be a list of one slot or more ([ { ... } ])");

    // Where each label, card and serial device was first given, so that a second is refused.
    std::map<std::string, std::string> labels;
    // Filled for PCI cards only, since a driver library may be named by several slots.
    std::map<std::string, std::string> cards;
    // One map for both ports of all slots, with "slots[0].com1" or the like as the value. The same
    // device as com1 and com2 of one slot is therefore refused too.
    std::map<std::string, std::string> devices;
    for (std::size_t i = 0; i < slotList->value.items.size(); ++i) {
        const Value& item = slotList->value.items[i];
        const std::string path = configjson::indexPath("slots", i);
        if (!item.isObject())
            reader.refuse(item.line, path + " must be an object ({ ... })");
        reader.onlyKeys(item, path, path,
                        {"label", "pci", "board-map", "board-driver", "com1", "com2", "fixtures"});
        // The line of the key where the slot has it, else the line the slot itself is on, so a
        // message can point somewhere in either case.
        const auto lineOf = [&item](const char* key) {
            const Member* member = item.member(key);
            return member ? member->line : item.line;
        };

        StationSlot slot;
        const std::optional<std::string> label = reader.text(item, path, "label");
        if (!label)
            reader.refuse(item.line, path + ".label is missing");
        // text() has already refused an empty label, so only the upper limit is tested here.
        if (label->size() > 32 || !std::all_of(label->begin(), label->end(), isLabelCharacter))
            reader.refuse(lineOf("label"), path + ".label \"" + configjson::printable(*label) +
                                               "\" must be 1 to 32 letters, digits, '.', '_' "
                                               "or '-'");
        // The label has passed the character check by now and can go into the message as it is.
        if (const auto first = labels.find(*label); first != labels.end())
            reader.refuse(lineOf("label"), path + ".label \"" + *label + "\" is the label of " +
                                               first->second + " too");
        labels.emplace(*label, path);
        slot.label = *label;

        const std::optional<std::string> pci = reader.text(item, path, "pci");
        const std::optional<std::string> map = reader.text(item, path, "board-map");
        const std::optional<std::string> library = reader.text(item, path, "board-driver");
        // After these three checks a slot has pci together with board-map, or board-driver alone,
        // or none of them, which means the virtual board. A board-map beside a board-driver is
        // caught by the third check, as pci is not given.
        if (pci && library)
            reader.refuse(lineOf("board-driver"),
                          path + " names its card twice: give pci or board-driver");
        if (pci && !map)
            reader.refuse(lineOf("pci"), path + ".pci needs board-map, the card's register map");
        if (map && !pci)
            reader.refuse(lineOf("board-map"), path + ".board-map needs pci, the card it maps");
        if (pci) {
            // An address must not go through besideTheFile(), which would put the station file's
            // folder in front of it. The map is always a file, and the checks above make sure it
            // was given.
            slot.pci = namesAFolder(*pci) ? besideTheFile(fileName, *pci) : *pci;
            slot.boardMap = besideTheFile(fileName, *map);
        }
        if (library)
            slot.boardDriver = besideTheFile(fileName, *library);
        // Empty for the virtual board; the loopback check at the end of the fixtures depends on
        // that.
        const std::string card = pci ? slot.pci : slot.boardDriver;
        const char* cardKey = pci ? "pci" : "board-driver";
        // Two slots on one card would test it twice and call it two boards; a library is a
        // lab's driver and may well serve every slot.
        if (pci) {
            if (const auto first = cards.find(card); first != cards.end())
                reader.refuse(lineOf(cardKey), path + "." + cardKey + " names the card of " +
                                                   first->second + " too");
            cards.emplace(card, path);
        }

        // Each key is paired with the field it fills, so both ports go through the same checks. A
        // device is kept and compared exactly as written; unlike the card's paths it is not
        // resolved against the file's folder.
        for (const auto& [key, field] :
             {std::pair{"com1", &slot.com1}, std::pair{"com2", &slot.com2}}) {
            const std::optional<std::string> device = reader.text(item, path, key);
            if (!device)
                continue;
            if (const auto first = devices.find(*device); first != devices.end())
                reader.refuse(lineOf(key),
                              path + "." + key + " \"" + configjson::printable(*device) +
                                  "\" is the serial device of " + first->second + " too");
            devices.emplace(*device, path + "." + key);
            *field = *device;
        }

        // Without this key both flags stay false, and guidedSkipReason() and serialSkipReason()
        // then each give a reason to skip.
        if (const Member* fixtures = item.member("fixtures")) {
            const std::string where = path + ".fixtures";
            if (!fixtures->value.isArray())
                reader.refuse(fixtures->line,
                              where + " must be a list of \"operator\" and \"loopback-plug\"");
            for (std::size_t f = 0; f < fixtures->value.items.size(); ++f) {
                const Value& fixture = fixtures->value.items[f];
                const std::string at = configjson::indexPath(where, f);
                // Points at the flag this entry sets and stays null for anything unknown, a value
                // that is no string included. The flag also serves as the mark that the fixture
                // was seen, so a second "operator" finds it true and is refused.
                bool* has = nullptr;
                if (fixture.isString() && fixture.text == "operator")
                    has = &slot.operatorPresent;
                else if (fixture.isString() && fixture.text == "loopback-plug")
                    has = &slot.loopbackPlug;
                if (!has)
                    reader.refuse(fixture.line,
                                  at + " is not a fixture (a slot has \"operator\" and "
                                       "\"loopback-plug\")");
                if (*has)
                    reader.refuse(fixture.line, at + " \"" + fixture.text + "\" is given twice");
                *has = true;
            }
            // A real card's loopback goes out through a serial device of the PC; the virtual
            // board has its own cable.
            if (slot.loopbackPlug && !card.empty() && slot.com1.empty() && slot.com2.empty())
                reader.refuse(fixtures->line, where + " has a loopback plug, but " + path +
                                                  " names no serial device for it (com1 or com2)");
        }
        // The file's order is kept, and runStation() starts the slots and lists them in its
        // summary in that order.
        station.stationSlots.push_back(std::move(slot));
    }
    return station;
}

} // namespace

// The match is exact, upper and lower case being different. The pointer leads into stationSlots
// and holds only as long as that list is neither changed nor destroyed.
const StationSlot* StationConfig::slot(const std::string& label) const
{
    for (const StationSlot& s : stationSlots) {
        if (s.label == label)
            return &s;
    }
    return nullptr;
}

std::string StationConfig::labels() const
{
    std::string list;
    for (const StationSlot& s : stationSlots)
        list += (list.empty() ? "" : ", ") + s.label;
    return list;
}

// On success the error is empty; on a refusal the station is nullopt. Only a Refusal is caught, so
// any other exception goes on to the caller.
StationReading parseStationConfig(const std::string& text, const std::string& fileName)
{
    try {
        return {read(text, fileName), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, refusal.line};
    }
}

StationReading readStationConfig(const std::string& fileName)
{
    // A file that cannot be read is reported through the same result as one with a mistake in it,
    // so a caller has one thing to test.
    const configjson::FileText file =
        configjson::readSmallFile(fileName, configjson::Limits{}.maxBytes);
    if (file.problem != configjson::FileText::Problem::None)
        return {std::nullopt, configjson::refusalLine(file, fileName, "a station file")};
    return parseStationConfig(file.text, fileName);
}
