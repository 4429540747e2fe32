/*
 * Works out from memory test results which data or address lines are at fault, and says so in
 * sentences. diagnoseDataLines looks, bit by bit, for a simple fault that reproduces every
 * reading. diagnoseAddressLines marks one probe offset at a time through the caller's probe
 * function, groups the offsets that reach the same cell and reads the fault from the shape of each
 * group. Where no single fault fits, a data bit stays out of explainedBits and an address group is
 * described by its aliases alone.
 */
#include "engines/memtest/line_diagnosis.h"

#include "engines/memtest/hex_text.h"

#include <cstdio>
#include <numeric>
#include <set>
#include <utility>

namespace memtest {

namespace {

std::string line(int n)
{
    // Not "A" + std::to_string(n), of which GCC 12 warns falsely (-Wrestrict).
    std::string name = "A";
    name += std::to_string(n);
    return name;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// bit must be 0 to 31; shifting a 32-bit word by 32 or more is undefined.
bool bitOf(std::uint32_t word, int bit)
{
    return ((word >> bit) & 1u) != 0;
}

} // namespace

DataDiagnosis diagnoseDataLines(const std::vector<DataReading>& readings)
{
    DataDiagnosis found;
    std::set<std::pair<int, int>> shorts;
    std::vector<std::pair<int, std::string>> named;
    auto explains = [&readings](int bit, auto readAs) {
        for (const DataReading& r : readings)
            if (bitOf(r.read, bit) != readAs(r.written))
                return false;
        return true;
    };
    for (int bit = 0; bit < 32; ++bit) {
        // A line that read back as written every time is good. With no readings this holds for all
        // 32 lines, so nothing is diagnosed.
        if (explains(bit, [bit](std::uint32_t w) { return bitOf(w, bit); }))
            continue;
        // The stuck checks come before the search for a partner: a line that always reads 0 would
        // also fit an AND with any line that was 0 whenever this one was written as 1.
        if (explains(bit, [](std::uint32_t) { return false; })) {
            named.emplace_back(bit, "data line D" + std::to_string(bit) + " stuck at 0");
            found.explainedBits |= 1u << bit;
            continue;
        }
        if (explains(bit, [](std::uint32_t) { return true; })) {
            named.emplace_back(bit, "data line D" + std::to_string(bit) + " stuck at 1");
            found.explainedBits |= 1u << bit;
            continue;
        }
        // Shorted to one other line: reads as both ANDed or ORed, or as that line alone. Only
        // a single partner that explains every reading is named.
        int partner = -1;
        int partners = 0;
        for (int other = 0; other < 32; ++other) {
            if (other == bit)
                continue;
            // With D3 and D5 ANDed, writing 0x08 reads D3 as 0 and writing 0x28 reads it as 1.
            // Reading as D5 alone fits those two as well, but the partner still counts once.
            const bool fits =
                explains(bit, [bit, other](
                                  std::uint32_t w) { return bitOf(w, bit) && bitOf(w, other); }) ||
                explains(bit, [bit, other](
                                  std::uint32_t w) { return bitOf(w, bit) || bitOf(w, other); }) ||
                explains(bit, [other](std::uint32_t w) { return bitOf(w, other); });
            if (fits) {
                partner = other;
                ++partners;
            }
        }
        // With two or more partners the written patterns cannot tell the candidates apart, so the
        // bit stays unexplained, just as with none.
        if (partners != 1)
            continue;
        found.explainedBits |= 1u << bit;
        // Ordering the pair makes D3 finding D5 and D5 finding D3 the same entry, so the short is
        // told once. minmax returns references here, valid because bit and partner outlive pair.
        const auto pair = std::minmax(bit, partner);
        if (shorts.insert(pair).second)
            named.emplace_back(pair.first, "data lines D" + std::to_string(pair.first) + " and D" +
                                               std::to_string(pair.second) + " shorted");
    }
    for (auto& [bit, text] : named)
        found.diagnoses.push_back(std::move(text));
    return found;
}

// probes[0] must be offset 0, since index 0 is treated as the base below. lines runs parallel to
// probes: lines[k] is the address line that probes[k] tests, and entry 0 is not read.
AddressDiagnosis diagnoseAddressLines(const std::vector<std::uint64_t>& probes,
                                      const std::vector<int>& lines, const AddressProbe& probe)
{
    AddressDiagnosis found;
    const std::size_t n = probes.size();
    std::vector<std::uint32_t> background;
    // Index n is past the last probe, so none is marked and this is the unmarked state. Every
    // later pass is compared with it, so probe must start each call from the same background, or
    // an earlier marker would look like an alias.
    probe(probes, n, &background);
    // changed[i][j]: writing probe i changed probe j.
    std::vector<std::vector<bool>> changed(n, std::vector<bool>(n, false));
    std::vector<std::vector<std::uint32_t>> after(n);
    for (std::size_t i = 0; i < n; ++i) {
        probe(probes, i, &after[i]);
        // The probe still reads its background after being marked, so the write did not take.
        if (after[i][i] == background[i])
            found.failures.push_back({probes[i], kAddressMarker, after[i][i]});
        for (std::size_t j = 0; j < n; ++j)
            changed[i][j] = j != i && after[i][j] != background[j];
    }
    // Probes that reach one cell change each other both ways; one way only is a fault of
    // the cells, not of the lines.
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), std::size_t{0});
    // Follows the links to the index that is its own parent. Groups are joined root to root, so no
    // loop can form.
    auto root = [&group](std::size_t i) {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (!changed[i][j])
                continue;
            // If 0x1000 and 0x0 share a cell, marking either changes the other and their groups
            // are joined. The same pair met in reverse links a root to itself, which changes
            // nothing.
            if (changed[j][i])
                group[root(j)] = root(i);
            else
                found.failures.push_back({probes[j], background[j], after[i][j]});
        }

