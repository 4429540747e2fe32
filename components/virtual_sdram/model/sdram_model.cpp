/*
 * Simulates a memory of two windows together with its hardware faults. Opening comes first, since
 * selecting a window, setting an offset and moving blocks are refused while closed. Writes change
 * the stored words, with address, lane and cell faults acting on the way in. Reads copy words into
 * a held block, and data-line faults and flicker alter only that copy. A count of plain words is
 * kept in step with the held block, so single words can be fetched with one comparison. State
 * changes emit changed, while block reads and writes do not.
 */
#include "components/virtual_sdram/model/sdram_model.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// Scrambles by unsigned arithmetic that wraps at 64 bits, so the same input gives the same result
// on each run.
std::uint64_t mixed(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

constexpr std::uint64_t kFlickerSeed = 0x5DEECE66Du;

} // namespace

SdramModel::SdramModel(QObject* parent)
    : QObject(parent), m_now([] {
          return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      })
{
    for (int bar = 0; bar < 2; ++bar) {
        const auto words = static_cast<std::size_t>(barBytes(bar) / 4);
        m_bars[bar].reset(static_cast<std::uint32_t*>(std::calloc(words, sizeof(std::uint32_t))));
        if (!m_bars[bar])
            throw std::bad_alloc();
        // Walking upwards leaves each list sorted, which the binary searches in afterWrite and
        // fadeCells rely on.
        for (std::size_t w = 0; w < words; ++w)
            if (fades(bar, w))
                m_fading[bar].push_back(w);
        // Entry i here is the time for entry i of m_fading, so the two vectors must keep equal
        // lengths.
        m_writtenAt[bar].assign(m_fading[bar].size(), m_now());
    }
}

void SdramModel::setClock(Clock now)
{
    m_now = std::move(now);
    // Times from the old clock mean nothing on the new one, so all are restamped.
    for (int bar = 0; bar < 2; ++bar)
        m_writtenAt[bar].assign(m_fading[bar].size(), m_now());
}

bool SdramModel::fades(int bar, std::size_t word, int* bit)
{
    // The window number sits above bit 31 and word indexes stay far below it, so no two words of
    // the two windows share a key.
    const std::uint64_t h = mixed(std::uint64_t(bar) << 32 | word);
    // The bit comes from the upper half of the hash and the choice of word from its low ten bits,
    // so one does not determine the other.
    if (bit)
        *bit = static_cast<int>((h >> 32) & 31u);
    return h % kFadingOneIn == 0;
}

void SdramModel::afterWrite(std::size_t first, std::size_t count)
{
    if (m_faults.coupledCells) {
        const auto [a, b] = *m_faults.coupledCells;
        const auto words = static_cast<std::size_t>(barBytes(m_bar) / 4);
        const auto aggressor = static_cast<std::size_t>(a);
        const auto victim = static_cast<std::size_t>(b);
        // The victim's own write after the aggressor's, in the same block, overwrites the flip.
        const bool victimWrittenLater = victim > aggressor && victim < first + count;
        // With words 0 to 7 written and aggressor 5, victim 2 is flipped but victim 6 is not. An
        // index past the window, or a negative one made huge by the cast, matches nothing.
        if (victim < words && aggressor >= first && aggressor < first + count &&
            !victimWrittenLater)
            selectedWords()[victim] = ~selectedWords()[victim];
    }
    if (m_faults.cellsFadeAfter) {
        const std::vector<std::size_t>& fading = m_fading[m_bar];
        const double now = m_now();
        // Jumps to the first fading word at or after first, so the cost follows the fading words
        // in the block and not its length.
        for (auto it = std::lower_bound(fading.begin(), fading.end(), first);
             it != fading.end() && *it < first + count; ++it)
            m_writtenAt[m_bar][static_cast<std::size_t>(it - fading.begin())] = now;
    }
}

void SdramModel::afterWriteCell(std::size_t cell)
{
    // One word: the victim, if it is this cell, is written before the flip.
    if (m_faults.coupledCells && m_faults.coupledCells->first == static_cast<int>(cell) &&
        m_faults.coupledCells->second != static_cast<int>(cell)) {
        const auto victim = static_cast<std::size_t>(m_faults.coupledCells->second);
        // A victim that exists in BAR 1 can lie past the 256 words of BAR 0, so it is checked
        // against the window selected now.
        if (victim < static_cast<std::size_t>(barBytes(m_bar) / 4))
            selectedWords()[victim] = ~selectedWords()[victim];
    }
    if (m_faults.cellsFadeAfter)
        afterWrite(cell, 1);
}

