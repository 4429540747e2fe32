/*
 * Checks a simulated memory with two windows, BAR 0 and BAR 1, at two levels. The direct tests
 * drive VirtualSdram through Component, whose helpers turn status out-parameters into return
 * values, and compare the results with the words SdramModel holds. The window tests build a
 * VirtualRig, click and type in panel1 and the bench window, then look at the text dump, the
 * recorded messages and the same model. A block access follows a fixed order: open, select a BAR,
 * set the byte offset, write or read with the matching word offset, then fetch words by index.
 * Refused blocks are reported by messages that arrive once events run.
 */
#include "apps/memprobe/composition.h"
#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/bench/fault_table.h"
#include "components/virtual_sdram/bench/virtual_bench.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "panel1_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QtTest>

#include <limits>
#include <vector>

namespace {

// The extremes of the signed 32-bit arguments. Adding to them or multiplying them by 4 overflows
// 32 bits, so they show whether a range check depends on arithmetic that can wrap.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Copies the words of both windows, so a later change in the model cannot alter a snapshot already
// taken. The defaulted comparison covers both vectors: one changed word in either BAR makes two
// snapshots unequal.
struct Snapshot
{
    std::vector<std::uint32_t> bar0;
    std::vector<std::uint32_t> bar1;

    explicit Snapshot(const SdramModel& m)
        : bar0(m.memory(0).begin(), m.memory(0).end()), bar1(m.memory(1).begin(), m.memory(1).end())
    {}
    bool operator==(const Snapshot&) const = default;
};

// An open VirtualSdram whose messages are collected once events run.
struct Component
{
    // Must stay declared before sdram, whose initializer takes the model; members are built in
    // this order and destroyed in reverse, so the model also outlives the component using it.
    SdramModel model;
    VirtualSdram sdram{model};
    QStringList messages;

    Component()
    {
        // The handler captures this, so a Component has to stay where it was built. Source and
        // text are joined as "source: text", the form the refusal tests compare against.
        sdram.setMessageHandler([this](const std::string& msg, const std::string& source) {
            messages << QString::fromStdString(source) + ": " + QString::fromStdString(msg);
        });
        std::int32_t status = 0;
        sdram.OpenSdram(&status);
    }
    std::int32_t select(std::int32_t bar)
    {
        // The helpers start status at -1, which is neither the 1 of success nor the 0 of refusal,
        // so a call that never sets its status fails the comparison instead of passing by chance.
        std::int32_t status = -1;
        sdram.SelectBar(bar, &status);
        return status;
    }
    std::int32_t offset(std::int32_t bytes)
    {
        std::int32_t status = -1;
        sdram.SetOffset(bytes, &status);
        return status;
    }
    // The word offset repeats in words what offset() set in bytes: after offset(20000) the
    // matching value is 5000. A different one is refused, as refusedBlocks shows. The byte count
    // need not be a multiple of 4.
    std::int32_t write(std::int32_t pattern, std::int32_t bytes, std::int32_t wordOffset)
    {
        std::int32_t status = -1;
        sdram.WriteBlock(pattern, bytes, wordOffset, &status);
        return status;
    }
    std::int32_t read(std::int32_t bytes, std::int32_t wordOffset)
    {
        std::int32_t status = -1;
        sdram.ReadBlock(bytes, wordOffset, &status);
        return status;
    }
    // Returns the word and the status together so that one comparison covers both. The word starts
    // at -1, so the {0, 0} expected for a bad index proves that GetValue wrote the 0 itself. The
    // cast makes patterns with the top bit set comparable as unsigned numbers.
    std::pair<std::uint32_t, std::int32_t> value(std::int32_t index)
    {
        std::int32_t word = -1;
        std::int32_t status = -1;
        sdram.GetValue(index, &word, &status);
        return {static_cast<std::uint32_t>(word), status};
    }
};

// panel1 on a VirtualSdram with its bench view beside it.
struct VirtualRig
{
    // Declaration order matters here: window is declared after sdram, messages and endCodes, so it
    // is destroyed before the objects it was built on.
    VirtualSdramBench sdram;
    SdramModel& model = sdram.model();
    MessageRecorder messages;
    QList<int> endCodes;
    std::unique_ptr<panel1> window;
    SdramBenchWindow* bench = sdram.view();

