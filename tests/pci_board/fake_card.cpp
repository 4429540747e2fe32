/*
 * Builds a throwaway PCI card from plain files, so register map code can run with no hardware. The
 * constructor lays out the device folder and settles where the map file will be, but the map
 * itself exists only once writeMap has run. The register calls open the BAR's file afresh each
 * time and cache nothing, so they see what the code under test has written. All of it lives in the
 * temporary folder and goes away with the object.
 */
#include "fake_card.h"

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

const char* const FakeCard::kMap = R"({
  "format": 1,
  "bar": 0,
  "led": { "offset": "0x10", "bit": 3, "lit": 1 },
  "display": [
    { "offset": "0x14", "shift": 8, "bits": 4 },
    { "offset": "0x14", "shift": 12 }
  ],
  "button": { "offset": "0x18", "bit": 0, "pressed": 1 },
  "dip": { "offset": "0x18", "shift": 8, "on": 1 },
  "loopback": {
    "offset": "0x20", "bit": 0,
    "speed": { "offset": "0x20", "shift": 4, "bits": 4, "9600": 1, "28800": 3, "115200": 12 }
  },
  "echoed": { "offset": 36 }
}
)";

FakeDevice FakeCard::device()
{
    FakeDevice d;
    d.name = "0000:05:00.0";
    d.vendor = kVendor;
    d.device = kDevice;
    d.classCode = 0x118000;
    d.bars = {{FakeBar::Kind::Memory, 4096, 0xf7000000},
              {FakeBar::Kind::Memory, 65536, 0xf6000000}};
    // Every register starts with bits set and clear, so a write that keeps the others shows.
    d.fill = 0xA5;
    return d;
}

FakeCard::FakeCard()
{
    folder = device().makeUnder(dir.path().toStdString());
    mapFile = fs::path(dir.path().toStdString()) / "board.json";
}

fs::path FakeCard::resource(int bar) const
{
    return folder / ("resource" + std::to_string(bar));
}

std::uint32_t FakeCard::word(std::uint32_t offset, int bar) const
{
    // An offset inside a word gives that whole word (0x16 reads the one at 0x14), and one past the
    // end throws from at().
    const std::vector<std::uint32_t> words = fileWords(resource(bar));
    return words.at(offset / 4);
}

void FakeCard::setWord(std::uint32_t offset, std::uint32_t value, int bar) const
{
    // Opening for both reading and writing keeps the file's length and its other registers; output
    // alone would truncate it.
    std::fstream file(resource(bar), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    // Low byte first on any host: 0x12345678 is stored as 78 56 34 12.
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char(value >> 24)};
    file.write(bytes, sizeof bytes);
    if (!file)
        throw std::runtime_error("cannot write " + resource(bar).string());
}

std::string FakeCard::writeMap(const QByteArray& text) const
{
    std::ofstream out(mapFile, std::ios::binary | std::ios::trunc);
    out.write(text.constData(), text.size());
    if (!out)
        throw std::runtime_error("cannot write " + mapFile.string());
    return mapFile.string();
}
