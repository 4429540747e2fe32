// What every SdramAccess promises alike, one table over the implementations: the virtual
// SDRAM, and PciSdram on a device folder of plain files.

#include "components/pci_sdram/pci_sdram.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "contracts/sdram_access.h"

#include "fake_pci_device.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

struct Implementation
{
    // Members are destroyed in reverse order, so what the SDRAM stands on outlives the SDRAM
    // itself; keep this one first. shared_ptr<void> remembers the deleter of the real type, which
    // lets a model and a temporary folder share one field.
    std::shared_ptr<void> ground;
    std::unique_ptr<SdramAccess> sdram;
};

Implementation virtualSdram()
{
    auto model = std::make_shared<SdramModel>();
    return {model, std::make_unique<VirtualSdram>(*model)};
}

Implementation pciSdram()
{
    // QTemporaryDir deletes its folder when destroyed, so the pointer is handed on as the ground
    // and the files stay for as long as the SDRAM does.
    auto dir = std::make_shared<QTemporaryDir>();
    const auto folder = FakeDevice{}.makeUnder(dir->path().toStdString());
    auto sdram = std::make_unique<PciSdram>(
        pci::resolveDevice(folder.string()), [](const std::string&) { return true; }, deliverAtOnce,
        testTeller());
    return {dir, std::move(sdram)};
}

using Make = Implementation (*)();

// An open SDRAM, its calls checked as they go: each yields its status, or -99 when the call
// itself failed (said on the test's output), which no status comparison accepts.
class Sdram
{
public:
    // A constructor cannot report through QCOMPARE, which works by returning from the test
    // function, so an SDRAM that does not open ends the whole run through qFatal.
    explicit Sdram(Make make) : m_i(make())
    {
        std::int32_t status = -1;
        if (!ok(m_i.sdram->OpenSdram(&status)) || status != 1)
            qFatal("OpenSdram yielded %d", status);
    }
    std::int32_t select(std::int32_t bar) { return yielded(&SdramAccess::SelectBar, bar); }
    std::int32_t offset(std::int32_t bytes) { return yielded(&SdramAccess::SetOffset, bytes); }
    // Offset and increment are set before the block goes out. The start is given twice, in bytes
    // to SetOffset and in words to WriteBlock: byte 64 is word 16. A refused offset also yields
    // -99, so its own status is not seen here.
    std::int32_t write(std::int32_t bytes, std::int32_t pattern, std::int32_t increment,
                       std::int32_t byteOffset = 0)
    {
        if (offset(byteOffset) != 1 || !ok(m_i.sdram->SetIncrement(increment)))
            return -99;
        std::int32_t status = -1;
        return ok(m_i.sdram->WriteBlock(pattern, bytes, byteOffset / 4, &status)) ? status : -99;
    }
    // The words the bytes touch, read back; empty when the read was refused.
    std::vector<std::uint32_t> read(std::int32_t bytes, std::int32_t byteOffset = 0)
    {
        std::int32_t status = -1;
        if (offset(byteOffset) != 1 || !ok(m_i.sdram->ReadBlock(bytes, byteOffset / 4, &status)) ||
            status != 1)
            return {};
        std::vector<std::uint32_t> words;
        // Bytes are rounded up to whole words, so 10 bytes give 3. GetValue counts from the start
        // of the block, not of the window, and one invalid word empties the whole result.
        for (std::int32_t i = 0; i < (bytes + 3) / 4; ++i) {
            std::int32_t word = 0;
            std::int32_t valid = 0;
            if (!ok(m_i.sdram->GetValue(i, &word, &valid)) || valid == 0)
                return {};
            words.push_back(static_cast<std::uint32_t>(word));
        }
        return words;
    }
    SdramAccess& access() { return *m_i.sdram; }

private:
    static bool ok(const CallResult& result)
    {
        if (result.failed())
            qWarning("the call failed: %s", result.description().c_str());
        return !result.failed();
    }
    // SelectBar and SetOffset share a signature, so one body serves both through a member pointer.
    // The status starts at -1, so a call that leaves it unwritten does not pass for 1.
    std::int32_t yielded(CallResult (SdramAccess::*call)(std::int32_t, std::int32_t*),
                         std::int32_t argument)
    {
        std::int32_t status = -1;
        return ok((m_i.sdram.get()->*call)(argument, &status)) ? status : -99;
    }

    Implementation m_i;
};

} // namespace

class TestSdramAccessContract : public QObject
{
    Q_OBJECT

