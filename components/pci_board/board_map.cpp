#include "components/pci_board/board_map.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace pciboard {

namespace {

// Where each key of a JSON text stands: QJsonDocument keeps no places, so the text, once it
// has parsed, is walked again for the line of every key and array element, by path
// ("led.offset", "display[1]").
class KeyLines
{
public:
    explicit KeyLines(const QByteArray& text) : m_text(text)
    {
        skipSpace();
        m_lines[""] = m_line;
        value("");
    }

    // The line of path, else of the nearest enclosing key that has one.
    int line(std::string path) const
    {
        for (;;) {
            if (const auto found = m_lines.find(path); found != m_lines.end())
                return found->second;
            const std::size_t cut = path.find_last_of(".[");
            if (cut == std::string::npos)
                return m_lines.at("");
            path.resize(cut);
        }
    }
    // The first key given twice in one object, and the line where it first stood.
    const std::optional<std::pair<std::string, int>>& repeated() const { return m_repeated; }
    int repeatedAt() const { return m_repeatedLine; }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void step()
    {
        if (peek() == '\n')
            ++m_line;
        ++m_pos;
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() &&
               (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            step();
    }
    std::string string()
    {
        std::string out;
        step();
        while (m_pos < m_text.size() && peek() != '"') {
            if (peek() == '\\') {
                step();
                out += '\\';
            }
            out += peek();
            step();
        }
        step();
        return out;
    }
    void value(const std::string& path)
    {
        skipSpace();
        const char c = peek();
        if (c == '{') {
            step();
            for (;;) {
                skipSpace();
                if (peek() != '"') {
                    step();
                    return;
                }
                const int keyLine = m_line;
                const std::string key = string();
                const std::string child = path.empty() ? key : path + '.' + key;
                if (const auto seen = m_lines.find(child); seen != m_lines.end()) {
                    if (!m_repeated) {
                        m_repeated = std::make_pair(child, keyLine);
                        m_repeatedLine = seen->second;
                    }
                } else {
                    m_lines[child] = keyLine;
                }
                skipSpace();
                step(); // the colon
                value(child);
                skipSpace();
                if (peek() == ',')
                    step();
            }
        }
        if (c == '[') {
            step();
            for (int index = 0;; ++index) {
                skipSpace();
                if (peek() == ']' || m_pos >= m_text.size()) {
                    step();
                    return;
                }
                const std::string child = path + '[' + std::to_string(index) + ']';
                m_lines.emplace(child, m_line);
                value(child);
                skipSpace();
                if (peek() == ',')
                    step();
            }
        }
        if (c == '"') {
            string();
            return;
        }
        while (m_pos < m_text.size() && peek() != ',' && peek() != '}' && peek() != ']' &&
               peek() != ' ' && peek() != '\n' && peek() != '\t' && peek() != '\r')
            step();
    }

    const QByteArray& m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    std::map<std::string, int> m_lines;
    std::optional<std::pair<std::string, int>> m_repeated;
    int m_repeatedLine = 0;
};

// A map that cannot be used: the message is already the whole line.
struct Refusal
{
    std::string line;
};

class Reader
{
public:
    Reader(const QByteArray& text, std::string fileName)
        : m_lines(text), m_file(std::move(fileName))
    {}

    [[noreturn]] void refuse(const std::string& path, const std::string& what) const
    {
        throw Refusal{m_file + ':' + std::to_string(m_lines.line(path)) + ": " + what};
    }

    void checkRepeats() const
    {
        if (const auto& repeated = m_lines.repeated())
            throw Refusal{m_file + ':' + std::to_string(repeated->second) + ": " + repeated->first +
                          " is given twice (first on line " + std::to_string(m_lines.repeatedAt()) +
                          ")"};
    }

    // Only the keys that the part takes.
    void onlyKeys(const QJsonObject& object, const std::string& path,
                  const std::vector<std::string>& keys) const
    {
        for (const QString& key : object.keys()) {
            const std::string name = key.toStdString();
            if (std::find(keys.begin(), keys.end(), name) != keys.end())
                continue;
            std::string list;
            for (const std::string& k : keys)
                list += (list.empty() ? "" : ", ") + k;
            refuse(join(path, name), join(path, name) + " is not a key of the map (" +
                                         (path.empty() ? std::string("the map") : path) +
                                         " takes " + list + ")");
        }
    }

    QJsonObject object(const QJsonValue& value, const std::string& path) const
    {
        if (value.isUndefined())
            refuse(path, path + " is missing");
        if (!value.isObject())
            refuse(path, path + " must be an object ({ ... })");
        return value.toObject();
    }