    // Does the word at two lines' offsets together reach the base?
    auto pairReachesBase = [&probe](std::uint64_t together) {
        // Index 0 is the base and index 1 the joint offset. If marking index 1 changes what index
        // 0 reads, both reach one cell.
        const std::vector<std::uint64_t> two{0, together};
        std::vector<std::uint32_t> quiet;
        std::vector<std::uint32_t> marked;
        probe(two, two.size(), &quiet);
        probe(two, 1, &marked);
        return marked[0] != quiet[0];
    };

    std::vector<bool> reported(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (reported[i])
            continue;
        std::vector<std::size_t> members;
        // Starting at i is enough, as an earlier member would already have reported this group.
        // Members therefore rise, and the base, if present, comes first.
        for (std::size_t j = i; j < n; ++j)
            if (root(j) == root(i))
                members.push_back(j);
        for (std::size_t j : members)
            reported[j] = true;
        if (members.size() < 2)
            continue;
        const bool withBase = members.front() == 0;
        std::vector<std::size_t> others(members.begin() + (withBase ? 1 : 0), members.end());
        // A line stuck low sends 0x1000 to 0x0, and one stuck high sends 0x0 to 0x1000. Both show
        // the same alias, so the text leaves the level open.
        if (withBase && others.size() == 1) {
            const std::size_t k = others[0];
            found.diagnoses.push_back("address line " + line(lines[k]) + " (byte offset " +
                                      hex(probes[k]) + ") stuck low or high: " + hex(probes[k]) +
                                      " aliases 0x0");
            continue;
        }
        if (withBase && others.size() == 2) {
            const std::size_t a = others[0];
            const std::size_t b = others[1];
            // Take 0x1000 and 0x2000: if the lines are ANDed, 0x3000 sets both and keeps its own
            // cell, but if both are stuck, 0x3000 reaches the same cell as the base.
            if (!pairReachesBase(probes[a] | probes[b])) {
                // Each side alone falls to the base, both together keep their cell: the two
                // lines carry the AND of each other.
                found.diagnoses.push_back("address lines " + line(lines[a]) + " and " +
                                          line(lines[b]) + " shorted: " + hex(probes[a]) + " and " +
                                          hex(probes[b]) + " alias 0x0");
            } else {
                for (std::size_t k : others)
                    found.diagnoses.push_back(
                        "address line " + line(lines[k]) + " (byte offset " + hex(probes[k]) +
                        ") stuck low or high: " + hex(probes[k]) + " aliases 0x0");
            }
            continue;
        }
        // Lines that carry the OR of each other: 0x1000 and 0x2000 both land on 0x3000, while the
        // base keeps its cell.
        if (!withBase && others.size() == 2) {
            const std::size_t a = others[0];
            const std::size_t b = others[1];
            found.diagnoses.push_back("address lines " + line(lines[a]) + " and " + line(lines[b]) +
                                      " shorted: " + hex(probes[a]) + " aliases " + hex(probes[b]));
            continue;
        }
        // More than one fault at once: say what aliases, name no cause.
        std::vector<std::string> offsets;
        std::vector<std::string> names;
        for (std::size_t k : members) {
            offsets.push_back(hex(probes[k]));
            // The base is listed among the offsets but has no address line to name.
            if (k != 0)
                names.push_back(line(lines[k]));
        }
        found.diagnoses.push_back("offsets " + listed(offsets) + " reach one word (address lines " +
                                  listed(names) + ")");
    }
    return found;
}

} // namespace memtest