// Requires cellsFadeAfter to be set, since it is dereferenced unchecked; the callers test it. The
// loss is made in the stored word when it is read, so it lasts until the word is written again.
void SdramModel::fadeCells(std::size_t first, std::size_t count)
{
    const std::vector<std::size_t>& fading = m_fading[m_bar];
    const double now = m_now();
    const double after = *m_faults.cellsFadeAfter;
    for (auto it = std::lower_bound(fading.begin(), fading.end(), first);
         it != fading.end() && *it < first + count; ++it) {
        // A word written at second 100 with a limit of 10 is whole at 109.9 and has lost its bit
        // at 110.
        if (now - m_writtenAt[m_bar][static_cast<std::size_t>(it - fading.begin())] < after)
            continue;
        int bit = 0;
        fades(m_bar, *it, &bit);
        selectedWords()[*it] &= ~(1u << bit);
    }
}

void SdramModel::open()
{
    m_open = true;
    findPlainWords();
    emit changed();
}

void SdramModel::close()
{
    m_open = false;
    // Only the held block is dropped. The stored words, window, offset and increment outlast
    // closing and are found again by open.
    m_block.clear();
    findPlainWords();
    emit changed();
}

bool SdramModel::selectBar(std::int32_t bar)
{
    // A refusal returns before anything changes, so the former window and offset stay in force.
    if (!m_open || (bar != 0 && bar != 1) || (bar == 0 && m_faults.bar0Refused))
        return false;
    m_bar = bar;
    m_offset = 0;
    emit changed();
    return true;
}

bool SdramModel::setOffset(std::int32_t byteOffset)
{
    // The highest offset accepted in BAR 0 is 1020, its last whole word.
    if (!m_open || m_faults.offsetsRefused || byteOffset < 0 || byteOffset % 4 != 0 ||
        byteOffset >= barBytes(m_bar))
        return false;
    m_offset = byteOffset;
    emit changed();
    return true;
}

SdramModel::Block SdramModel::checkBlock(std::int32_t byteCount, std::int32_t wordOffset) const
{
    if (!m_open)
        return Block::NotOpen;
    // Comes before the end check because touchedWords does not take negative counts.
    if (byteCount < 0)
        return Block::NegativeCount;
    // The caller counts in words and m_offset in bytes; widening first keeps the multiplication
    // from overflowing 32 bits.
    if (std::int64_t{wordOffset} * 4 != m_offset)
        return Block::OffsetMismatch;
    // At offset 1020 of BAR 0, 4 bytes end exactly at 1024 and pass, while 5 bytes touch two
    // words, reach 1028 and are refused. Zero bytes pass and do nothing.
    if (m_offset + std::int64_t{touchedWords(byteCount)} * 4 > barBytes(m_bar))
        return Block::CrossesEnd;
    return Block::Done;
}

SdramModel::Block SdramModel::writeBlock(std::int32_t pattern, std::int32_t byteCount,
                                         std::int32_t wordOffset)
{
    const Block check = checkBlock(byteCount, wordOffset);
    if (check != Block::Done)
        return check;
    // Ten bytes make two whole words and two bytes of a third.
    const std::size_t count = static_cast<std::size_t>(byteCount / 4);
    // The bytes of a last, partial word (the low ones: the bus is little-endian) keep the
    // pattern's value there; the rest of that word keeps what it held.
    const std::uint32_t partialBytes = static_cast<std::uint32_t>(byteCount % 4);
    // Unsigned arithmetic: the pattern wraps past FFFFFFFF as the hardware's adder does.
    const auto first = static_cast<std::uint32_t>(pattern);
    const std::uint32_t increment = m_increment;
    std::uint32_t* bar = m_bars[m_bar].get();
    const bool cellFaults = m_faults.coupledCells || m_faults.cellsFadeAfter;
    if (addressFaulty()) {
        // Word by word through the faulty lines, in order, so a later word wins a shared cell.
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t cell =
                cellOf(m_offset + std::int64_t{4} * static_cast<std::int64_t>(i));
            // The value follows the word's place in the block, not the cell it lands in, so
            // aliased words still carry different patterns.
            bar[cell] = first + increment * static_cast<std::uint32_t>(i);
            if (cellFaults)
                afterWriteCell(cell);
        }
        if (partialBytes != 0) {
            // One to three bytes remain here, so the shift is at most 24; three give the mask
            // 00FFFFFF.
            const std::uint32_t mask = (1u << (8 * partialBytes)) - 1u;
            const std::uint32_t value = first + increment * static_cast<std::uint32_t>(count);
            const std::size_t at =
                cellOf(m_offset + std::int64_t{4} * static_cast<std::int64_t>(count));
            bar[at] = (bar[at] & ~mask) | (value & mask);
            if (cellFaults)
                afterWriteCell(at);
        }
        return Block::Done;
    }
    std::uint32_t* word = bar + m_offset / 4;
    // Eight words at a time, each from its index: a fixed inner count that the compiler
    // vectorises at -O2. The increment is held locally, since a store through word could
    // otherwise alias the member.
    std::size_t i = 0;
    // Of 19 words, two rounds write 16 and the loop below writes the last three.
    for (; i + 8 <= count; i += 8) {
        const std::uint32_t base = first + increment * static_cast<std::uint32_t>(i);
        for (std::uint32_t k = 0; k < 8; ++k)
            word[i + k] = base + increment * k;
    }
    for (; i < count; ++i)
        word[i] = first + increment * static_cast<std::uint32_t>(i);
    if (partialBytes != 0) {
        const std::uint32_t mask = (1u << (8 * partialBytes)) - 1u;
        const std::uint32_t value = first + increment * static_cast<std::uint32_t>(count);
        // This index stays inside the window because checkBlock counted the partial word as a
        // whole one.
        word[count] = (word[count] & ~mask) | (value & mask);
    }
    if (cellFaults)
        afterWrite(static_cast<std::size_t>(m_offset / 4), count + (partialBytes != 0 ? 1 : 0));
    return Block::Done;
}