    VirtualRig()
    {
        window = std::make_unique<panel1>(
            panelOnVirtualSdram(sdram, messages, [this](int code) { endCodes << code; }));
        window->load();
        window->show();
        bench->show();
        // The bench is shown after panel1, so panel1 is activated again. The tests that type an
        // offset rely on focus moving between its controls, and Qt delivers focus changes to the
        // active window. A failure to become active only warns, so tests that don't need focus can
        // still run.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("panel1 did not become active");
    }
    // Finds a child by object name and type. A missing name ends the whole test program through
    // qFatal, so callers can use the pointer without a null check; a probe for a control that may
    // be absent has to call findChild itself, as benchLineFaultsShowInTheDump does.
    template <class T> T* in(QWidget* parent, const char* name)
    {
        auto* found = parent->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    QLineEdit* text(const char* name) { return in<QLineEdit>(window.get(), name); }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    void click(const char* name) { click(in<QWidget>(window.get(), name)); }
    void clickBench(const char* name)
    {
        // Clicks near the left edge, where the tick mark is. A check box stretched wider than its
        // label does not react to a click in the empty part, which is where its centre can lie.
        auto* box = in<QCheckBox>(bench, name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    QStringList rows()
    {
        // One entry for each line of the dump. An empty dump gives a list holding one empty
        // string, not an empty list.
        return in<QPlainTextEdit>(window.get(), "txtShow")->toPlainText().split('\n');
    }
    QString benchText(const char* name) { return in<QLabel>(bench, name)->text(); }
};

} // namespace

class TestVirtualSdram : public QObject
{
    Q_OBJECT

private slots:
    void roundTripRisesByTheIncrementAndWraps()
    {
        Component c;
        QCOMPARE(c.select(1), 1);
        // 5000 words of 4 bytes put the block at byte 20000; the 4096 bytes written next are 1024
        // words, so they fill words 5000 to 6023.
        QCOMPARE(c.offset(4 * 5000), 1);
        c.sdram.SetIncrement(0x01000001);
        QCOMPARE(c.write(static_cast<std::int32_t>(0xF0000000u), 4096, 5000), 1);
        QCOMPARE(c.read(4096, 5000), 1);
        std::uint32_t expected = 0xF0000000u;
        bool wrapped = false;
        for (std::int32_t i = 0; i < 1024; ++i, expected += 0x01000001u) {
            const auto [word, status] = c.value(i);
            QCOMPARE(status, 1);
            QCOMPARE(word, expected);
            // The pattern passes 32 bits at index 16: 0xF0000000 plus 16 times 0x01000001 is
            // 0x100000010, which is kept as 0x00000010. The flag proves that the loop really went
            // through such a wrap; i > 0 leaves out the starting word.
            wrapped = wrapped || (i > 0 && word < 0x10000000u);
        }
        QVERIFY(wrapped);
        // Indexes count from the start of the block read, so 1023 is the last one held and 1024
        // fails, although the window itself goes on.
        QCOMPARE(c.value(1024).second, 0);
        // Only those 1024 words changed.
        const auto bar1 = c.model.memory(1);
        // The neighbours on either side, words 4999 and 6024, still hold the 0 the memory starts
        // with.
        QCOMPARE(bar1[4999], 0u);
        QCOMPARE(bar1[6024], 0u);
        QVERIFY(c.messages.isEmpty());
    }

    void wholeWindowsAndTheirLastWords()
    {
        Component c;
        QCOMPARE(c.select(0), 1);
        QCOMPARE(c.offset(0), 1);
        c.sdram.SetIncrement(1);
        // 1024 bytes fill BAR 0 exactly. With pattern 0 and increment 1 each word holds its own
        // index, so the last, 255, holds 255.
        QCOMPARE(c.write(0, 1024, 0), 1);
        QCOMPARE(c.model.memory(0)[255], 255u);
        // Byte 1020 is word 255, the last place a 4-byte block fits: 1020 + 4 = 1024 ends on the
        // window's edge and is still accepted.
        QCOMPARE(c.offset(1020), 1);
        QCOMPARE(c.write(7, 4, 255), 1);
        QCOMPARE(c.model.memory(0)[255], 7u);

        QCOMPARE(c.select(1), 1);
        QCOMPARE(c.offset(0), 1);
        // The same two checks at the size of BAR 1: 4194304 bytes are 1048576 words, so the last
        // index is 1048575 and its byte offset 4194300.
        QCOMPARE(c.write(0, 4194304, 0), 1);
        QCOMPARE(c.read(4194304, 0), 1);
        QCOMPARE(c.value(1048575), (std::pair<std::uint32_t, std::int32_t>{1048575u, 1}));
        QCOMPARE(c.offset(4194300), 1);
        QCOMPARE(c.write(9, 4, 1048575), 1);
        QCOMPARE(c.model.memory(1)[1048575], 9u);
        // BAR 0 is a memory of its own.
        QCOMPARE(c.model.memory(0)[255], 7u);
    }

    // A byte count that ends inside a word: the read holds that word whole, the write
    // changes only its bytes counted (the low ones).
    void partialWordsAreReadWhole_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("wordsHeld");
        QTest::addColumn<quint32>("lastWordAfterWrite");
        // With pattern 1 and increment 0x10 the second word would be 0x00000011. Six bytes cover
        // word 0 and the low half of word 1, so over the 0xEEEEEEEE fill word 1 becomes
        // 0xEEEE0011.
        QTest::newRow("1.5 words") << 6 << 2 << quint32(0xEEEE0011u);
        QTest::newRow("0.5 word") << 2 << 1 << quint32(0xEEEE0001u);
        QTest::newRow("a quarter word") << 1 << 1 << quint32(0xEEEEEE01u);
        QTest::newRow("three quarters") << 3 << 1 << quint32(0xEE000001u);
        QTest::newRow("whole words") << 8 << 2 << quint32(0x00000011u);
        // A count of zero is accepted, changes nothing and leaves no word to fetch, so even index
        // 0 fails afterwards.
        QTest::newRow("nothing") << 0 << 0 << quint32(0xEEEEEEEEu);
    }
    void partialWordsAreReadWhole()
    {
        QFETCH(int, bytes);
        QFETCH(int, wordsHeld);
        QFETCH(quint32, lastWordAfterWrite);
        Component c;
        QCOMPARE(c.select(0), 1);
        QCOMPARE(c.offset(0), 1);
        c.sdram.SetIncrement(0);
        // Fills four words with a value no row writes, so each byte left alone stays recognisable.
        // The increment is 0 here to make the words equal, and is changed only for the write under
        // test.
        QCOMPARE(c.write(static_cast<std::int32_t>(0xEEEEEEEEu), 16, 0), 1);
        c.sdram.SetIncrement(0x10);
        QCOMPARE(c.write(1, bytes, 0), 1);
        QCOMPARE(c.read(bytes, 0), 1);
        for (int i = 0; i < wordsHeld; ++i)
            QCOMPARE(c.value(i).second, 1);
        QCOMPARE(c.value(wordsHeld).second, 0);
        // With no words held there is no last word; max keeps the index at 0, where the fill must
        // still be intact.
        const int last = std::max(0, wordsHeld - 1);
        QCOMPARE(c.model.memory(0)[last], lastWordAfterWrite);
        // Nothing past the bytes counted changed.
        QCOMPARE(c.model.memory(0)[2], 0xEEEEEEEEu);
        QVERIFY(c.messages.isEmpty());
    }

    // Through the window: fractional word counts pass the checks and read back whole.
    void fractionalWordsThroughTheWindow_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("dump");
        // The numbers of words shown agree with rounding to the nearest whole word: 1.5 gives two,
        // 0.6 gives one and 2.4 gives two.
        QTest::newRow("1.5") << "1.5"
                             << "0000000: A0A0A0A0 A0A0A0B0";
        QTest::newRow("0.6") << "0.6"
                             << "0000000: A0A0A0A0";
        QTest::newRow("2.4") << "2.4"
                             << "0000000: A0A0A0A0 A0A0A0B0";
    }
    void fractionalWordsThroughTheWindow()
    {
        QFETCH(QString, words);
        QFETCH(QString, dump);
        VirtualRig rig;
        // Writes with the window's starting settings before the word count is changed, so the
        // memory past the fractional count holds pattern words too. Any extra word in the dump
        // would therefore come from the read.
        rig.click("btnWrite");
        rig.text("txtWords")->setText(words);
        rig.click("btnRead");
        QCOMPARE(rig.rows(), QStringList{dump});
        QCoreApplication::processEvents();
        QVERIFY(rig.messages.messages.empty());
    }

