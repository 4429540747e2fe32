/*
 * Checks that the word-run loops of word_access.h touch a device window with exactly one 32-bit
 * access per word, in ascending order. Each run test makes a fresh Recording, hands the loop an
 * accessor pointing at it, and compares the resulting log with a list of accesses worked out
 * separately. Comparing whole logs catches an extra, missing, reordered or wrongly sized access,
 * which a look at the final memory could miss. The last test turns to the component's own accessor
 * over plain memory, to check byte order.
 */
#include "components/sysfs_pci/word_access.h"

#include <QtTest>

#include <type_traits>
#include <vector>

namespace {

struct Access
{
    char kind; // 'L' load, 'S' store
    std::size_t index;
    std::size_t bytes;
    std::uint32_t value;
    // Equality covers the width too, so a right value moved with the wrong access size still
    // fails.
    bool operator==(const Access&) const = default;
};

// A device window that records every access made to it, with the width the loop used. The
// loops take their accessor by value, so it points at the record.
struct Recording
{
    std::vector<Access> log;
    // Rows must stay within these 512 words, since at() throws beyond them; the furthest run ends
    // at word 399.
    std::vector<std::uint32_t> memory = std::vector<std::uint32_t>(512, 0x5A5A5A5Au);
};

// Copies share one log through the pointer, so the Recording must outlive the loop. The methods
// can be const because they change only what the pointer refers to.
struct RecordingWords
{
    Recording* record;

    std::uint32_t load(std::size_t index) const
    {
        record->log.push_back({'L', index, sizeof(std::uint32_t), record->memory.at(index)});
        return record->memory.at(index);
    }
    // T is deduced from what the loop passes, so a 64-bit store would be logged as 8 bytes and
    // fail against the expected 4.
    template <class T> void store(std::size_t index, T value) const
    {
        record->log.push_back({'S', index, sizeof(T), static_cast<std::uint32_t>(value)});
        record->memory.at(index) = static_cast<std::uint32_t>(value);
    }
};

// The component's own accessor is a 32-bit volatile word, nothing wider or narrower.
static_assert(std::is_same_v<decltype(std::declval<pci::MappedWords>().load(0)), std::uint32_t>);
static_assert(std::is_constructible_v<pci::MappedWords, volatile std::uint32_t*>);
static_assert(!std::is_constructible_v<pci::MappedWords, volatile std::uint64_t*>);
static_assert(!std::is_constructible_v<pci::MappedWords, volatile std::uint8_t*>);

} // namespace

class TestWordAccess : public QObject
{
    Q_OBJECT

private slots:
    void oneStorePerWordAscending_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<quint32>("pattern");
        QTest::addColumn<quint32>("increment");
        QTest::newRow("nothing") << 0 << 0 << 0xA0A0A0A0u << 0x10u;
        QTest::newRow("one word") << 0 << 1 << 0xA0A0A0A0u << 0x10u;
        QTest::newRow("five from word 3") << 3 << 5 << 0xA0A0A0A0u << 0x10u;
        QTest::newRow("an odd start and length") << 251 << 13 << 7u << 3u;
        QTest::newRow("two rounds of eight") << 0 << 16 << 0xA0A0A0A0u << 0x10u;
        // 203 words are 25 rounds of eight and a tail of three.
        QTest::newRow("rounds and a tail") << 40 << 203 << 1u << 0x01000001u;
        // Unsigned arithmetic wraps: the stores are FFFFFFFE, FFFFFFFF, 0 and 1.
        QTest::newRow("wrapping past FFFFFFFF") << 100 << 4 << 0xFFFFFFFEu << 1u;
        // Adding FFFFFFFF is subtracting one modulo 2^32, giving 5, 4, 3.
        QTest::newRow("a negative increment") << 10 << 3 << 5u << 0xFFFFFFFFu;
    }
    void oneStorePerWordAscending()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(quint32, pattern);
        QFETCH(quint32, increment);
        Recording record;
        pci::writeWordRun(RecordingWords{&record}, static_cast<std::size_t>(first),
                          static_cast<std::size_t>(count), pattern, increment);
        std::vector<Access> expected;
        for (int i = 0; i < count; ++i)
            expected.push_back({'S', static_cast<std::size_t>(first + i), 4,
                                pattern + increment * static_cast<std::uint32_t>(i)});
        // No read-back, no second store, no store outside the run.
        QVERIFY(record.log == expected);
    }

    void oneLoadPerWordAscending_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("nothing") << 7 << 0;
        QTest::newRow("one word") << 0 << 1;
        QTest::newRow("four from word 9") << 9 << 4;
        QTest::newRow("an odd count") << 5 << 7;
        QTest::newRow("a hundred from word 300") << 300 << 100;
    }
    void oneLoadPerWordAscending()
    {
        QFETCH(int, first);
        QFETCH(int, count);
        Recording record;
        // Each word holds three times its index, so a load from the wrong place shows in the
        // value: word 9 must give 27.
        for (std::size_t i = 0; i < record.memory.size(); ++i)
            record.memory[i] = static_cast<std::uint32_t>(i * 3);
        // The extra last element is a guard that must survive, showing that the loop writes no
        // more than count values.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(count) + 1, 0xCCCCCCCCu);
        pci::readWordRun(RecordingWords{&record}, static_cast<std::size_t>(first),
                         static_cast<std::size_t>(count), out.data());
        std::vector<Access> expected;
        for (int i = 0; i < count; ++i) {
            const auto index = static_cast<std::size_t>(first + i);
            expected.push_back({'L', index, 4, static_cast<std::uint32_t>(index * 3)});
            QCOMPARE(out[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(index * 3));
        }
        QVERIFY(record.log == expected);
        QCOMPARE(out.back(), 0xCCCCCCCCu);
    }

    // Both loops share one record, so the log also proves that all three stores come before the
    // first load.
    void writeThenReadBackKeepsItsOrder()
    {
        Recording record;
        pci::writeWordRun(RecordingWords{&record}, 4, 3, 1, 1);
        std::uint32_t out[3] = {};
        pci::readWordRun(RecordingWords{&record}, 4, 3, out);
        const std::vector<Access> expected = {{'S', 4, 4, 1}, {'S', 5, 4, 2}, {'S', 6, 4, 3},
                                              {'L', 4, 4, 1}, {'L', 5, 4, 2}, {'L', 6, 4, 3}};
        QVERIFY(record.log == expected);
    }

    void mappedWordsAreLittleEndian()
    {
        // The component's accessor over plain memory: bytes in PCI order, values back whole.
        alignas(4) unsigned char bytes[8] = {};
        // The cast relies on the buffer's alignas(4), as a 32-bit access needs an aligned address.
        auto* base = reinterpret_cast<volatile std::uint32_t*>(bytes);
        const pci::MappedWords words(base);
        words.store(1, 0x12345678u);
        // Word 1 starts at byte 4, and the least significant byte, 0x78, comes first whatever the
        // host's order.
        QCOMPARE(bytes[4], 0x78);
        QCOMPARE(bytes[5], 0x56);
        QCOMPARE(bytes[6], 0x34);
        QCOMPARE(bytes[7], 0x12);
        QCOMPARE(bytes[0], 0);
        QCOMPARE(words.load(1), 0x12345678u);
        QCOMPARE(pci::toLittleEndian(0x11223344u),
                 std::endian::native == std::endian::little ? 0x11223344u : 0x44332211u);
    }
};

QTEST_GUILESS_MAIN(TestWordAccess)
#include "tst_word_access.moc"