    static void implementations()
    {
        // void* is a type Qt already knows as a data column; fetched() casts it back to the same
        // function pointer type before calling it.
        QTest::addColumn<void*>("make");
        QTest::newRow("VirtualSdram") << reinterpret_cast<void*>(&virtualSdram);
        QTest::newRow("PciSdram on plain files") << reinterpret_cast<void*>(&pciSdram);
    }
    static Make fetched()
    {
        QFETCH(void*, make);
        return reinterpret_cast<Make>(make);
    }

private slots:
    void selectsTheTwoWindowsOnly_data() { implementations(); }
    void selectsTheTwoWindowsOnly()
    {
        Sdram s(fetched());
        QCOMPARE(s.select(0), 1);
        QCOMPARE(s.select(1), 1);
        // The contract fixes 1 for success but no number for a refusal. A call that fails outright
        // yields -99 and passes here as well.
        QVERIFY(s.select(2) != 1);
        QVERIFY(s.select(-1) != 1);
    }

    // The words rise by the increment and wrap past FFFFFFFF, in both windows.
    void aWrittenBlockReadsBackRising_data() { implementations(); }
    void aWrittenBlockReadsBackRising()
    {
        Sdram s(fetched());
        for (std::int32_t bar : {0, 1}) {
            QCOMPARE(s.select(bar), 1);
            // Eight words from byte 64: FFFFFFF0, FFFFFFF8, then 00000000 after the wrap, up to
            // 00000028. The expected values are computed unsigned, where wrapping is defined.
            QCOMPARE(s.write(32, static_cast<std::int32_t>(0xFFFFFFF0u), 8, 64), 1);
            const std::vector<std::uint32_t> words = s.read(32, 64);
            QCOMPARE(words.size(), std::size_t{8});
            for (std::size_t i = 0; i < words.size(); ++i)
                QCOMPARE(words[i], 0xFFFFFFF0u + 8u * static_cast<std::uint32_t>(i));
        }
    }

    // Of a last, partial word only the counted (low) bytes change.
    void aPartialLastWordChangesOnlyItsCountedBytes_data() { implementations(); }
    void aPartialLastWordChangesOnlyItsCountedBytes()
    {
        Sdram s(fetched());
        QCOMPARE(s.select(1), 1);
        QCOMPARE(s.write(16, static_cast<std::int32_t>(0xAABBCCDDu), 0), 1);
        // Ten bytes are two whole words and two bytes of a third. That third word would be
        // 11223544; its low half 3544 replaces CCDD and AABB stays.
        QCOMPARE(s.write(10, 0x11223344, 0x100), 1);
        const std::vector<std::uint32_t> words = s.read(16);
        QCOMPARE(words.size(), std::size_t{4});
        QCOMPARE(words[0], 0x11223344u);
        QCOMPARE(words[1], 0x11223444u);
        QCOMPARE(words[2], 0xAABB3544u);
        QCOMPARE(words[3], 0xAABBCCDDu);
    }

    // A block that would leave the window is refused whole: nothing of it is written.
    void aBlockPastTheWindowsEndIsRefusedWhole_data() { implementations(); }
    void aBlockPastTheWindowsEndIsRefusedWhole()
    {
        Sdram s(fetched());
        QCOMPARE(s.select(0), 1);
        QCOMPARE(s.write(1024, 7, 0), 1);
        // Bytes 1020 to 1027 are asked for and the window ends at 1024. The first word would fit,
        // so finding the old 7 there shows that nothing was written.
        QVERIFY(s.write(8, 1, 1, 1020) != 1);
        QVERIFY(s.read(8, 1020).empty());
        // Four bytes from 1020 end exactly at the window's end and are accepted, which also shows
        // that the refusals above came from the length and not from the offset.
        const std::vector<std::uint32_t> last = s.read(4, 1020);
        QCOMPARE(last.size(), std::size_t{1});
        QCOMPARE(last[0], 7u);
        QVERIFY(s.offset(1024) != 1);
        QVERIFY(s.offset(-4) != 1);
        QVERIFY(s.write(-4, 1, 1) != 1);
    }

    // GetValue yields valid words only inside the block last read.
    void getValueOutsideTheBlockIsInvalid_data() { implementations(); }
    void getValueOutsideTheBlockIsInvalid()
    {
        Sdram s(fetched());
        QCOMPARE(s.select(1), 1);
        QCOMPARE(s.read(8).size(), std::size_t{2});
        for (std::int32_t index : {2, -1, 1000}) {
            std::int32_t word = 0;
            // Starting at -1 makes sure the 0 was written by the call. An index outside the block
            // is an answer, not a failed call.
            std::int32_t valid = -1;
            QVERIFY(!s.access().GetValue(index, &word, &valid).failed());
            QCOMPARE(valid, 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestSdramAccessContract)
#include "tst_sdram_access_contract.moc"