    // A whole number, written as a JSON number or as a "0x..." string.
    std::int64_t number(const QJsonObject& object, const std::string& path, const char* key,
                        std::string* written = nullptr) const
    {
        const std::string where = join(path, key);
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            refuse(path, where + " is missing");
        std::int64_t n = 0;
        if (value.isDouble()) {
            const double d = value.toDouble();
            if (d != std::floor(d) || std::fabs(d) > 9.0e15)
                refuse(where, where + " " + value.toVariant().toString().toStdString() +
                                  " is not a whole number");
            n = static_cast<std::int64_t>(d);
            if (written)
                *written = std::to_string(n);
        } else if (value.isString()) {
            const QString text = value.toString();
            bool ok = false;
            const qulonglong parsed =
                text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))
                    ? text.mid(2).toULongLong(&ok, 16)
                    : 0;
            if (!ok || text.size() > 18)
                refuse(where, where + " \"" + text.toStdString() +
                                  "\" is not a number (a number or a \"0x...\" string)");
            n = static_cast<std::int64_t>(std::min<qulonglong>(parsed, 1ull << 62));
            if (written)
                *written = text.toStdString();
        } else {
            refuse(where, where + " must be a number or a \"0x...\" string");
        }
        return n;
    }

    std::int64_t inRange(const QJsonObject& object, const std::string& path, const char* key,
                         std::int64_t low, std::int64_t high) const
    {
        std::string written;
        const std::int64_t n = number(object, path, key, &written);
        if (n < low || n > high)
            refuse(join(path, key), join(path, key) + " " + written + " is out of range (" +
                                        std::to_string(low) + " to " + std::to_string(high) + ")");
        return n;
    }

    std::int64_t optionalInRange(const QJsonObject& object, const std::string& path,
                                 const char* key, std::int64_t low, std::int64_t high,
                                 std::int64_t fallback) const
    {
        return object.contains(QLatin1String(key)) ? inRange(object, path, key, low, high)
                                                   : fallback;
    }

    // A register's place (bar, offset, width) and its field. A single-bit part takes "bit"
    // (or "shift" with "bits": 1); a wider one "shift" and "bits", bits defaulting to
    // defaultBits (0: the whole register from the shift).
    Field field(const QJsonObject& object, const std::string& path, int defaultBar, int defaultBits,
                int fixedBits, bool shiftRequired) const
    {
        Field f;
        f.bar = static_cast<int>(optionalInRange(object, path, "bar", 0, 5, defaultBar));
        f.width = static_cast<int>(optionalInRange(object, path, "width", 8, 32, 32));
        if (f.width != 8 && f.width != 16 && f.width != 32)
            refuse(join(path, "width"),
                   join(path, "width") + " " + std::to_string(f.width) + " is not 8, 16 or 32");
        std::string offsetText;
        const std::int64_t offset = number(object, path, "offset", &offsetText);
        if (offset < 0 || offset > 0xFFFFFFFFll)
            refuse(join(path, "offset"),
                   join(path, "offset") + " " + offsetText + " is out of range (0 to 0xffffffff)");
        f.offset = static_cast<std::uint32_t>(offset);
        if (f.offset % static_cast<std::uint32_t>(f.width / 8) != 0)
            refuse(join(path, "offset"), join(path, "offset") + " " + hex(f.offset) +
                                             " is not aligned to its width (" +
                                             std::to_string(f.width) + " bits)");
        const bool byBit = object.contains(QLatin1String("bit"));
        if (byBit && fixedBits != 1)
            refuse(join(path, "bit"), join(path, "bit") + " is not a key of the map (" + path +
                                          " takes shift and bits)");
        if (byBit &&
            (object.contains(QLatin1String("shift")) || object.contains(QLatin1String("bits"))))
            refuse(join(path, "bit"),
                   join(path, "bit") + " and " + path + ".shift cannot both be given");
        const std::int64_t top = f.width - 1;
        if (byBit) {
            f.shift = static_cast<int>(inRange(object, path, "bit", 0, top));
            f.bits = 1;
            f.key = join(path, "bit");
        } else {
            if (!object.contains(QLatin1String("shift")) && (shiftRequired || fixedBits == 1))
                refuse(path, join(path, fixedBits == 1 ? "bit" : "shift") + " is missing");
            f.shift = static_cast<int>(optionalInRange(object, path, "shift", 0, top, 0));
            const int room = f.width - f.shift;
            const int wanted = fixedBits > 0 ? fixedBits : (defaultBits > 0 ? defaultBits : room);
            if (fixedBits > 0 && object.contains(QLatin1String("bits")))
                f.bits = static_cast<int>(inRange(object, path, "bits", fixedBits, fixedBits));
            else
                f.bits = static_cast<int>(optionalInRange(object, path, "bits", 1, 32, wanted));
            if (f.bits > room)
                refuse(join(path, "bits"), path + " (" + std::to_string(f.bits) +
                                               " bits from bit " + std::to_string(f.shift) +
                                               ") does not fit its " + std::to_string(f.width) +
                                               "-bit register");
            f.key = join(path, object.contains(QLatin1String("shift")) ? "shift" : "offset");
        }
        f.line = m_lines.line(f.key);
        f.offsetLine = m_lines.line(join(path, "offset"));
        return f;
    }