SdramModel::Block SdramModel::writeNarrow(int width, int lane, std::uint32_t value,
                                          std::int32_t words, std::int32_t wordOffset)
{
    // Width 2 fits lanes 0 and 2 only: lane 1 is misaligned and lane 3 runs past the word.
    if ((width != 1 && width != 2) || lane < 0 || lane + width > 4 || lane % width != 0)
        return Block::BadLane;
    const Block check = checkBlock(words < 0 ? words : words * 4, wordOffset);
    if (check != Block::Done)
        return check;
    const std::uint32_t enabled = (width == 1 ? 0xFFu : 0xFFFFu) << (8 * lane);
    // The lane that never takes a narrow write keeps its byte.
    const std::uint32_t ignored = m_faults.laneIgnoresNarrowWrites
                                      ? 0xFFu << (8 * (*m_faults.laneIgnoresNarrowWrites & 3))
                                      : 0u;
    // A 16-bit write of ABCD to lane 0 while lane 1 ignores narrow writes has mask 000000FF, so
    // only CD is stored.
    const std::uint32_t mask = enabled & ~ignored;
    const std::uint32_t bits = (value << (8 * lane)) & mask;
    std::uint32_t* bar = m_bars[m_bar].get();
    const auto count = static_cast<std::size_t>(words);
    const bool cellFaults = m_faults.coupledCells || m_faults.cellsFadeAfter;
    // Coupled cells need word order here: a narrow write replaces only some bytes of a victim
    // later in the block, so a flip made before it must survive in the others.
    if (addressFaulty() || m_faults.coupledCells) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t cell =
                addressFaulty() ? cellOf(m_offset + std::int64_t{4} * static_cast<std::int64_t>(i))
                                : static_cast<std::size_t>(m_offset / 4) + i;
            bar[cell] = (bar[cell] & ~mask) | bits;
            if (cellFaults)
                afterWriteCell(cell);
        }
        return Block::Done;
    }
    std::uint32_t* word = bar + m_offset / 4;
    // Four words a vector: the compiler leaves a loop of unknown length scalar at -O2.
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    // Adding a scalar to a zero vector copies it into all four elements.
    const Lanes keep = Lanes{} + ~mask;
    const Lanes set = Lanes{} + bits;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Lanes four;
        // Copied with memcpy because the offset guarantees only 4-byte alignment, not the 16 of a
        // vector.
        std::memcpy(&four, word + i, sizeof four);
        four = (four & keep) | set;
        std::memcpy(word + i, &four, sizeof four);
    }
    for (; i < count; ++i)
        word[i] = (word[i] & ~mask) | bits;
    // Coupled cells took the loop above, so this only stamps the fading cells.
    if (cellFaults)
        afterWrite(static_cast<std::size_t>(m_offset / 4), count);
    return Block::Done;
}

