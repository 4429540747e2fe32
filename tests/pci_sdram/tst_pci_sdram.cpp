/*
 * Drives a PciSdram on fake device folders and checks its statuses, its messages and the bytes
 * that end up in the resource files. The tests follow the order a session needs: open, choose a
 * BAR, set the offset, write or read a block, fetch the words read, close. Rig holds the device
 * folder and records messages and write confirmations, so a test can look at both right after a
 * call. Outcomes come on two levels: a refusal is a status in a call that went through, while a
 * failed CallResult means that the call itself broke, as on a bus error. The resource files are
 * also read directly, which checks a write without relying on ReadBlock.
 */
#include "components/pci_sdram/pci_sdram.h"
#include "fake_pci_device.h"
#include "ordinary_file_access.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The four bytes are alike, so a change in one of them stands out. The top bit is set, so the
// value turns negative when it is passed as a signed 32-bit word.
constexpr std::uint32_t kPattern = 0xA0A0A0A0u;
// Word i of a block is the pattern plus i times this: word 1 is 0xA0A0A0B0 and word 31 is
// 0xA0A0A290.
constexpr std::uint32_t kIncrement = 0x10;
// The 4194304 bytes of the default BAR 1 divided by 4 bytes per word.
constexpr std::int32_t kBar1Words = 1048576;
// The status a helper yields for a call that failed; no call yields it.
constexpr std::int32_t kCallFailed = INT32_MIN;

// Changes a fake device's folder after it was made.
using Setup = std::function<void(const fs::path& folder)>;

// The text expected for 32 words written right after open, with no BAR chosen: BAR 1 is the one in
// use at that point.
const QString kQuestion =
    QStringLiteral("Write 32 words to BAR 1 of 0000:03:00.0? Writing to a device's memory can "
                   "make it or the machine misbehave.");

// A PciSdram on a fake device folder, its messages and its write confirmations recorded.
struct Rig
{
    // Members are destroyed in reverse order. sdram comes last in the list so that it goes first,
    // while the folder and the lists its callbacks use still exist.
    QTemporaryDir dir;
    fs::path folder;
    QStringList messages;
    QStringList questions;
    // Read at the time of each question, so a test can change the user's answer between two
    // writes.
    bool answer = true;
    std::unique_ptr<PciSdram> sdram;

    explicit Rig(const FakeDevice& device = {}, const Setup& setup = {})
    {
        folder = device.makeUnder(dir.path().toStdString());
        if (setup)
            setup(folder);
        // The device is resolved after setup has run, so it may already be missing, changed or
        // locked when PciSdram first sees it.
        sdram = std::make_unique<PciSdram>(
            pci::resolveDevice(folder.string()),
            [this](const std::string& question) {
                // The question is recorded before the answer is given, so a declined write is
                // counted too.
                questions << QString::fromStdString(question);
                return answer;
            },
            deliverAtOnce, testTeller());
        // The source is put in front, so that a test comparing the whole text also checks who sent
        // the message.
        sdram->setMessageHandler([this](const std::string& msg, const std::string& source) {
            messages << QString::fromStdString(source) + ": " + QString::fromStdString(msg);
        });
    }
    ~Rig()
    {
        // A folder a row locked must still be removable.
        std::error_code ignored;
        // The overload with an error code does not throw. One row removes the folder altogether,
        // and an exception leaving a destructor would end the program.
        fs::permissions(folder, fs::perms::owner_all, ignored);
    }
    fs::path resource(int bar) const { return folder / ("resource" + std::to_string(bar)); }