    static std::string join(const std::string& path, const std::string& key)
    {
        return path.empty() ? key : path + '.' + key;
    }
    static std::string hex(std::uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }

private:
    KeyLines m_lines;
    std::string m_file;
};

// Two fields overlap when they share a bit of the card: same BAR, and bit ranges counted
// from the BAR's first byte (little-endian) that meet.
bool overlap(const Field& a, const Field& b)
{
    if (a.bar != b.bar)
        return false;
    const std::uint64_t aFirst = std::uint64_t{a.offset} * 8 + static_cast<std::uint64_t>(a.shift);
    const std::uint64_t bFirst = std::uint64_t{b.offset} * 8 + static_cast<std::uint64_t>(b.shift);
    return aFirst < bFirst + static_cast<std::uint64_t>(b.bits) &&
           bFirst < aFirst + static_cast<std::uint64_t>(a.bits);
}

BoardMap read(const QByteArray& text, const std::string& fileName)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QByteArray before = text.left(parseError.offset);
        throw Refusal{fileName + ':' + std::to_string(before.count('\n') + 1) +
                      ": not JSON: " + parseError.errorString().toStdString()};
    }
    Reader reader(text, fileName);
    if (!document.isObject())
        reader.refuse("", "the map must be a JSON object ({ ... })");
    reader.checkRepeats();
    const QJsonObject top = document.object();
    reader.onlyKeys(top, "",
                    {"format", "bar", "led", "display", "button", "dip", "loopback", "echoed"});
    const std::int64_t format = reader.number(top, "", "format");
    if (format != 1)
        reader.refuse("format", "format " + std::to_string(format) +
                                    " is not known (this program reads format 1)");
    const int bar = static_cast<int>(reader.optionalInRange(top, "", "bar", 0, 5, 0));

    BoardMap map;
    map.file = fileName;
    const QJsonObject led = reader.object(top.value(QLatin1String("led")), "led");
    reader.onlyKeys(led, "led", {"bar", "offset", "width", "bit", "shift", "bits", "lit"});
    map.led = reader.field(led, "led", bar, 1, 1, false);
    map.ledLit = static_cast<std::uint32_t>(reader.inRange(led, "led", "lit", 0, 1));

    const QJsonValue display = top.value(QLatin1String("display"));
    if (display.isUndefined())
        reader.refuse("", "display is missing");
    if (!display.isArray() || display.toArray().size() != 2)
        reader.refuse("display", "display must be a list of two digits ([ left, right ])");
    for (int digit = 0; digit < 2; ++digit) {
        const std::string path = "display[" + std::to_string(digit) + ']';
        const QJsonObject entry = reader.object(display.toArray().at(digit), path);
        reader.onlyKeys(entry, path, {"bar", "offset", "width", "shift", "bits"});
        map.digits[static_cast<std::size_t>(digit)] = reader.field(entry, path, bar, 4, 0, true);
        if (map.digits[static_cast<std::size_t>(digit)].bits < 4)
            reader.refuse(path + ".bits",
                          path + ".bits " +
                              std::to_string(map.digits[static_cast<std::size_t>(digit)].bits) +
                              " is too few for a digit (0 to 15 takes 4)");
    }

    const QJsonObject button = reader.object(top.value(QLatin1String("button")), "button");
    reader.onlyKeys(button, "button",
                    {"bar", "offset", "width", "bit", "shift", "bits", "pressed"});
    map.button = reader.field(button, "button", bar, 1, 1, false);
    map.buttonPressed =
        static_cast<std::uint32_t>(reader.inRange(button, "button", "pressed", 0, 1));

    const QJsonObject dip = reader.object(top.value(QLatin1String("dip")), "dip");
    reader.onlyKeys(dip, "dip", {"bar", "offset", "width", "shift", "bits", "on"});
    map.dip = reader.field(dip, "dip", bar, 8, 8, true);
    map.dipOn = static_cast<std::uint32_t>(reader.inRange(dip, "dip", "on", 0, 1));

    if (top.contains(QLatin1String("loopback"))) {
        const QJsonObject loop = reader.object(top.value(QLatin1String("loopback")), "loopback");
        reader.onlyKeys(loop, "loopback",
                        {"bar", "offset", "width", "bit", "shift", "bits", "on", "speed"});
        Loopback loopback;
        loopback.enable = reader.field(loop, "loopback", bar, 1, 1, false);
        loopback.enableOn =
            static_cast<std::uint32_t>(reader.optionalInRange(loop, "loopback", "on", 0, 1, 1));
        const QJsonObject speed =
            reader.object(loop.value(QLatin1String("speed")), "loopback.speed");
        reader.onlyKeys(speed, "loopback.speed",
                        {"bar", "offset", "width", "shift", "bits", "9600", "28800", "115200"});
        loopback.speed = reader.field(speed, "loopback.speed", bar, 0, 0, false);
        const std::int64_t largest = loopback.speed.mask();
        for (std::size_t i = 0; i < BoardMap::kBaudRates.size(); ++i)
            loopback.speedValues[i] = static_cast<std::uint32_t>(
                reader.inRange(speed, "loopback.speed",
                               std::to_string(BoardMap::kBaudRates[i]).c_str(), 0, largest));
        map.loopback = loopback;
    }
    if (top.contains(QLatin1String("echoed"))) {
        const QJsonObject echoed = reader.object(top.value(QLatin1String("echoed")), "echoed");
        reader.onlyKeys(echoed, "echoed", {"bar", "offset", "width", "shift", "bits"});
        map.echoed = reader.field(echoed, "echoed", bar, 0, 0, false);
    }

    const std::vector<const Field*> fields = map.fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (overlap(*fields[i], *fields[j]))
                reader.refuse(fields[i]->key, fields[i]->key + " overlaps " + fields[j]->key +
                                                  " (BAR " + std::to_string(fields[i]->bar) +
                                                  ", offset " + Reader::hex(fields[i]->offset) +
                                                  ")");
    return map;
}

} // namespace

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

