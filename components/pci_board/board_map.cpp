/*
 * Turns a JSON register map into a BoardMap and checks it against a card. readBoardMap() loads the
 * text and parseBoardMap() runs read(), where a Reader takes each value through a Place, which
 * pairs it with the path and line for messages. The first mistake throws a Refusal, which
 * parseBoardMap() turns into the result's message, so a map is returned complete or not at all.
 * Once the fields are read, they are compared in pairs for shared bits. checkAgainstDevice() is a
 * separate step, for when the card's BARs are known.
 */
#include "components/pci_board/board_map.h"

#include "kits/programkit_core/config_json.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace pciboard {

namespace {

using configjson::Member;
using configjson::Value;

// A map that cannot be used: the message is already the whole line. Thrown and caught in
// this file only (parseBoardMap), so no caller sees it.
struct Refusal
{
    std::string line;
};

// A value of the map, by the path that messages name it with and the line where a message
// about it goes: the line of the key that names it (of the element, in a list).
struct Place
{
    // Null for a key the object lacks; path and line are filled all the same, so that a message
    // can name the missing key. It points into the parsed document, which must outlive the Place.
    const Value* value = nullptr;
    std::string path;
    int line = 0;
};

// Holds nothing but the file name for messages. Its checks return a usable value or leave through
// refuse(), so callers need not test for failure.
class Reader
{
public:
    explicit Reader(std::string fileName) : m_file(std::move(fileName)) {}

    [[noreturn]] void refuse(int line, const std::string& what) const
    {
        throw Refusal{m_file + ':' + std::to_string(line) + ": " + what};
    }

    // Only the keys that the part takes.
    void onlyKeys(const Place& object, const std::vector<std::string>& keys) const
    {
        // Stops at the first unknown key and lists the accepted ones, so a misspelt optional key
        // is reported instead of silently falling back to its default.
        for (const Member& member : object.value->members) {
            if (std::find(keys.begin(), keys.end(), member.key) != keys.end())
                continue;
            std::string list;
            for (const std::string& k : keys)
                list += (list.empty() ? "" : ", ") + k;
            const std::string where = name(object.path, member.key);
            refuse(member.line, where + " is not a key of the map (" +
                                    (object.path.empty() ? std::string("the map") : object.path) +
                                    " takes " + list + ")");
        }
    }

    // The member key of object, or an empty place.
    static Place child(const Place& object, const std::string& key)
    {
        const Member* member = object.value->member(key);
        if (!member)
            return {nullptr, configjson::joinPath(object.path, key), object.line};
        return {&member->value, configjson::joinPath(object.path, key), member->line};
    }

    // Call before any lookup in the place: child(), has() and onlyKeys() follow value without
    // testing it.
    Place object(const Place& place) const
    {
        if (!place.value)
            refuse(place.line, place.path + " is missing");
        if (!place.value->isObject())
            refuse(place.line, place.path + " must be an object ({ ... })");
        return place;
    }

    // A whole number, written as a JSON number or as a "0x..." string.
    std::int64_t number(const Place& object, const char* key, std::string* written = nullptr) const
    {
        // written receives the spelling used in the file, so a message about "0x9" shows 0x9 and
        // not 9.
        const Place place = child(object, key);
        if (!place.value)
            refuse(object.line, place.path + " is missing");
        const Value& value = *place.value;
        std::int64_t n = 0;
        if (value.isNumber()) {
            const std::optional<configjson::Whole> whole = configjson::wholeNumber(value.text);
            if (!whole)
                refuse(place.line, place.path + " " + value.text + " is not a whole number");
            n = whole->value;
            if (written)
                *written = value.text;
        } else if (value.isString()) {
            const std::optional<std::uint64_t> parsed = configjson::hexNumber(value.text);
            if (!parsed)
                refuse(place.line, place.path + " \"" + configjson::printable(value.text) +
                                       "\" is not a number (a number or a \"0x...\" string)");
            // Capped at 2^62 so that the cast cannot turn a huge value negative:
            // "0xffffffffffffffff" becomes 2^62, still far above every range checked here.
            n = static_cast<std::int64_t>(std::min<std::uint64_t>(*parsed, 1ull << 62));
            if (written)
                *written = value.text;
        } else {
            refuse(place.line, place.path + " must be a number or a \"0x...\" string");
        }
        return n;
    }