std::size_t SdramModel::cellOf(std::int64_t byteOffset) const
{
    const auto size = static_cast<std::uint64_t>(barBytes(m_bar));
    auto address = static_cast<std::uint64_t>(byteOffset);
    auto wired = [size](int line) { return line >= 2 && (std::uint64_t{1} << line) < size; };
    // Lines beyond the window's size are not wired to it.
    const std::uint64_t wiredLines = (size - 1) & ~std::uint64_t{3};
    address =
        (address & ~(m_faults.linesStuckLow & wiredLines)) | (m_faults.linesStuckHigh & wiredLines);
    if (m_faults.shortedLines) {
        const auto [a, b] = *m_faults.shortedLines;
        if (a != b && wired(a) && wired(b)) {
            const std::uint64_t both = (address >> a) & (address >> b) & 1u;
            address = (address & ~(std::uint64_t{1} << a) & ~(std::uint64_t{1} << b)) | both << a |
                      both << b;
        }
    }
    return static_cast<std::size_t>(address / 4);
}

SdramModel::Block SdramModel::readBlock(std::int32_t byteCount, std::int32_t wordOffset)
{
    const Block check = checkBlock(byteCount, wordOffset);
    if (check != Block::Done) {
        // A block not read leaves nothing for GetValue to pass off as fresh.
        m_block.clear();
        findPlainWords();
        return check;
    }
    const std::uint32_t* bar = m_bars[m_bar].get();
    const std::size_t count = static_cast<std::size_t>(touchedWords(byteCount));
    if (addressFaulty()) {
        m_block.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t cell =
                cellOf(m_offset + std::int64_t{4} * static_cast<std::int64_t>(i));
            // Fading must come before the copy, or this read would still return the lost bit.
            if (m_faults.cellsFadeAfter)
                fadeCells(cell, 1);
            m_block[i] = bar[cell];
        }
    } else {
        if (m_faults.cellsFadeAfter)
            fadeCells(static_cast<std::size_t>(m_offset / 4), count);
        const std::uint32_t* word = bar + m_offset / 4;
        m_block.assign(word, word + count);
    }
    if (m_faults.shortedBits && m_faults.shortedBits->first != m_faults.shortedBits->second) {
        const int a = m_faults.shortedBits->first & 31;
        const int b = m_faults.shortedBits->second & 31;
        const std::uint32_t pair = (1u << a) | (1u << b);
        for (std::uint32_t& w : m_block) {
            // With bits 0 and 1 shorted, a stored 01 reads as 00 and 11 stays 11.
            const std::uint32_t both = (w >> a) & (w >> b) & 1u;
            w = (w & ~pair) | (both ? pair : 0u);
        }
    }
    // Applied after the short, so a stuck bit keeps its forced level even when it is one of the
    // shorted pair.
    if (const std::uint32_t stuck = m_faults.bitsStuckLow | m_faults.bitsStuckHigh; stuck != 0) {
        const std::uint32_t high = m_faults.bitsStuckHigh;
        for (std::uint32_t& w : m_block)
            w = (w & ~stuck) | high;
    }
    // Zero would divide by zero in the remainder below, so it counts as no flicker.
    if (m_faults.readsFlicker && *m_faults.readsFlicker > 0) {
        const auto oneIn = static_cast<std::uint64_t>(*m_faults.readsFlicker);
        for (std::uint32_t& w : m_block) {
            // Advances once for each word read and carries on between blocks, so the words hit
            // depend on all reads since the seed was set.
            m_flicker = m_flicker * 6364136223846793005u + 1442695040888963407u;
            if ((m_flicker >> 33) % oneIn == 0)
                w ^= 1u << ((m_flicker >> 20) & 31u);
        }
    }
    findPlainWords();
    return Block::Done;
}

std::span<const std::uint32_t> SdramModel::memory(int bar) const
{
    // Any number but 0 gives BAR 1.
    const int b = bar == 0 ? 0 : 1;
    return {m_bars[b].get(), static_cast<std::size_t>(barBytes(b) / 4)};
}

void SdramModel::setFaults(const SdramFaults& faults)
{
    // The flicker is told again from its seed whenever it is set anew.
    if (faults.readsFlicker != m_faults.readsFlicker)
        m_flicker = kFlickerSeed;
    // The held block keeps its words: new data faults show from the next read, while a failing
    // index takes effect at once.
    m_faults = faults;
    findPlainWords();
    emit changed();
}

// Must run after each change to m_open, m_block or the faults, because value indexes the block
// unchecked below this count. With 100 words held and index 10 failing, the count is 10; words 11
// to 99 are still found by the slower path.
void SdramModel::findPlainWords()
{
    std::size_t plain = m_open ? m_block.size() : 0;
    if (m_faults.getValueFailsAt && *m_faults.getValueFailsAt >= 0)
        plain = std::min(plain, static_cast<std::size_t>(*m_faults.getValueFailsAt));
    m_plainWords = plain;
}