    // Each helper yields the call's status, or kCallFailed when the call itself failed (said
    // on the test's output), which no status comparison accepts: the test stops there.
    std::int32_t open()
    {
        // The starting value is neither 0 nor 1, so a call that leaves the status untouched is not
        // taken for a plain refusal or a success.
        std::int32_t status = -1;
        return check(sdram->OpenSdram(&status)) ? status : kCallFailed;
    }
    std::int32_t select(std::int32_t bar)
    {
        std::int32_t status = -1;
        return check(sdram->SelectBar(bar, &status)) ? status : kCallFailed;
    }
    // Takes bytes, whereas the blocks below take their start in words: word 16 is offset 64.
    std::int32_t offset(std::int32_t bytes)
    {
        std::int32_t status = -1;
        return check(sdram->SetOffset(bytes, &status)) ? status : kCallFailed;
    }
    // The length is in bytes but the start is in words. The cast keeps the pattern's 32 bits,
    // though as a signed number it is negative.
    std::int32_t write(std::uint32_t pattern, std::int32_t bytes, std::int32_t wordOffset)
    {
        std::int32_t status = -1;
        return check(sdram->WriteBlock(static_cast<std::int32_t>(pattern), bytes, wordOffset,
                                       &status))
                   ? status
                   : kCallFailed;
    }
    std::int32_t read(std::int32_t bytes, std::int32_t wordOffset)
    {
        std::int32_t status = -1;
        return check(sdram->ReadBlock(bytes, wordOffset, &status)) ? status : kCallFailed;
    }
    // Yields the word together with its status, since a word of 0 can also be valid data. The cast
    // undoes the signed form in which GetValue hands it over.
    std::pair<std::uint32_t, std::int32_t> value(std::int32_t index)
    {
        std::int32_t word = -1;
        std::int32_t status = -1;
        if (!check(sdram->GetValue(index, &word, &status)))
            return {0, kCallFailed};
        return {static_cast<std::uint32_t>(word), status};
    }
    // The window's order: offset, increment, block.
    std::int32_t writeAt(std::int32_t wordOffset, std::int32_t words)
    {
        // A refused offset yields -2, so a test that expects 0 knows that the offset was accepted
        // and the block itself was refused. For word 1000 the offset is 4000 bytes.
        if (const std::int32_t accepted = offset(wordOffset * 4); accepted == 0)
            return -2;
        else if (accepted == kCallFailed)
            return kCallFailed;
        // Set before the block is written, because WriteBlock takes the pattern but not the
        // increment.
        if (!check(sdram->SetIncrement(static_cast<std::int32_t>(kIncrement))))
            return kCallFailed;
        return write(kPattern, words * 4, wordOffset);
    }
    std::int32_t readAt(std::int32_t wordOffset, std::int32_t words)
    {
        // Works like writeAt but leaves the increment alone, since a read does not use one.
        if (const std::int32_t accepted = offset(wordOffset * 4); accepted == 0)
            return -2;
        else if (accepted == kCallFailed)
            return kCallFailed;
        return read(words * 4, wordOffset);
    }
    // True means that the call went through, even if its status says that the request was refused.
    static bool check(const CallResult& result)
    {
        if (result.failed())
            qWarning("the call failed: %s", result.description().c_str());
        return !result.failed();
    }
};

// Linux lists this process's mappings one to a line, with the path of the mapped file. Searching
// for the path shows whether a BAR is mapped without asking PciSdram.
bool mapped(const fs::path& file)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(file.string()) != std::string::npos)
            return true;
    return false;
}

// The default device with one BAR replaced; index must be a slot that the default device already
// has.
FakeDevice withBar(int index, FakeBar bar)
{
    FakeDevice device;
    device.bars[static_cast<std::size_t>(index)] = bar;
    return device;
}

} // namespace

// Qt needs these declarations to carry the two types in test table columns. They must stand
// outside any namespace.
Q_DECLARE_METATYPE(FakeDevice)
Q_DECLARE_METATYPE(Setup)

class TestPciSdram : public QObject
{
    Q_OBJECT

private slots:
    void opensAndMapsBothBars()
    {
        Rig rig;
        // Constructing the object maps nothing; the mapping belongs to the open call.
        QVERIFY(!mapped(rig.resource(0)));
        QCOMPARE(rig.open(), 1);
        QVERIFY(rig.messages.isEmpty());
        QCOMPARE(rig.sdram->windowBytes(0), 1024u);
        QCOMPARE(rig.sdram->windowBytes(1), 4194304u);
        QVERIFY(mapped(rig.resource(0)));
        QVERIFY(mapped(rig.resource(1)));
        // Closing must succeed as a call and take both mappings away. The refusals below are
        // statuses of 0 and not failed calls, so a late click in the window does no harm.
        QVERIFY(rig.sdram->CloseSdram().failed() == false);
        // Unmapped at close, and every access refused from then on.
        QVERIFY(!mapped(rig.resource(0)));
        QVERIFY(!mapped(rig.resource(1)));
        QCOMPARE(rig.select(1), 0);
        QCOMPARE(rig.offset(0), 0);
        QCOMPARE(rig.read(4, 0), 0);
        QCOMPARE(rig.sdram->windowBytes(1), 0u);
    }