    std::int64_t inRange(const Place& object, const char* key, std::int64_t low,
                         std::int64_t high) const
    {
        std::string written;
        const std::int64_t n = number(object, key, &written);
        if (n < low || n > high) {
            const Place place = child(object, key);
            refuse(place.line, place.path + " " + written + " is out of range (" +
                                   std::to_string(low) + " to " + std::to_string(high) + ")");
        }
        return n;
    }

    std::int64_t optionalInRange(const Place& object, const char* key, std::int64_t low,
                                 std::int64_t high, std::int64_t fallback) const
    {
        // The fallback is for an absent key only, and is not itself checked against the range; a
        // key with a bad value is still refused.
        return has(object, key) ? inRange(object, key, low, high) : fallback;
    }

    static bool has(const Place& object, const char* key)
    {
        return object.value->member(key) != nullptr;
    }
    // The line of key in object, or of object where it has none.
    static int lineOf(const Place& object, const char* key) { return child(object, key).line; }

    // A register's place (bar, offset, width) and its field. A single-bit part takes "bit"
    // (or "shift" with "bits": 1); a wider one "shift" and "bits", bits defaulting to
    // defaultBits (0: the whole register from the shift).
    Field field(const Place& object, int defaultBar, int defaultBits, int fixedBits,
                bool shiftRequired) const
    {
        // Reads the register first, then the bits within it, because the width sets the limits for
        // the shift and the bit count. fixedBits is an exact size (1 for the LED, 8 for the dip),
        // defaultBits only the size used when "bits" is absent, and 0 in both takes the rest of
        // the register.
        const std::string& path = object.path;
        Field f;
        f.bar = static_cast<int>(optionalInRange(object, "bar", 0, 5, defaultBar));
        f.width = static_cast<int>(optionalInRange(object, "width", 8, 32, 32));
        if (f.width != 8 && f.width != 16 && f.width != 32)
            refuse(lineOf(object, "width"),
                   join(path, "width") + " " + std::to_string(f.width) + " is not 8, 16 or 32");
        std::string offsetText;
        const std::int64_t offset = number(object, "offset", &offsetText);
        if (offset < 0 || offset > 0xFFFFFFFFll)
            refuse(lineOf(object, "offset"),
                   join(path, "offset") + " " + offsetText + " is out of range (0 to 0xffffffff)");
        f.offset = static_cast<std::uint32_t>(offset);
        // A 32-bit register at 0x6 is refused (6 % 4 = 2), a 16-bit one there is accepted (6 % 2 =
        // 0).
        if (f.offset % static_cast<std::uint32_t>(f.width / 8) != 0)
            refuse(lineOf(object, "offset"), join(path, "offset") + " " + hex(f.offset) +
                                                 " is not aligned to its width (" +
                                                 std::to_string(f.width) + " bits)");
        const bool byBit = has(object, "bit");
        if (byBit && fixedBits != 1)
            refuse(lineOf(object, "bit"), join(path, "bit") + " is not a key of the map (" + path +
                                              " takes shift and bits)");
        // "bit": 3 already means shift 3 and one bit, so neither of the other keys may stand
        // beside it.
        if (byBit && (has(object, "shift") || has(object, "bits")))
            refuse(lineOf(object, "bit"),
                   join(path, "bit") + " and " + path + ".shift cannot both be given");
        const std::int64_t top = f.width - 1;
        if (byBit) {
            f.shift = static_cast<int>(inRange(object, "bit", 0, top));
            f.bits = 1;
            f.key = join(path, "bit");
            f.line = lineOf(object, "bit");
        } else {
            if (!has(object, "shift") && (shiftRequired || fixedBits == 1))
                refuse(object.line, join(path, fixedBits == 1 ? "bit" : "shift") + " is missing");
            f.shift = static_cast<int>(optionalInRange(object, "shift", 0, top, 0));
            // A 16-bit register with shift 4 has room for 12 bits, which is what a field without
            // fixed or default size gets. The wanted size may exceed the room: 8 bits from shift
            // 28 of 32 find only 4, and the check below refuses them.
            const int room = f.width - f.shift;
            const int wanted = fixedBits > 0 ? fixedBits : (defaultBits > 0 ? defaultBits : room);
            // Where the size is fixed, "bits" may be given but must state that very number.
            if (fixedBits > 0 && has(object, "bits"))
                f.bits = static_cast<int>(inRange(object, "bits", fixedBits, fixedBits));
            else
                f.bits = static_cast<int>(optionalInRange(object, "bits", 1, 32, wanted));
            if (f.bits > room)
                refuse(lineOf(object, "bits"), path + " (" + std::to_string(f.bits) +
                                                   " bits from bit " + std::to_string(f.shift) +
                                                   ") does not fit its " + std::to_string(f.width) +
                                                   "-bit register");
            // What an overlap message points at: the shift if the map gives one, else the offset,
            // which a field must have.
            const char* named = has(object, "shift") ? "shift" : "offset";
            f.key = join(path, named);
            f.line = lineOf(object, named);
        }
        f.offsetLine = lineOf(object, "offset");
        return f;
    }

