#pragma once

#include <QObject>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Faults a bench engineer can set on the virtual SDRAM.
struct SdramFaults
{
    bool bar0Refused = false;
    // Every offset refused, the base included.
    bool offsetsRefused = false;
    // GetValue fails for this index of the block read.
    std::optional<std::int32_t> getValueFailsAt;
    // Data bits forced to 0 (bitsStuckLow) or 1 (bitsStuckHigh) in every word read; a bit
    // is in one mask at most.
    std::uint32_t bitsStuckLow = 0;
    std::uint32_t bitsStuckHigh = 0;
    // Two data bits shorted together: each reads as both ANDed, as a low driver wins.
    std::optional<std::pair<int, int>> shortedBits;
    // Address lines (each the bit of the byte address it carries, 2 to 21) stuck at 0 or 1,
    // so the words on either side of one reach the same cell; a line is in one mask at most.
    std::uint32_t linesStuckLow = 0;
    std::uint32_t linesStuckHigh = 0;
    // Two address lines shorted together: each carries both ANDed.
    std::optional<std::pair<int, int>> shortedLines;
    // A byte lane (0: D0 to D7, ... 3: D24 to D31) whose byte enable never comes on for a
    // narrow write: 8- and 16-bit writes leave its byte as it was; 32-bit writes reach it.
    std::optional<int> laneIgnoresNarrowWrites;
    // Cells that lose their charge: a seeded few words (one in kFadingOneIn) each lose one
    // seeded bit (it reads 0 from then on) once this many seconds have passed since the word
    // was last written.
    std::optional<int> cellsFadeAfter;
    // Two coupled cells, as word indexes in the selected window: every write to the first
    // inverts every bit of the second.
    std::optional<std::pair<int, int>> coupledCells;
    // One word read in this many, seeded, comes back with one bit flipped; what is stored
    // stays right, so a second read of it is right.
    std::optional<int> readsFlicker;

    bool operator==(const SdramFaults&) const = default;
};

// The SDRAM behind two base address windows: BAR 0 of 1024 bytes and BAR 1 of 4 MiB. Every
// access is checked against the selected window, so none ever leaves it.
class SdramModel : public QObject
{
    Q_OBJECT

public:
    enum class Block
    {
        Done,
        NotOpen,
        NegativeCount,
        OffsetMismatch,
        CrossesEnd,
        // A narrow write of a width other than 1 or 2 bytes, or to a lane it does not fit.
        BadLane
    };

    static constexpr std::int64_t barBytes(int bar) { return bar == 0 ? 1024 : 4194304; }
    // One word in this many fades under cellsFadeAfter.
    static constexpr std::uint32_t kFadingOneIn = 1024;
    // The seconds the model goes by, for cells that fade: the system's steady clock unless
    // a test gives it virtual time.
    using Clock = std::function<double()>;
    // Every word counts as written when the clock is set.
    void setClock(Clock now);
    // Whether a word fades under cellsFadeAfter, and the bit it loses.
    static bool fades(int bar, std::size_t word, int* bit = nullptr);
    // How many words a block of byteCount bytes (not negative) touches.
    static constexpr std::int64_t touchedWords(std::int32_t byteCount)
    {
        return (std::int64_t{byteCount} + 3) / 4;
    }

    explicit SdramModel(QObject* parent = nullptr);

    void open();
    void close();
    bool isOpen() const { return m_open; }

    // Selects window 0 or 1 and returns to its base; false when refused.
    bool selectBar(std::int32_t bar);
    int selectedBar() const { return m_bar; }

    // Accepts a multiple of 4 inside the selected window.
    bool setOffset(std::int32_t byteOffset);
    std::int64_t acceptedOffset() const { return m_offset; }

    void setIncrement(std::int32_t increment) { m_increment = increment; }

    // The words that byteCount bytes touch (a partial last word counted whole) from the
    // accepted offset, which wordOffset must name again. A write changes only the bytes
    // counted; a read holds every word touched. A block that would cross the window's end is
    // refused whole.
    Block writeBlock(std::int32_t pattern, std::int32_t byteCount, std::int32_t wordOffset);
    // Into byte lane lane (0 to 3; 0 or 2 for width 2) of each of words words from the
    // accepted offset, the low width (1 or 2) bytes of value: one narrow write per word,
    // which reaches only the bytes whose lanes it enables. Refused as writeBlock refuses.
    Block writeNarrow(int width, int lane, std::uint32_t value, std::int32_t words,
                      std::int32_t wordOffset);
    Block readBlock(std::int32_t byteCount, std::int32_t wordOffset);
    // A word of the block last read, or empty outside it (or at a failing index).
    // Inline: the memory test asks for every word of a window this way.
    std::optional<std::uint32_t> value(std::int32_t index) const
    {
        // A negative index is a huge one.
        const auto at = static_cast<std::uint64_t>(std::int64_t{index});
        // One comparison for the words before any failing one, so a loop of calls stays short.
        // Never more plain words than held ones, so the word needs no check of its own.
        if (at < m_plainWords) [[likely]]
            return m_block.data()[at];
        if (!m_open || at >= m_block.size() || m_faults.getValueFailsAt == index)
            return std::nullopt;
        return m_block[at];
    }
    // How many words of the held block from its start value yields as they are.
    std::size_t plainWords() const { return m_plainWords; }

    std::span<const std::uint32_t> memory(int bar) const;
    std::span<const std::uint32_t> heldBlock() const { return m_block; }

    const SdramFaults& faults() const { return m_faults; }
    void setFaults(const SdramFaults& faults);

signals:
    // After every change of the selected window, the accepted offset or the faults; as the
    // board's model says it, so every watcher hears it.
    void changed();

private:
    Block checkBlock(std::int32_t byteCount, std::int32_t wordOffset) const;
    bool addressFaulty() const
    {
        return (m_faults.linesStuckLow | m_faults.linesStuckHigh) != 0 || m_faults.shortedLines;
    }
    // The word index in the selected window that a byte offset reaches through the faulty
    // address lines; lines beyond the window's size are not wired to it.
    std::size_t cellOf(std::int64_t byteOffset) const;
    void findPlainWords();
    // After words [first, first + count) of the selected window were written, in order:
    // the coupled cell's flip, and the fading cells' time of writing.
    void afterWrite(std::size_t first, std::size_t count);
    void afterWriteCell(std::size_t cell);
    // Fading cells in [first, first + count) of the selected window that have lost their bit.
    void fadeCells(std::size_t first, std::size_t count);
    std::uint32_t* selectedWords() const { return m_bars[m_bar].get(); }

    struct FreeWords
    {
        void operator()(std::uint32_t* words) const { std::free(words); }
    };
    // The windows' words, zero from the start: calloc takes them from pages the system
    // hands over cleared, so the 4 MiB of BAR 1 cost no time until they are used.
    std::unique_ptr<std::uint32_t[], FreeWords> m_bars[2];
    std::vector<std::uint32_t> m_block;
    // The words of the held block from its start that value yields as they are: those before
    // a failing index, none while closed.
    std::size_t m_plainWords = 0;
    bool m_open = false;
    int m_bar = 1;
    std::int64_t m_offset = 0;
    std::uint32_t m_increment = 0;
    SdramFaults m_faults;
    Clock m_now;
    // The fading words of each window, rising, and when each was last written.
    std::vector<std::size_t> m_fading[2];
    std::vector<double> m_writtenAt[2];
    std::uint64_t m_flicker = 0;
};