    // Whatever numbers come in, no access leaves the selected window and a refused block
    // touches nothing.
    void refusedBlocks_data()
    {
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("wordOffset");
        QTest::addColumn<QString>("why");
        // 1000 + 28 = 1028, one word past the 1024 bytes of BAR 0. The offset is valid by itself,
        // so the refusal has to come from the sum of offset and byte count.
        QTest::newRow("BAR 0 one word past the end")
            << 0 << 1000 << 28 << 250 << "would cross the end of BAR 0";
        QTest::newRow("BAR 0 from the base, 257 words")
            << 0 << 0 << 1028 << 0 << "would cross the end of BAR 0";
        // Starts in the last word and ends at byte 1026. Partial words are allowed, but their
        // bytes must still lie inside the window.
        QTest::newRow("BAR 0 part of a word past the end")
            << 0 << 1020 << 6 << 255 << "would cross the end of BAR 0";
        QTest::newRow("BAR 1 one word past the end")
            << 1 << 4194300 << 8 << 1048575 << "would cross the end of BAR 1";
        QTest::newRow("largest byte count") << 1 << 0 << kMax << 0 << "would cross the end";
        QTest::newRow("negative byte count") << 1 << 0 << -4 << 0 << "is negative";
        QTest::newRow("smallest byte count") << 1 << 0 << kMin << 0 << "is negative";
        QTest::newRow("word offset not the one set")
            << 1 << 400 << 4 << 99 << "does not match the offset set";
        // 1073741824 times 4 is 2 to the power 32, which becomes 0 in 32 bits and would then seem
        // to match the offset 0 set. The comparison must not be made on the wrapped product.
        QTest::newRow("word offset whose bytes wrap")
            << 1 << 0 << 4 << 1073741824 << "does not match the offset set";
        QTest::newRow("smallest word offset") << 1 << 0 << 4 << kMin << "does not match";
    }
    void refusedBlocks()
    {
        QFETCH(int, bar);
        QFETCH(int, offset);
        QFETCH(int, bytes);
        QFETCH(int, wordOffset);
        QFETCH(QString, why);

        Component c;
        QCOMPARE(c.select(bar), 1);
        QCOMPARE(c.offset(offset), 1);
        c.sdram.SetIncrement(1);
        // Leaves a good block of one word in the component, so the later failure of value(0) shows
        // that a refused read also drops the block held before it.
        QCOMPARE(c.read(4, offset / 4), 1);
        const Snapshot before(c.model);

        // The two refused calls run in this order, and the messages are expected in the same
        // order, one for each call.
        QCOMPARE(c.write(-1, bytes, wordOffset), 0);
        QCOMPARE(c.read(bytes, wordOffset), 0);
        QVERIFY(Snapshot(c.model) == before);
        QCOMPARE(c.value(0).second, 0);
        // The refusal is told to the user, after the call has returned.
        QVERIFY(c.messages.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(c.messages.size(), 2);
        QVERIFY2(c.messages[0].startsWith("Virtual SDRAM: WriteBlock refused: "),
                 qPrintable(c.messages[0]));
        QVERIFY2(c.messages[0].contains(why), qPrintable(c.messages[0]));
        QVERIFY2(c.messages[1].startsWith("Virtual SDRAM: ReadBlock refused: "),
                 qPrintable(c.messages[1]));
    }

    void refusedOffsetsAndWindows_data()
    {
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("offset");
        QTest::newRow("negative") << 1 << -4;
        QTest::newRow("not a multiple of 4") << 1 << 10;
        QTest::newRow("BAR 0 end") << 0 << 1024;
        QTest::newRow("BAR 1 end") << 1 << 4194304;
        QTest::newRow("largest") << 1 << kMax;
        QTest::newRow("smallest") << 1 << kMin;
    }
    void refusedOffsetsAndWindows()
    {
        QFETCH(int, bar);
        QFETCH(int, offset);
        Component c;
        // Bar and offset are first set to accepted values. The refused calls after them must leave
        // both as they were, so the model still reports offset 12 and the BAR of the row.
        QCOMPARE(c.select(bar), 1);
        QCOMPARE(c.offset(12), 1);
        QCOMPARE(c.offset(offset), 0);
        QCOMPARE(c.model.acceptedOffset(), 12);
        QCOMPARE(c.select(2), 0);
        QCOMPARE(c.select(-1), 0);
        QCOMPARE(c.model.selectedBar(), bar);
    }

    void getValueOutsideTheBlock()
    {
        Component c;
        c.select(1);
        c.offset(0);
        // 16 bytes are four words, so 4 is the first index past the block. A refused index gives
        // the word 0 together with status 0.
        QCOMPARE(c.read(16, 0), 1);
        for (const std::int32_t index : {-1, 4, kMax, kMin})
            QCOMPARE(c.value(index), (std::pair<std::uint32_t, std::int32_t>{0u, 0}));
    }

    // A failing index set, moved or cleared after the block was read counts from the next
    // GetValue on, as does a close; the words on either side of it stay readable.
    void getValueFailingIndexFollowsLaterChanges_data()
    {
        QTest::addColumn<std::optional<std::int32_t>>("failsAt");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<QList<int>>("refused");
        QTest::newRow("none") << std::optional<std::int32_t>{} << false << QList<int>{};
        QTest::newRow("first") << std::optional<std::int32_t>{0} << false << QList<int>{0};
        QTest::newRow("middle") << std::optional<std::int32_t>{2} << false << QList<int>{2};
        QTest::newRow("last") << std::optional<std::int32_t>{3} << false << QList<int>{3};
        // The failing index may lie outside the four words held, above or below; then no valid
        // index is affected and all four stay readable.
        QTest::newRow("beyond") << std::optional<std::int32_t>{9} << false << QList<int>{};
        QTest::newRow("negative") << std::optional<std::int32_t>{-1} << false << QList<int>{};
        QTest::newRow("closed") << std::optional<std::int32_t>{} << true << QList<int>{0, 1, 2, 3};
    }

    void getValueFailingIndexFollowsLaterChanges()
    {
        QFETCH(std::optional<std::int32_t>, failsAt);
        QFETCH(bool, closeAfter);
        QFETCH(QList<int>, refused);
        Component c;
        SdramFaults f;
        // Every row starts with index 1 failing, which is checked once after the read. The row's
        // own setting then replaces it without a new ReadBlock, so word 1 has to become readable
        // again in the rows that don't refuse it.
        f.getValueFailsAt = 1;
        c.model.setFaults(f);
        c.select(1);
        c.offset(0);
        c.sdram.SetIncrement(1);
        QCOMPARE(c.write(100, 16, 0), 1);
        QCOMPARE(c.read(16, 0), 1);
        QCOMPARE(c.value(1).second, 0);
        f.getValueFailsAt = failsAt;
        c.model.setFaults(f);
        if (closeAfter)
            c.sdram.CloseSdram();
        for (std::int32_t i = 0; i < 4; ++i) {
            // The block was written from 100 in steps of 1, so index i must give 100 + i wherever
            // it is not refused.
            const auto expected = refused.contains(i)
                                      ? std::pair<std::uint32_t, std::int32_t>{0u, 0}
                                      : std::pair<std::uint32_t, std::int32_t>{100u + i, 1};
            QCOMPARE(c.value(i), expected);
        }
    }

    void closedSdramAnswersButDoesNothing()
    {
        Component c;
        c.sdram.CloseSdram();
        QCOMPARE(c.select(1), 0);
        QCOMPARE(c.offset(0), 0);
        // Taken after the close, so the comparison covers just the write, which answers 0 and must
        // leave both memories unchanged.
        const Snapshot before(c.model);
        QCOMPARE(c.write(1, 4, 0), 0);
        QVERIFY(Snapshot(c.model) == before);
    }

    void messagesDieWithTheComponent()
    {
        SdramModel model;
        int delivered = 0;
        {
            // The inner scope destroys sdram before events run. The counter lives outside it, so a
            // message still delivered after the destruction would be counted and fail the test.
            VirtualSdram sdram(model);
            sdram.setMessageHandler([&](const std::string&, const std::string&) { ++delivered; });
            std::int32_t status = 0;
            sdram.WriteBlock(0, 4, 0, &status);
            QCOMPARE(status, 0);
        }
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }

    void faultsOfTheModel()
    {
        Component c;
        c.select(1);
        c.offset(0);
        c.sdram.SetIncrement(0);
        c.write(static_cast<std::int32_t>(0xA0A0A0A0u), 32, 0);

        SdramFaults f;
        f.bar0Refused = true;
        c.model.setFaults(f);
        QCOMPARE(c.select(0), 0);
        QCOMPARE(c.model.selectedBar(), 1);

        // Starting again from an empty SdramFaults keeps the previous fault out of the next step;
        // setFaults is given the whole set each time.
        f = {};
        f.offsetsRefused = true;
        c.model.setFaults(f);
        // Even offset 0, which was accepted before the fault was set, is refused now.
        QCOMPARE(c.offset(0), 0);
        QCOMPARE(c.offset(16), 0);

        f = {};
        f.getValueFailsAt = 5;
        f.bitsStuckHigh = 1u << 0;
        c.model.setFaults(f);
        QCOMPARE(c.offset(0), 1);
        QCOMPARE(c.read(32, 0), 1);
        // Bit 0 stuck high turns 0xA0A0A0A0 into 0xA0A0A0A1. Index 5 fails by itself, and index 6
        // after it can be read again.
        QCOMPARE(c.value(4), (std::pair<std::uint32_t, std::int32_t>{0xA0A0A0A1u, 1}));
        QCOMPARE(c.value(5).second, 0);
        QCOMPARE(c.value(6).second, 1);
        f.bitsStuckHigh = 0;
        f.bitsStuckLow = 1u << 5;
        c.model.setFaults(f);
        QCOMPARE(c.read(32, 0), 1);
        // Bit 5 is the 0x20 in 0xA0, so holding it low leaves 0x80 in the lowest byte. The three
        // bytes above it don't change.
        QCOMPARE(c.value(0).first, 0xA0A0A080u);
        // The memory itself holds what was written.
        QCOMPARE(c.model.memory(1)[0], 0xA0A0A0A0u);
    }

    void benchViewShowsTheWindowAndOffsetLive()
    {
        VirtualRig rig;
        QCOMPARE(rig.bench->windowTitle(), QStringLiteral("Virtual SDRAM"));
        QVERIFY(rig.bench->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(rig.benchText("lblOpen"), QStringLiteral("open"));
        QCOMPARE(rig.benchText("lblBar"), QStringLiteral("BAR 1 (4194304 bytes)"));
        rig.click("radioBar0");
        QCOMPARE(rig.benchText("lblBar"), QStringLiteral("BAR 0 (1024 bytes)"));
        // The field is given the focus and typed into, and the click on btnHelp then moves the
        // focus away, which hands the offset on. 25 words are shown as byte 100.
        rig.text("txtOffset")->setFocus();
        rig.text("txtOffset")->selectAll();
        QTest::keyClicks(rig.text("txtOffset"), QStringLiteral("25"));
        rig.click("btnHelp");
        QCOMPARE(rig.benchText("lblOffset"), QStringLiteral("byte 100 (word 25)"));
        rig.window->close();
        QCOMPARE(rig.benchText("lblOpen"), QStringLiteral("closed"));
        // The rig reaches bench controls by object name alone, so a control without a name could
        // not be tested. The class name in the failure text helps to find the one at fault.
        for (QWidget* w : rig.bench->findChildren<QWidget*>())
            QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
    }

    void benchBar0RefusedTakesTheMessagePath()
    {
        VirtualRig rig;
        // The fault is set while BAR 1 is selected, and then BAR 0 is asked for. After the retries
        // the radio button, the model and the bench label must all agree on BAR 1 again.
        rig.clickBench("chkBar0Refused");
        QVERIFY(rig.model.faults().bar0Refused);
        rig.click("radioBar0");
        QCOMPARE(rig.messages.texts(),
                 QStringList{"BAR 0 could not be selected: the SDRAM refused it 3 times. BAR 1 "
                             "is selected again."});
        QVERIFY(rig.in<QRadioButton>(rig.window.get(), "radioBar1")->isChecked());
        QCOMPARE(rig.model.selectedBar(), 1);
        QCOMPARE(rig.benchText("lblBar"), QStringLiteral("BAR 1 (4194304 bytes)"));
    }

    void benchOffsetsRefused()
    {
        VirtualRig rig;
        rig.clickBench("chkOffsetsRefused");
        rig.click("btnRead");
        rig.click("btnWrite");
        // Focus goes into the offset field so that the click on btnHelp takes it away and sets off
        // the third message. Just the first three messages are compared, so any that follow don't
        // matter here.
        rig.text("txtOffset")->setFocus();
        rig.click("btnHelp");
        QCOMPARE(rig.messages.texts().mid(0, 3),
                 (QStringList{"Bad offset - read aborted", "Bad offset - write aborted",
                              "Failed to change the offset"}));
        rig.clickBench("chkOffsetsRefused");
        QVERIFY(!rig.model.faults().offsetsRefused);
    }

    void benchGetValueFailingAtAnIndex()
    {
        VirtualRig rig;
        auto* index = rig.in<QSpinBox>(rig.bench, "spnFailIndex");
        index->setFocus();
        index->selectAll();
        QTest::keyClicks(index, QStringLiteral("6"));
        rig.clickBench("chkGetValueFails");
        QCOMPARE(rig.model.faults().getValueFailsAt, std::optional<std::int32_t>(6));
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        rig.click("btnWrite");
        rig.click("btnRead");
        QCOMPARE(rig.messages.texts(), QStringList{"GetValue has failed"});
        // Index 6 is the seventh word, so the dump stops after six: a full row of four and two
        // more at byte 16.
        QCOMPARE(rig.rows(), (QStringList{"0000000: A0A0A0A0 A0A0A0B0 A0A0A0C0 A0A0A0D0",
                                          "0000016: A0A0A0E0 A0A0A0F0"}));
    }

    void benchStuckBitShowsInTheDump()
    {
        VirtualRig rig;
        rig.in<QSpinBox>(rig.bench, "spnStuckBit")->setValue(4);
        rig.in<QComboBox>(rig.bench, "cboStuckLevel")->setCurrentIndex(0);
        rig.clickBench("chkStuckBit");
        // Entry 0 of the level box means stuck low and entry 1 stuck high. Bit 4 is the 0x10
        // place, so 0xB0 reads as 0xA0 and 0xD0 as 0xC0.
        QCOMPARE(rig.model.faults().bitsStuckLow, 1u << 4);
        QCOMPARE(rig.model.faults().bitsStuckHigh, 0u);
        rig.text("txtWords")->setText(QStringLiteral("8"));
        rig.click("btnWrite");
        rig.click("btnRead");
        QVERIFY(rig.messages.messages.empty());
        // Bit 4 (the 10 of the increment) reads as 0 in every word.
        QCOMPARE(rig.rows(), (QStringList{"0000000: A0A0A0A0 A0A0A0A0 A0A0A0C0 A0A0A0C0",
                                          "0000016: A0A0A0E0 A0A0A0E0 A0A0A100 A0A0A100"}));
        // Nothing is written again: the same memory now reads with bit 4 set, so 0xA0 becomes 0xB0
        // and 0xC0 becomes 0xD0.
        rig.in<QComboBox>(rig.bench, "cboStuckLevel")->setCurrentIndex(1);
        rig.click("btnRead");
        QCOMPARE(rig.rows()[0], QStringLiteral("0000000: A0A0A0B0 A0A0A0B0 A0A0A0D0 A0A0A0D0"));
    }

    // The line faults set at the bench, seen through the window's Write and Read as a card's
    // would be: eight words rising by 10 from A0A0A0A0 at offset 0.
    void benchLineFaultsShowInTheDump_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("firstValue");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondValue");
        QTest::addColumn<QStringList>("rows");
        // Byte offsets 8 and 12 reach 0 and 4.
        QTest::newRow("A3 stuck low")
            << "chkStuckLine"
            << "spnStuckLine" << 3 << "cboLineLevel" << 0
            << QStringList{"0000000: A0A0A0C0 A0A0A0D0 A0A0A0C0 A0A0A0D0",
                           "0000016: A0A0A100 A0A0A110 A0A0A100 A0A0A110"};
        // Now offsets 0 and 4 reach 8 and 12 instead. The later words overwrite the earlier ones
        // as before, so the dump is the same as with the line stuck low.
        QTest::newRow("A3 stuck high")
            << "chkStuckLine"
            << "spnStuckLine" << 3 << "cboLineLevel" << 1
            << QStringList{"0000000: A0A0A0C0 A0A0A0D0 A0A0A0C0 A0A0A0D0",
                           "0000016: A0A0A100 A0A0A110 A0A0A100 A0A0A110"};
        // Offsets 4 and 8 carry one of the two lines alone and fall to 0.
        QTest::newRow("A2 and A3 shorted")
            << "chkShortedLines"
            << "spnShortedLineA" << 2 << "spnShortedLineB" << 3
            << QStringList{"0000000: A0A0A0C0 A0A0A0C0 A0A0A0C0 A0A0A0D0",
                           "0000016: A0A0A100 A0A0A100 A0A0A100 A0A0A110"};
        // Bits 4 and 5 read as their AND.
        QTest::newRow("D4 and D5 shorted")
            << "chkShortedBits"
            << "spnShortedBitA" << 4 << "spnShortedBitB" << 5
            << QStringList{"0000000: A0A0A080 A0A0A0B0 A0A0A0C0 A0A0A0C0",
                           "0000016: A0A0A0C0 A0A0A0F0 A0A0A100 A0A0A100"};
    }
    void benchLineFaultsShowInTheDump()
    {
        QFETCH(QString, box);
        QFETCH(QString, first);
        QFETCH(int, firstValue);
        QFETCH(QString, second);
        QFETCH(int, secondValue);
        QFETCH(QStringList, rows);
        VirtualRig rig;
        rig.in<QSpinBox>(rig.bench, first.toLatin1().constData())->setValue(firstValue);
        // The second control is a level box in some rows and a spin box in others. It is looked up
        // with findChild because in() would end the program when no combo box has that name.
        if (auto* level = rig.bench->findChild<QComboBox*>(second))
            level->setCurrentIndex(secondValue);
        else
            rig.in<QSpinBox>(rig.bench, second.toLatin1().constData())->setValue(secondValue);
        // Ticked last, so the fault comes into force with both of its values already chosen.
        rig.clickBench(box.toLatin1().constData());
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        rig.text("txtWords")->setText(QStringLiteral("8"));
        rig.click("btnWrite");
        rig.click("btnRead");
        QVERIFY(rig.messages.messages.empty());
        QCOMPARE(rig.rows(), rows);
    }

    // Every watcher of the model hears its changes: a second view does not take them from
    // the first.
    void everyViewOfTheModelFollowsIt()
    {
        VirtualRig rig;
        SdramBenchWindow second(rig.model);
        QSignalSpy changes(&rig.model, &SdramModel::changed);
        SdramFaults f;
        f.bar0Refused = true;
        rig.model.setFaults(f);
        // One call to setFaults must give exactly one change. A view that wrote the fault back
        // while updating its own tick, and so changed the model again, would raise this count.
        QCOMPARE(changes.size(), 1);
        QVERIFY(rig.in<QCheckBox>(rig.bench, "chkBar0Refused")->isChecked());
        QVERIFY(rig.in<QCheckBox>(&second, "chkBar0Refused")->isChecked());
        rig.in<QCheckBox>(&second, "chkBar0Refused")->click();
        QVERIFY(!rig.model.faults().bar0Refused);
        QVERIFY(!rig.in<QCheckBox>(rig.bench, "chkBar0Refused")->isChecked());
    }

    // A control of the bench sets its own fault only: two stuck address lines named on the
    // command line stay when a person sets another fault there.
    void benchControlSetsOnlyItsOwnFault()
    {
        VirtualRig rig;
        SdramFaults f;
        QVERIFY(!applyFaultSwitch(QStringLiteral("address-line-stuck=5:0"), f).found());
        QVERIFY(!applyFaultSwitch(QStringLiteral("address-line-stuck=9:1"), f).found());
        rig.model.setFaults(f);
        rig.in<QCheckBox>(rig.bench, "chkBar0Refused")->click();
        QVERIFY(rig.model.faults().bar0Refused);
        QCOMPARE(rig.model.faults().linesStuckLow, 1u << 5);
        QCOMPARE(rig.model.faults().linesStuckHigh, 1u << 9);
        rig.in<QCheckBox>(rig.bench, "chkBar0Refused")->click();
        QVERIFY(!rig.model.faults().bar0Refused);
        QCOMPARE(rig.model.faults().linesStuckHigh, 1u << 9);
    }

    // Faults set on the model (as --virtual-fault does) show on the bench.
    void faultsSetElsewhereShowOnTheBench()
    {
        VirtualRig rig;
        SdramFaults f;
        QVERIFY(!applyFaultSwitch(QStringLiteral("address-line-stuck=7:1"), f).found());
        QVERIFY(!applyFaultSwitch(QStringLiteral("data-bits-shorted=30:2"), f).found());
        rig.model.setFaults(f);
        QVERIFY(rig.in<QCheckBox>(rig.bench, "chkStuckLine")->isChecked());
        QCOMPARE(rig.in<QSpinBox>(rig.bench, "spnStuckLine")->value(), 7);
        QCOMPARE(rig.in<QComboBox>(rig.bench, "cboLineLevel")->currentIndex(), 1);
        QVERIFY(rig.in<QCheckBox>(rig.bench, "chkShortedBits")->isChecked());
        QCOMPARE(rig.in<QSpinBox>(rig.bench, "spnShortedBitA")->value(), 30);
        QCOMPARE(rig.in<QSpinBox>(rig.bench, "spnShortedBitB")->value(), 2);
        QVERIFY(!rig.in<QCheckBox>(rig.bench, "chkShortedLines")->isChecked());
        // Unticked at the bench, the fault is gone from the model.
        rig.clickBench("chkStuckLine");
        // Clearing the line fault must leave the shorted bits alone, still in the order given, 30
        // before 2.
        QCOMPARE(rig.model.faults().linesStuckLow | rig.model.faults().linesStuckHigh, 0u);
        QCOMPARE(rig.model.faults().shortedBits, (std::optional<std::pair<int, int>>({30, 2})));
    }

    // Through the window: a whole dump of 1024 words written and read back on BAR 1.
    void windowRoundTripOnBar1()
    {
        VirtualRig rig;
        // The offset is in words while the dump counts bytes, so the first row starts at 5000 * 4
        // = 20000.
        rig.text("txtOffset")->setText(QStringLiteral("5000"));
        rig.text("txtPattern")->setText(QStringLiteral("FFFFFF00"));
        rig.text("txtInc")->setText(QStringLiteral("10"));
        rig.text("txtWords")->setText(QStringLiteral("1024"));
        rig.click("btnWrite");
        rig.click("btnRead");
        QVERIFY(rig.messages.messages.empty());
        const QStringList rows = rig.rows();
        QCOMPARE(rows.size(), 256);
        QCOMPARE(rows[0], QStringLiteral("0020000: FFFFFF00 FFFFFF10 FFFFFF20 FFFFFF30"));
        // Sixteen words at four to a row lead to row 4: 0xFFFFFF00 + 16 * 0x10 wraps to 0. The
        // dump writes words without leading zeros, hence the single 0.
        QCOMPARE(rows[4], QStringLiteral("0020064: 0 10 20 30"));
        std::uint32_t expected = 0xFFFFFF00u;
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList parts = rows[r].split(' ');
            QCOMPARE(parts.size(), 5);
            // Addresses are decimal, padded to seven digits, and rise by the 16 bytes of a row;
            // the words beside them are hexadecimal.
            QCOMPARE(parts[0], QStringLiteral("%1:").arg(20000 + 16 * r, 7, 10, QLatin1Char('0')));
            for (int k = 1; k < 5; ++k, expected += 16)
                QCOMPARE(parts[k].toUInt(nullptr, 16), expected);
        }
    }

    void refusedBlockIsToldThroughTheWindow()
    {
        VirtualRig rig;
        // An offset set from code runs no check: 32 words from word 250 of BAR 0 would cross
        // the end of the window, and the component refuses the block.
        rig.click("radioBar0");
        rig.text("txtOffset")->setText(QStringLiteral("250"));
        rig.click("btnWrite");
        QVERIFY(rig.messages.messages.empty());
        // The message comes from the event loop after the click has returned, so the list is empty
        // at first and is then polled. 250 * 4 = 1000, and 1000 + 128 = 1128 is past 1024.
        QTRY_COMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("Virtual SDRAM"));
        QCOMPARE(rig.messages.messages[0].text,
                 QStringLiteral("WriteBlock refused: 128 bytes from byte 1000 would cross the end "
                                "of BAR 0 (1024 bytes)."));
        QCOMPARE(rig.model.memory(0)[250], 0u);
        QVERIFY(!rig.window->findChild<QLabel*>(QStringLiteral("lblComplete"))->isVisible());
    }
};

QTEST_MAIN(TestVirtualSdram)
#include "tst_virtual_sdram.moc"
