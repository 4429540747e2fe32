#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace memtest {

// A word that did not read back as written, and what a second read of it gave.
struct WordFailure
{
    std::uint64_t byteAddress = 0;
    std::uint32_t expected = 0;
    std::uint32_t read = 0;
    std::uint32_t reread = 0;

    // The second read was right: the read was wrong, the stored word is not.
    bool transient() const { return reread == expected; }
};

// A word written to the data bus and what came back.
struct DataReading
{
    std::uint32_t written = 0;
    std::uint32_t read = 0;
};

struct DataDiagnosis
{
    std::vector<std::string> diagnoses;
    // The data bits the diagnoses account for: a reading wrong only in these is explained.
    std::uint32_t explainedBits = 0;
};

// Names each data line that reads back wrong in a way one fault explains for every reading:
// stuck at 0, stuck at 1, or shorted to another line. A line wrong in any other way is named
// by nothing; its readings stay unexplained.
DataDiagnosis diagnoseDataLines(const std::vector<DataReading>& readings);

// The words the address probes write: they differ in every bit, so a faulty data line cannot
// make one read as the other.
constexpr std::uint32_t kAddressBackground = 0x55555555u;
constexpr std::uint32_t kAddressMarker = 0xAAAAAAAAu;

// Writes kAddressBackground to every offset, then kAddressMarker at offsets[marked] (none when
// marked is offsets.size()), then reads every offset back into reads.
using AddressProbe = std::function<void(const std::vector<std::uint64_t>& offsets,
                                        std::size_t marked, std::vector<std::uint32_t>* reads)>;

struct AddressDiagnosis
{
    std::vector<std::string> diagnoses;
    // Probe words that did not hold a marker at all.
    std::vector<WordFailure> failures;
};

// probes: the base (offset 0) first, then 1 << lines[i]; lines[0] is unused. Finds which
// probes reach the same cell (writing one changes the other) and names the address lines
// that explain it: a line stuck (its two sides alias), or two lines shorted.
AddressDiagnosis diagnoseAddressLines(const std::vector<std::uint64_t>& probes,
                                      const std::vector<int>& lines, const AddressProbe& probe);

} // namespace memtest
