// MemProbe on the virtual SDRAM with the bench view beside it: a stuck data bit chosen
// entirely through the bench view's own controls, as a person sets it, shows in the dump.
#include "apps/memprobe/composition.h"
#include "components/virtual_sdram/bench/bench_window.h"
#include "components/virtual_sdram/bench/virtual_bench.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "message_recorder.h"
#include "windows/memprobe_panel/panel1.h"

#include "test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// Finds a descendant widget by both object name and type. A miss ends the run with qFatal, so
// callers use the result without a null check.
template <class T> T* child(QWidget* parent, const char* name)
{
    auto* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

} // namespace

// The panel and the bench view share one VirtualSdramBench: the view's controls set faults on its
// model, and the panel's write and read then go through that same model. Each data row gets a
// fresh set from init.
class TestMemProbeBench : public QObject
{
    Q_OBJECT

    MessageRecorder m_messages;
    // Filled by the callback handed to the panel; cleanup requires that it stayed empty.
    QList<int> m_endCodes;
    std::unique_ptr<VirtualSdramBench> m_sdram;
    std::unique_ptr<panel1> m_window;
    // Not owned here: init takes it again from the new m_sdram before each row.
    SdramBenchWindow* m_bench = nullptr;

    void click(const char* name)
    {
        auto* button = child<QPushButton>(m_window.get(), name);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    QString firstDumpRow()
    {
        return child<QPlainTextEdit>(m_window.get(), "txtShow")->toPlainText().section('\n', 0, 0);
    }

private slots:
    void init()
    {
        // The test object outlives a single row, so messages recorded in an earlier row must not
        // reach this row's check.
        m_messages.messages.clear();
        m_sdram = std::make_unique<VirtualSdramBench>();
        m_window = std::make_unique<panel1>(
            panelOnVirtualSdram(*m_sdram, m_messages, [this](int code) { m_endCodes << code; }));
        m_bench = m_sdram->view();
        m_window->load();
        m_window->show();
        m_bench->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_bench));
    }
    void cleanup()
    {
        // The panel was built on *m_sdram, so it goes first. The end codes are checked last, which
        // also catches one sent while the two are torn down.
        m_window.reset();
        m_sdram.reset();
        QVERIFY(m_endCodes.isEmpty());
    }

    // The default transfer: 32 words from A0A0A0A0 up by 10 (hex), on BAR 1 at offset 0.
    void stuckBitSetAtTheBench_data()
    {
        QTest::addColumn<QString>("bitTyped");
        QTest::addColumn<bool>("atOne");
        QTest::addColumn<QString>("firstRow");
        // Bit 31 is the top bit of the leading A (1010), which leaves 2 (0010) in every word.
        QTest::newRow("bit 31 at 0")
            << "31" << false << "0000000: 20A0A0A0 20A0A0B0 20A0A0C0 20A0A0D0";
        QTest::newRow("bit 12 at 1")
            << "12" << true << "0000000: A0A0B0A0 A0A0B0B0 A0A0B0C0 A0A0B0D0";
        QTest::newRow("bit 0 at 1")
            << "0" << true << "0000000: A0A0A0A1 A0A0A0B1 A0A0A0C1 A0A0A0D1";
        // The mask is 0x20: A0 becomes 80 and B0 becomes 90, but C0 and D0 already have that bit
        // at 0 and read back unchanged.
        QTest::newRow("bit 5 at 0")
            << "5" << false << "0000000: A0A0A080 A0A0A090 A0A0A0C0 A0A0A0D0";
    }
    void stuckBitSetAtTheBench()
    {
        QFETCH(QString, bitTyped);
        QFETCH(bool, atOne);
        QFETCH(QString, firstRow);

        auto* bit = child<QSpinBox>(m_bench, "spnStuckBit");
        auto* level = child<QComboBox>(m_bench, "cboStuckLevel");
        auto* stuck = child<QCheckBox>(m_bench, "chkStuckBit");
        QTest::mouseClick(bit, Qt::LeftButton);
        // Select all first, so that the typed digits replace the number in the box instead of
        // joining it.
        QTest::keyClick(bit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(bit, bitTyped);
        // The level box starts at stuck at 0; one step down selects stuck at 1.
        if (atOne)
            QTest::keyClick(level, Qt::Key_Down);
        clickCheckBox(stuck);
        // The unsigned 1u keeps the shift defined for bit 31, giving 0x80000000.
        const std::uint32_t stuckMask = 1u << bitTyped.toInt();
        QCOMPARE(m_sdram->model().faults().bitsStuckHigh, atOne ? stuckMask : 0u);
        QCOMPARE(m_sdram->model().faults().bitsStuckLow, atOne ? 0u : stuckMask);

        click("btnWrite");
        click("btnRead");
        QCOMPARE(firstDumpRow(), firstRow);
        // The memory holds what was written; only the reading is wrong.
        QCOMPARE(m_sdram->model().memory(1)[0], 0xA0A0A0A0u);

        // A second click clears the box; both masks must be zero, whichever level was chosen.
        clickCheckBox(stuck);
        QCOMPARE(m_sdram->model().faults().bitsStuckLow | m_sdram->model().faults().bitsStuckHigh,
                 0u);
        // Read again without writing: the right words can come back only because the fault never
        // reached the memory.
        click("btnRead");
        QCOMPARE(firstDumpRow(), QStringLiteral("0000000: A0A0A0A0 A0A0A0B0 A0A0A0C0 A0A0A0D0"));
        QVERIFY(m_messages.messages.empty());
    }
};

QTEST_MAIN(TestMemProbeBench)
#include "tst_memprobe_bench.moc"