    void writesAndReadsBack_data()
    {
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("wordOffset");
        QTest::addColumn<int>("words");
        QTest::newRow("BAR 0 from its base") << 0 << 0 << 32;
        // 224 + 32 is 256 words, exactly the 1024 bytes of BAR 0, so the block touches the end
        // without crossing it.
        QTest::newRow("BAR 0 ending at its last word") << 0 << 224 << 32;
        QTest::newRow("BAR 0 whole") << 0 << 0 << 256;
        QTest::newRow("BAR 1 from its base") << 1 << 0 << 32;
        // Starts at byte 4000 and ends at byte 8096, so the block covers parts of two 4 KiB pages
        // and is aligned to neither.
        QTest::newRow("BAR 1 at word 1000") << 1 << 1000 << 1024;
        QTest::newRow("BAR 1 ending at its last word") << 1 << kBar1Words - 32 << 32;
        QTest::newRow("BAR 1 whole") << 1 << 0 << kBar1Words;
    }
    void writesAndReadsBack()
    {
        QFETCH(int, bar);
        QFETCH(int, wordOffset);
        QFETCH(int, words);
        Rig rig;
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.select(bar), 1);
        // Both files are copied before the write, so that everything outside the block can be
        // compared afterwards. 1 - bar gives the other BAR.
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(bar));
        const std::vector<std::uint8_t> otherBefore = fileBytes(rig.resource(1 - bar));
        QCOMPARE(rig.writeAt(wordOffset, words), 1);

        // The file holds the words, little-endian, at their byte offsets; nothing else moved.
        const std::vector<std::uint8_t> after = fileBytes(rig.resource(bar));
        QCOMPARE(after.size(), before.size());
        const std::vector<std::uint32_t> fileWord = fileWords(rig.resource(bar));
        for (int i = 0; i < words; ++i) {
            // The sum is unsigned and would wrap on overflow. Even the largest row stays clear of
            // that: 1048575 times 0x10 added to the pattern is 0xA1A0A090.
            const std::uint32_t expected = kPattern + kIncrement * static_cast<std::uint32_t>(i);
            if (fileWord[static_cast<std::size_t>(wordOffset + i)] != expected)
                QFAIL(qPrintable(QStringLiteral("word %1 of the file is %2")
                                     .arg(wordOffset + i)
                                     .arg(fileWord[static_cast<std::size_t>(wordOffset + i)], 8, 16,
                                          QLatin1Char('0'))));
        }
        // The block covers the bytes from "from" up to but not including "to". Word 224 with 32
        // words gives 896 and 1024.
        const std::size_t from = static_cast<std::size_t>(wordOffset) * 4;
        const std::size_t to = from + static_cast<std::size_t>(words) * 4;
        // The bytes before the block and those after it are compared separately; at the edge of a
        // BAR one of the ranges is empty, and the comparison holds trivially.
        QVERIFY(std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(from),
                           before.begin()));
        QVERIFY(std::equal(after.begin() + static_cast<std::ptrdiff_t>(to), after.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(to)));
        QVERIFY(fileBytes(rig.resource(1 - bar)) == otherBefore);
        if (words > 0) {
            // Word 1 is 0xA0A0A0B0, so in little-endian order its first byte is B0 and its last
            // A0. A big-endian write would swap the two.
            QCOMPARE(after[from], std::uint8_t{0xA0});
            QCOMPARE(after[from + 4], std::uint8_t{0xB0});
            QCOMPARE(after[from + 7], std::uint8_t{0xA0});
        }

        // Reading back goes through PciSdram alone; the file has already shown that the words are
        // really there.
        QCOMPARE(rig.readAt(wordOffset, words), 1);
        for (int i = 0; i < words; ++i) {
            const auto [word, status] = rig.value(i);
            if (status == 0 || word != kPattern + kIncrement * static_cast<std::uint32_t>(i))
                QFAIL(qPrintable(QStringLiteral("GetValue(%1) yields %2 with status %3")
                                     .arg(i)
                                     .arg(word, 8, 16, QLatin1Char('0'))
                                     .arg(status)));
        }
        // Valid indexes run from 0 to words - 1, so this one lies just past the block that was
        // read and must be refused.
        QCOMPARE(rig.value(words).second, 0);
        QVERIFY(rig.messages.isEmpty());
    }

    void readsWhatTheDeviceHolds()
    {
        // Words put into the memory from outside come back as they are, little-endian.
        Rig rig;
        {
            // Opening for both reading and writing keeps the file's contents. Writing alone would
            // cut the file to nothing, and a BAR whose file is empty counts as disabled.
            std::fstream file(rig.resource(1), std::ios::in | std::ios::out | std::ios::binary);
            // Byte 4096 is word 1024, where the read below starts.
            file.seekp(4096);
            const char bytes[] = {0x78,       0x56,       0x34,       0x12,
                                  char(0xEF), char(0xBE), char(0xAD), char(0xDE)};
            // The stream closes at the end of this block, so the bytes are in the file before the
            // device is opened.
            file.write(bytes, sizeof bytes);
        }
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.select(1), 1);
        QCOMPARE(rig.readAt(1024, 2), 1);
        QCOMPARE(rig.value(0), std::make_pair(0x12345678u, 1));
        QCOMPARE(rig.value(1), std::make_pair(0xDEADBEEFu, 1));
    }

    void refusesWhatLeavesTheBar_data()
    {
        QTest::addColumn<FakeDevice>("device");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("wordOffset");
        QTest::addColumn<int>("words");
        const FakeDevice card;
        // 224 + 33 is 257 words, one more than the 256 that BAR 0 holds. The start itself lies
        // inside the BAR, so it is the block that is refused and not the offset.
        QTest::newRow("BAR 0, one word past its end") << card << 0 << 224 << 33;
        QTest::newRow("BAR 0, from its last word") << card << 0 << 255 << 2;
        QTest::newRow("BAR 1, one word past its end") << card << 1 << kBar1Words - 32 << 33;
        // A BAR 0 of 64 bytes: the window's range check allows 256 words, the device 16.
        const FakeDevice smallBar0 = withBar(0, {FakeBar::Kind::Memory, 64, 0xfe000000});
        QTest::newRow("small BAR 0, 17 words") << smallBar0 << 0 << 0 << 17;
        QTest::newRow("small BAR 0, 32 words") << smallBar0 << 0 << 0 << 32;
        QTest::newRow("small BAR 0, from word 8") << smallBar0 << 0 << 8 << 9;
        const FakeDevice smallBar1 = withBar(1, {FakeBar::Kind::Memory, 65536, 0xfc000000});
        // 65536 bytes are 16384 words, and 16000 + 385 is 16385.
        QTest::newRow("small BAR 1, past 64 KiB") << smallBar1 << 1 << 16000 << 385;
    }
    void refusesWhatLeavesTheBar()
    {
        QFETCH(FakeDevice, device);
        QFETCH(int, bar);
        QFETCH(int, wordOffset);
        QFETCH(int, words);
        Rig rig(device);
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.select(bar), 1);
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(bar));

        QCOMPARE(rig.writeAt(wordOffset, words), 0);
        // The whole block is refused before the first word is written; the part that would have
        // fitted is not written either.
        QVERIFY(fileBytes(rig.resource(bar)) == before);
        QCOMPARE(rig.messages.size(), 1);
        QVERIFY2(rig.messages[0].contains(QStringLiteral("WriteBlock refused")) &&
                     rig.messages[0].contains(QStringLiteral("would cross the end of BAR %1 of "
                                                             "0000:03:00.0 (%2 bytes)")
                                                  .arg(bar)
                                                  .arg(before.size())),
                 qPrintable(rig.messages[0]));
        // A write that is refused anyway is not put to the user.
        QVERIFY(rig.questions.isEmpty());

        // The refused read adds a second message and leaves no words to fetch. Asking for word 0
        // then yields status 0 without a third message.
        QCOMPARE(rig.readAt(wordOffset, words), 0);
        QCOMPARE(rig.value(0).second, 0);
        QCOMPARE(rig.messages.size(), 2);

        // One word less ends exactly at the end and passes.
        const int fitting = static_cast<int>(before.size() / 4) - wordOffset;
        QCOMPARE(rig.writeAt(wordOffset, fitting), 1);
        QCOMPARE(rig.readAt(wordOffset, fitting), 1);
        QCOMPARE(rig.value(fitting - 1).first,
                 kPattern + kIncrement * static_cast<std::uint32_t>(fitting - 1));
    }

    void offsetsAreCheckedAgainstTheBar_data()
    {
        QTest::addColumn<int>("bar0Bytes");
        QTest::addColumn<int>("byteOffset");
        QTest::addColumn<int>("accepted");
        QTest::newRow("base") << 1024 << 0 << 1;
        // 1020 is the byte offset of word 255, the last of 256. Four bytes further on, no whole
        // word is left.
        QTest::newRow("last word") << 1024 << 1020 << 1;
        QTest::newRow("the end") << 1024 << 1024 << 0;
        // 6 lies inside the BAR but is not a multiple of 4, so it does not name a word.
        QTest::newRow("not a word boundary") << 1024 << 6 << 0;
        QTest::newRow("negative") << 1024 << -4 << 0;
        QTest::newRow("last word of a 64-byte BAR") << 64 << 60 << 1;
        QTest::newRow("end of a 64-byte BAR") << 64 << 64 << 0;
    }
    void offsetsAreCheckedAgainstTheBar()
    {
        QFETCH(int, bar0Bytes);
        QFETCH(int, byteOffset);
        QFETCH(int, accepted);
        // Only BAR 0 changes size, so the 64-byte rows show that the limit comes from the device
        // and not from a fixed 1024.
        Rig rig(withBar(0, {FakeBar::Kind::Memory, static_cast<std::uint64_t>(bar0Bytes), 0}));
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.select(0), 1);
        QCOMPARE(rig.offset(byteOffset), accepted);
    }

    void blockMustStartAtTheOffsetSet()
    {
        Rig rig;
        QCOMPARE(rig.open(), 1);
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(1));
        // 64 bytes is word 16, so blocks that start at word 15 or 17 must both be refused.
        QCOMPARE(rig.offset(64), 1);
        QCOMPARE(rig.write(kPattern, 16, 15), 0);
        QCOMPARE(rig.read(16, 17), 0);
        QVERIFY(fileBytes(rig.resource(1)) == before);
        QCOMPARE(rig.messages.size(), 2);
        QVERIFY(rig.messages[0].contains(QStringLiteral("does not match the offset set")));
        // Choosing a BAR returns to its base.
        QCOMPARE(rig.select(0), 1);
        QCOMPARE(rig.read(16, 0), 1);
    }

    void aPartWordChangesOnlyItsCountedBytes()
    {
        // 1.5 words give a byte count of 6: both words it touches are read, but of the second
        // only its two low bytes are written.
        Rig rig;
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.offset(0), 1);
        // No increment was set, so both words carry the pattern itself, and no BAR was chosen, so
        // the write goes to BAR 1.
        QCOMPARE(rig.write(kPattern, 6, 0), 1);
        const std::vector<std::uint32_t> words = fileWords(rig.resource(1));
        QCOMPARE(words[0], kPattern);
        // The low half comes from the pattern and the high half from the fill the file had before,
        // which gives 0x5A5AA0A0. Writing the whole second word would destroy the two bytes that
        // were not counted.
        QCOMPARE(words[1], (kPattern & 0xFFFFu) | 0x5A5A0000u);
        QCOMPARE(words[2], 0x5A5A5A5Au);
        // Six bytes touch two words, so indexes 0 and 1 can be fetched and 2 cannot.
        QCOMPARE(rig.read(6, 0), 1);
        QCOMPARE(rig.value(1).second, 1);
        QCOMPARE(rig.value(2).second, 0);
        // A negative byte count is refused with status 0 and must not be taken as a huge unsigned
        // length.
        QCOMPARE(rig.read(-4, 0), 0);
    }

    void openFailures_data()
    {
        QTest::addColumn<FakeDevice>("device");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("status");
        // %1 in a message stands for the device's folder, which is known only once the Rig exists;
        // openFailures fills it in.
        QTest::addColumn<QString>("message");
        const FakeDevice card;
        QTest::newRow("no such device")
            << card << Setup([](const fs::path& folder) { fs::remove_all(folder); })
            << int(PciSdram::NoSuchDevice)
            << QStringLiteral("No such device: there is no PCI device 0000:03:00.0 (no folder "
                              "%1). MemProbe --list-pci lists the PCI devices of this machine.");
        // The folder is there but its table is gone, so the status is the same as for a missing
        // device and only the message differs.
        QTest::newRow("not a device's folder")
            << card << Setup([](const fs::path& folder) { fs::remove(folder / "resource"); })
            << int(PciSdram::NoSuchDevice)
            << QStringLiteral("No such device: %1 is not a PCI device's folder (it has no "
                              "readable resource table).");
        QTest::newRow("BAR 0 of I/O ports")
            << withBar(0, {FakeBar::Kind::IoPorts, 256, 0xe000}) << Setup()
            << int(PciSdram::IoPortWindow)
            << QStringLiteral("BAR 0 of 0000:03:00.0 is an I/O port window, not memory: "
                              "MemProbe reaches memory BARs only.");
        QTest::newRow("BAR 1 of I/O ports")
            << withBar(1, {FakeBar::Kind::IoPorts, 32, 0xe000}) << Setup()
            << int(PciSdram::IoPortWindow)
            << QStringLiteral("BAR 1 of 0000:03:00.0 is an I/O port window, not memory: "
                              "MemProbe reaches memory BARs only.");
        QTest::newRow("BAR 1 unused")
            << withBar(1, {FakeBar::Kind::Unused}) << Setup() << int(PciSdram::Disabled)
            << QStringLiteral("BAR 1 of 0000:03:00.0 is disabled: the device decodes no memory "
                              "there.");
        // A 64-bit BAR keeps the upper half of its address in the next slot, so BAR 1 cannot be
        // memory of its own. The message says so, because the plain "disabled" would mislead.
        FakeDevice wide;
        wide.bars = {{FakeBar::Kind::Memory, 1 << 20, 0xfe000000, true}, {FakeBar::Kind::Unused}};
        QTest::newRow("BAR 1 the upper half of a 64-bit BAR 0")
            << wide << Setup() << int(PciSdram::Disabled)
            << QStringLiteral("BAR 1 of 0000:03:00.0 is disabled: the device decodes no memory "
                              "there (BAR 0 is 64 bits wide and takes its place).");
        QTest::newRow("BAR 0 disabled")
            << withBar(0, {FakeBar::Kind::Disabled, 1024, 0xfe000000}) << Setup()
            << int(PciSdram::Disabled)
            << QStringLiteral("BAR 0 of 0000:03:00.0 is disabled: the device decodes no memory "
                              "there.");
        QTest::newRow("memory space off")
            << card << Setup([](const fs::path& folder) {
                   // Config space with the command register's Memory Space bit clear.
                   std::ofstream config(folder / "config", std::ios::binary);
                   // Byte 4 is the low byte of the command register. 0x05 is binary 101, so bit 1,
                   // Memory Space, is clear while its neighbours are set; testing the wrong bit
                   // would therefore show. The bytes not listed are zero.
                   const char header[64] = {char(0xee), 0x10, 0x21, 0x70, 0x05, 0x00};
                   config.write(header, sizeof header);
               })
            << int(PciSdram::Disabled)
            << QStringLiteral("0000:03:00.0 is disabled: its memory space is switched off. "
                              "Enable it first, as root: echo 1 > %1/enable");
        // The table promises memory but the file to map is gone. The device itself exists, so this
        // is neither NoSuchDevice nor a matter of permission.
        QTest::newRow("BAR 0 without its resource file")
            << card << Setup([](const fs::path& folder) { fs::remove(folder / "resource0"); })
            << int(PciSdram::NotMappable)
            << QStringLiteral("BAR 0 of 0000:03:00.0 cannot be mapped: opening %1/resource0 "
                              "failed (No such file or directory).");
        // The table still gives BAR 1 a size; the empty file is what makes it count as disabled.
        QTest::newRow("BAR 1 file empty")
            << card
            << Setup([](const fs::path& folder) { fs::resize_file(folder / "resource1", 0); })
            << int(PciSdram::Disabled)
            << QStringLiteral("BAR 1 of 0000:03:00.0 is disabled: %1/resource1 holds no "
                              "memory.");
        QTest::newRow("resource table not readable")
            << card << Setup([](const fs::path& folder) {
                   // The table exists but may not be read, which must give PermissionDenied, while
                   // the row that removes it gives NoSuchDevice.
                   fs::permissions(folder / "resource", fs::perms::none);
               })
            << int(PciSdram::PermissionDenied)
            << QStringLiteral("Permission denied: this user may not read %1/resource "
                              "(Permission denied), so the BARs of 0000:03:00.0 are unknown. Run "
                              "MemProbe as root or grant access to the device's folder.");
        QTest::newRow("device folder not readable")
            << card << Setup([](const fs::path& folder) {
                   // Write permission alone does not let a user reach the files in a folder, so
                   // opening the table inside it fails although the table's own permissions are
                   // unchanged.
                   fs::permissions(folder, fs::perms::owner_write);
               })
            << int(PciSdram::PermissionDenied)
            << QStringLiteral("Permission denied: this user may not read %1/resource "
                              "(Permission denied), so the BARs of 0000:03:00.0 are unknown. Run "
                              "MemProbe as root or grant access to the device's folder.");
        QTest::newRow("BAR 0 not writable")
            << card << Setup([](const fs::path& folder) {
                   // Reading alone is not enough: a BAR is mapped for reading and writing, so
                   // opening it must fail here and not later at the first write.
                   fs::permissions(folder / "resource0", fs::perms::owner_read);
               })
            << int(PciSdram::PermissionDenied)
            << QStringLiteral("Permission denied: this user may not map BAR 0 of 0000:03:00.0 "
                              "(%1/resource0) for reading and writing (Permission denied). Run "
                              "MemProbe as root or grant access to the resource files "
                              "resource0 and resource1.");
        QTest::newRow("BAR 1 not readable")
            << card << Setup([](const fs::path& folder) {
                   // BAR 0 can still be mapped in this row, so the test also covers an open that
                   // fails at the second BAR.
                   fs::permissions(folder / "resource1", fs::perms::owner_write);
               })
            << int(PciSdram::PermissionDenied)
            << QStringLiteral("Permission denied: this user may not map BAR 1 of 0000:03:00.0 "
                              "(%1/resource1) for reading and writing (Permission denied). Run "
                              "MemProbe as root or grant access to the resource files "
                              "resource0 and resource1.");
    }
    void openFailures()
    {
        QFETCH(FakeDevice, device);
        QFETCH(Setup, setup);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The row's setup runs inside this constructor, before the restricted access below begins.
        Rig rig(device, setup);
        const QString folder = QString::fromStdString(rig.folder.string());
        std::int32_t opened = -1;
        {
            // Root's override of file permissions would hide the permission rows.
            const OrdinaryFileAccess ordinary;
            QVERIFY(ordinary.ok());
            opened = rig.open();
        }
        QCOMPARE(opened, status);
        // Exactly one message is expected. Replacing text, unlike QString::arg, accepts the rows
        // whose message has no %1.
        QCOMPARE(rig.messages,
                 QStringList{QStringLiteral("PCI SDRAM: ") + message.replace("%1", folder)});
        // Neither BAR may stay mapped, even in rows where one of them was fine: open gives both or
        // nothing.
        QVERIFY(!mapped(rig.resource(0)));
        QVERIFY(!mapped(rig.resource(1)));
        // The window's start-up and checks still call; nothing fails, nothing is reached.
        QCOMPARE(rig.select(1), 0);
        QCOMPARE(rig.offset(0), 0);
        QCOMPARE(rig.sdram->windowBytes(0), 0u);
        // Closing a session that never opened goes through, and neither it nor the refused calls
        // above add to the one message from open.
        QVERIFY(!rig.sdram->CloseSdram().failed());
        QCOMPARE(rig.messages.size(), 1);
    }

    void addressesResolveUnderTheDevicesFolder()
    {
        // 03:00.0 and 0000:03:00.0 name the same folder; an address that is not there is no
        // such device.
        QTemporaryDir root;
        const fs::path devices = root.path().toStdString();
        FakeDevice().makeUnder(devices);
        for (const char* address : {"03:00.0", "0000:03:00.0", "0000:03:00.0"}) {
            // The empty confirmer is enough here because nothing is written.
            PciSdram sdram(pci::resolveDevice(address, devices), {}, deliverAtOnce, testTeller());
            std::int32_t status = -1;
            QVERIFY(!sdram.OpenSdram(&status).failed());
            QCOMPARE(status, 1);
        }
        QStringList messages;
        // An empty name is not looked up as a folder: it has its own message, which names no
        // device.
        PciSdram unnamed(pci::resolveDevice("", devices), {}, deliverAtOnce, testTeller());
        unnamed.setMessageHandler([&](const std::string& msg, const std::string&) {
            messages << QString::fromStdString(msg);
        });
        std::int32_t none = -1;
        QVERIFY(!unnamed.OpenSdram(&none).failed());
        QCOMPARE(none, int(PciSdram::NoSuchDevice));
        QCOMPARE(messages, QStringList{QStringLiteral("No such device: no PCI device was named.")});
        // Cleared so that the count below concerns the second object alone; both handlers append
        // to the same list.
        messages.clear();
        PciSdram missing(pci::resolveDevice("0000:7f:1f.7", devices), {}, deliverAtOnce,
                         testTeller());
        missing.setMessageHandler([&](const std::string& msg, const std::string&) {
            messages << QString::fromStdString(msg);
        });
        std::int32_t status = -1;
        QVERIFY(!missing.OpenSdram(&status).failed());
        QCOMPARE(status, int(PciSdram::NoSuchDevice));
        QCOMPARE(messages.size(), 1);
        // Compares the start only, since the message goes on with the path of the temporary
        // folder.
        QVERIFY(messages[0].startsWith(
            QStringLiteral("No such device: there is no PCI device 0000:7f:1f.7")));
    }

    void aWriteIsConfirmedOncePerSession()
    {
        Rig rig;
        QCOMPARE(rig.open(), 1);
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(1));

        rig.answer = false;
        QCOMPARE(rig.writeAt(0, 32), 0);
        // One question for the whole block of 32 words, not one for each word.
        QCOMPARE(rig.questions, QStringList{kQuestion});
        QVERIFY(fileBytes(rig.resource(1)) == before);
        // Declining is no refusal to tell about: the user has just said so.
        QVERIFY(rig.messages.isEmpty());

        // No answer of yes yet, so the next write asks again.
        rig.answer = true;
        QCOMPARE(rig.writeAt(0, 32), 1);
        QCOMPARE(rig.questions.size(), 2);
        QCOMPARE(fileWords(rig.resource(1))[31], kPattern + 31 * kIncrement);

        // Once allowed, the session's writes go ahead unasked, in either BAR.
        rig.answer = false;
        QCOMPARE(rig.select(0), 1);
        QCOMPARE(rig.writeAt(0, 8), 1);
        QCOMPARE(rig.select(1), 1);
        QCOMPARE(rig.writeAt(64, 1), 1);
        QCOMPARE(rig.questions.size(), 2);
        QCOMPARE(fileWords(rig.resource(0))[7], kPattern + 7 * kIncrement);

        // A new session asks again; its question names the BAR and the words of that write.
        QVERIFY(!rig.sdram->CloseSdram().failed());
        QCOMPARE(rig.open(), 1);
        QCOMPARE(rig.select(0), 1);
        const std::vector<std::uint8_t> bar0 = fileBytes(rig.resource(0));
        QCOMPARE(rig.writeAt(0, 1), 0);
        QCOMPARE(rig.questions.size(), 3);
        // The question is built from the write at hand: BAR 0 now, and "1 word" in the singular.
        QCOMPARE(rig.questions[2],
                 QStringLiteral("Write 1 word to BAR 0 of 0000:03:00.0? Writing to a device's "
                                "memory can make it or the machine misbehave."));
        QVERIFY(fileBytes(rig.resource(0)) == bar0);
    }

    void writeWithoutConfirmerWritesNothing()
    {
        QTemporaryDir dir;
        const fs::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        // With an empty function there is nobody to ask, and that has to count as a no.
        PciSdram sdram(pci::resolveDevice(folder.string()), {}, deliverAtOnce, testTeller());
        std::int32_t status = -1;
        QVERIFY(!sdram.OpenSdram(&status).failed());
        const std::vector<std::uint8_t> before = fileBytes(folder / "resource1");
        QVERIFY(!sdram.SetOffset(0, &status).failed());
        // The call goes through but yields status 0. The offset was set just before, so the
        // missing confirmation is what stops this write.
        QVERIFY(!sdram.WriteBlock(1, 64, 0, &status).failed());
        QCOMPARE(status, 0);
        QVERIFY(fileBytes(folder / "resource1") == before);
    }

    void busErrorFailsTheCall_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void busErrorFailsTheCall()
    {
        QFETCH(bool, writing);
        Rig rig;
        QCOMPARE(rig.open(), 1);
        // Shows that the mapping works and gets the session's permission, so that the write below
        // reaches the memory without being asked about.
        QCOMPARE(rig.writeAt(0, 4), 1);

        // The file shrinks under the mapping, as a device that goes away: its pages fault.
        fs::resize_file(rig.resource(1), 0);
        std::int32_t status = -1;
        // Still accepted, because setting an offset does not touch the memory. 8192 bytes is word
        // 2048, where the block below starts.
        QCOMPARE(rig.offset(8192), 1);
        // Called directly and not through Rig's helpers, which reduce a failed call to kCallFailed
        // and would lose its code and description.
        const CallResult result = writing ? rig.sdram->WriteBlock(1, 64, 2048, &status)
                                          : rig.sdram->ReadBlock(64, 2048, &status);
        QVERIFY(result.failed());
        QCOMPARE(result.code(), PciSdram::kBusErrorCode);
        QCOMPARE(QString::fromStdString(result.description()),
                 QStringLiteral("%1: bus error on BAR 1 of 0000:03:00.0: the device did not "
                                "answer (it may have been removed or switched off).")
                     .arg(writing ? "WriteBlock" : "ReadBlock"));
        // The status is set to 0 even though the call failed, so a caller that looks at the status
        // alone does not take it for a success.
        QCOMPARE(status, 0);
        QCOMPARE(rig.value(0).second, 0);

        // BAR 0 is untouched by it and still answers.
        QCOMPARE(rig.select(0), 1);
        QCOMPARE(rig.readAt(0, 4), 1);
        QVERIFY(!rig.sdram->CloseSdram().failed());
    }
};

QTEST_GUILESS_MAIN(TestPciSdram)
#include "tst_pci_sdram.moc"