    // A key the map names, under path: the map's own keys need no escaping.
    static std::string join(const std::string& path, const std::string& key)
    {
        return path.empty() ? key : path + '.' + key;
    }
    // A key the file gave, as a message may show it.
    static std::string name(const std::string& path, const std::string& key)
    {
        return configjson::joinPath(path, key);
    }
    static std::string hex(std::uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }

private:
    std::string m_file;
};

// Two fields overlap when they share a bit of the card: same BAR, and bit ranges counted
// from the BAR's first byte (little-endian) that meet.
bool overlap(const Field& a, const Field& b)
{
    if (a.bar != b.bar)
        return false;
    // In 64 bits, since an offset of 0x20000000 times 8 no longer fits 32. Counting from the start
    // of the BAR also compares registers of different widths: 8 bits at offset 4 cover 32 to 39
    // and do not meet a field at offset 5, which begins at 40. A 32-bit register at offset 4 with
    // shift 8 begins at 40 too, and does meet it.
    const std::uint64_t aFirst = std::uint64_t{a.offset} * 8 + static_cast<std::uint64_t>(a.shift);
    const std::uint64_t bFirst = std::uint64_t{b.offset} * 8 + static_cast<std::uint64_t>(b.shift);
    return aFirst < bFirst + static_cast<std::uint64_t>(b.bits) &&
           bFirst < aFirst + static_cast<std::uint64_t>(a.bits);
}

BoardMap read(const QByteArray& text, const std::string& fileName)
{
    // A name with a line end in it would split the message.
    Reader reader(configjson::printable(fileName));
    const configjson::Document document = configjson::parse(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!document.root) {
        const configjson::Error& error = document.error;
        // No case needs a break: refuse() does not return.
        switch (error.kind) {
        case configjson::Error::Kind::Syntax:
            reader.refuse(error.line, "not JSON: " + error.message);
        case configjson::Error::Kind::Repeated:
            reader.refuse(error.line, error.message);
        case configjson::Error::Kind::Limit:
            reader.refuse(error.line, "the map " + error.message);
        }
    }
    const Place top{&*document.root, "", document.root->line};
    if (!top.value->isObject())
        reader.refuse(top.line, "the map must be a JSON object ({ ... })");
    reader.onlyKeys(top,
                    {"format", "bar", "led", "display", "button", "dip", "loopback", "echoed"});
    std::string formatText;
    if (reader.number(top, "format", &formatText) != 1)
        reader.refuse(Reader::lineOf(top, "format"),
                      "format " + configjson::printable(formatText) +
                          " is not known (this program reads format 1)");
    // The BAR for every field that names none, including loopback.speed, which does not inherit a
    // "bar" given in loopback.
    const int bar = static_cast<int>(reader.optionalInRange(top, "bar", 0, 5, 0));

    BoardMap map;
    map.file = fileName;
    const Place led = reader.object(Reader::child(top, "led"));
    reader.onlyKeys(led, {"bar", "offset", "width", "bit", "shift", "bits", "lit"});
    map.led = reader.field(led, bar, 1, 1, false);
    // The level is required: without "lit" number() refuses the map, and the button's "pressed"
    // and the dip's "on" work alike. Only the loopback's "on" has a default, 1.
    map.ledLit = static_cast<std::uint32_t>(reader.inRange(led, "lit", 0, 1));

    const Place display = Reader::child(top, "display");
    if (!display.value)
        reader.refuse(top.line, "display is missing");
    if (!display.value->isArray() || display.value->items.size() != 2)
        reader.refuse(display.line, "display must be a list of two digits ([ left, right ])");
    for (std::size_t digit = 0; digit < 2; ++digit) {
        const Value& item = display.value->items[digit];
        const Place entry =
            reader.object({&item, configjson::indexPath(display.path, digit), item.line});
        reader.onlyKeys(entry, {"bar", "offset", "width", "shift", "bits"});
        map.digits[digit] = reader.field(entry, bar, 4, 0, true);
        // Can fail only when "bits" was given, as the default is already 4. More than 4 is
        // accepted if it fits the register.
        if (map.digits[digit].bits < 4)
            reader.refuse(Reader::lineOf(entry, "bits"),
                          entry.path + ".bits " + std::to_string(map.digits[digit].bits) +
                              " is too few for a digit (0 to 15 takes 4)");
    }

    const Place button = reader.object(Reader::child(top, "button"));
    reader.onlyKeys(button, {"bar", "offset", "width", "bit", "shift", "bits", "pressed"});
    map.button = reader.field(button, bar, 1, 1, false);
    map.buttonPressed = static_cast<std::uint32_t>(reader.inRange(button, "pressed", 0, 1));

    const Place dip = reader.object(Reader::child(top, "dip"));
    reader.onlyKeys(dip, {"bar", "offset", "width", "shift", "bits", "on"});
    map.dip = reader.field(dip, bar, 8, 8, true);
    map.dipOn = static_cast<std::uint32_t>(reader.inRange(dip, "on", 0, 1));

    if (Reader::has(top, "loopback")) {
        const Place loop = reader.object(Reader::child(top, "loopback"));
        reader.onlyKeys(loop, {"bar", "offset", "width", "bit", "shift", "bits", "on", "speed"});
        Loopback loopback;
        loopback.enable = reader.field(loop, bar, 1, 1, false);
        loopback.enableOn = static_cast<std::uint32_t>(reader.optionalInRange(loop, "on", 0, 1, 1));
        const Place speed = reader.object(Reader::child(loop, "speed"));
        // Each rate is looked up below by its decimal text, so these three names and
        // BoardMap::kBaudRates must be changed together.
        reader.onlyKeys(speed,
                        {"bar", "offset", "width", "shift", "bits", "9600", "28800", "115200"});
        loopback.speed = reader.field(speed, bar, 0, 0, false);
        const std::int64_t largest = loopback.speed.mask();
        for (std::size_t i = 0; i < BoardMap::kBaudRates.size(); ++i)
            loopback.speedValues[i] = static_cast<std::uint32_t>(
                reader.inRange(speed, std::to_string(BoardMap::kBaudRates[i]).c_str(), 0, largest));
        map.loopback = loopback;
    }
    if (Reader::has(top, "echoed")) {
        const Place echoed = reader.object(Reader::child(top, "echoed"));
        reader.onlyKeys(echoed, {"bar", "offset", "width", "shift", "bits"});
        map.echoed = reader.field(echoed, bar, 0, 0, false);
    }

    // Each field is compared with those before it in the order of fields(): 10 pairs for the five
    // required ones, 28 with the loopback and echoed. The message takes the line of the later
    // field in that order, not in the file.
    const std::vector<const Field*> fields = map.fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (overlap(*fields[i], *fields[j]))
                reader.refuse(fields[i]->line, fields[i]->key + " overlaps " + fields[j]->key +
                                                   " (BAR " + std::to_string(fields[i]->bar) +
                                                   ", offset " + Reader::hex(fields[i]->offset) +
                                                   ")");
    return map;
}

} // namespace