std::vector<int> BoardMap::bars() const
{
    std::set<int> used;
    for (const Field* f : fields())
        used.insert(f->bar);
    return {used.begin(), used.end()};
}

MapReading parseBoardMap(const QByteArray& text, const std::string& fileName)
{
    try {
        return {read(text, fileName), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, refusal.line};
    }
}

MapReading readBoardMap(const std::string& fileName)
{
    // A FIFO would block the start-up for good, a device could feed it without end: a map is
    // a regular file of modest size.
    constexpr std::uintmax_t kLargestMap = 1 << 20;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (!error && !std::filesystem::is_regular_file(status))
        return {std::nullopt, fileName + ": is not a regular file"};
    if (!error && std::filesystem::file_size(fileName, error) > kLargestMap && !error)
        return {std::nullopt, fileName + ": is larger than a register map can be (1 MiB)"};
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                fileName + ": cannot be read (" + file.errorString().toStdString() + ")"};
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt,
                fileName + ": cannot be read (" + file.errorString().toStdString() + ")"};
    return parseBoardMap(text, fileName);
}

std::string checkAgainstDevice(const BoardMap& map, const pci::DeviceInfo& device)
{
    for (const Field* f : map.fields()) {
        if (device.bars.size() <= static_cast<std::size_t>(f->bar))
            continue;
        const pci::Bar& bar = device.bars[static_cast<std::size_t>(f->bar)];
        if (!bar.usableMemory())
            continue;
        const std::uint64_t end =
            std::uint64_t{f->offset} + static_cast<std::uint64_t>(f->width / 8);
        if (end <= bar.reachable())
            continue;
        const std::string key = f->key.substr(0, f->key.find_last_of('.')) + ".offset";
        char offset[16];
        std::snprintf(offset, sizeof offset, "0x%x", f->offset);
        return map.file + ':' + std::to_string(f->offsetLine) + ": " + key + ' ' + offset +
               " lies outside BAR " + std::to_string(f->bar) + " (" +
               pci::formatSize(bar.reachable()) + ")";
    }
    return {};
}

std::string hex32(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

} // namespace pciboard