// The pointers lead into this BoardMap, so they are good only while it stays in place and its
// optional parts are kept. A new field must be added here to take part in the overlap check, in
// bars() and in checkAgainstDevice().
std::vector<const Field*> BoardMap::fields() const
{
    std::vector<const Field*> all = {&led, &digits[0], &digits[1], &button, &dip};
    if (loopback) {
        all.push_back(&loopback->enable);
        all.push_back(&loopback->speed);
    }
    if (echoed)
        all.push_back(&*echoed);
    return all;
}

// The set drops repeats and sorts: fields in BARs 2, 0 and 2 give 0, 2.
std::vector<int> BoardMap::bars() const
{
    std::set<int> used;
    for (const Field* f : fields())
        used.insert(f->bar);
    return {used.begin(), used.end()};
}

MapReading parseBoardMap(const QByteArray& text, const std::string& fileName)
{
    // Only a Refusal is caught; other exceptions pass on to the caller.
    try {
        return {read(text, fileName), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, refusal.line};
    }
}

MapReading readBoardMap(const std::string& fileName)
{
    // A FIFO would block the start-up for good, a device could feed it without end: a map is
    // a regular file of modest size, read without waiting and no further than that.
    const configjson::FileText file =
        configjson::readSmallFile(fileName, configjson::Limits{}.maxBytes);
    if (file.problem != configjson::FileText::Problem::None)
        return {std::nullopt, configjson::refusalLine(file, fileName, "a register map")};
    return parseBoardMap(QByteArray::fromStdString(file.text), fileName);
}

std::string checkAgainstDevice(const BoardMap& map, const pci::DeviceInfo& device)
{
    for (const Field* f : map.fields()) {
        // A BAR that the device lacks or that is no usable memory is passed over, so an empty
        // result does not say that every BAR of the map can be used.
        if (device.bars.size() <= static_cast<std::size_t>(f->bar))
            continue;
        const pci::Bar& bar = device.bars[static_cast<std::size_t>(f->bar)];
        if (!bar.usableMemory())
            continue;
        // One past the register's last byte: 32 bits at 0x1c end at 0x20 and just fit a BAR of 32
        // bytes. Summed in 64 bits, so an offset near 0xffffffff cannot wrap.
        const std::uint64_t end =
            std::uint64_t{f->offset} + static_cast<std::uint64_t>(f->width / 8);
        // A BAR is mapped in whole 32-bit words, so the last 1 to 3 bytes of one whose size
        // is no multiple of 4 are out of reach, whatever the register's width.
        const std::uint64_t mapped = bar.reachable() / 4 * 4;
        // For a BAR of 30 bytes mapped is 28, so an 8-bit register at 28 ends at 29 and is refused
        // though it lies inside the BAR.
        if (end <= mapped)
            continue;
        // The field's key may end in bit or shift; its last part is replaced, so led.bit is
        // reported as led.offset, with the offset's own line.
        const std::string key = f->key.substr(0, f->key.find_last_of('.')) + ".offset";
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%x", f->offset);
        // The remark about whole words appears only when the register fits the BAR's size and
        // fails for the rounding alone.
        const std::string size =
            pci::formatSize(bar.reachable()) +
            (end <= bar.reachable() ? ", of which whole words reach " + pci::formatSize(mapped)
                                    : std::string());
        return configjson::printable(map.file) + ':' + std::to_string(f->offsetLine) + ": " + key +
               ' ' + offset + " lies outside BAR " + std::to_string(f->bar) + " (" + size + ")";
    }
    return {};
}

std::string hex32(std::uint32_t value)
{
    char text[16];
    // Always eight digits, unlike Reader::hex(): 20 gives 0x00000014 here and 0x14 there.
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

} // namespace pciboard
