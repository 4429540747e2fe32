// The log of the calls a panel makes to its board driver: each call with its arguments, what
// it yielded and its result, the register accesses beneath it, the test it belonged to, and a
// fixed number kept.

#include "components/board_call_log/board_call_log.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"

#include <QtTest>

using calllog::Access;
using calllog::BoardCallLog;
using calllog::Call;
using calllog::LoggedBoardDriver;

namespace {

// Members are destroyed in reverse order, so the driver goes before the log and the board it was
// built on.
struct Rig
{
    // The clock is set by hand. The log's callback captures this and so reads whatever value
    // stands here when it is called.
    double now = 0;
    virtualboard::BoardModel board;
    BoardCallLog log{[this] { return now; }};
    // The logging driver takes ownership of the virtual driver it wraps; the tests call only the
    // wrapper.
    LoggedBoardDriver driver{std::make_unique<VirtualBoardDriver>(board), log};

    // One text for each kept entry, in the log's own order, with index 0 the oldest.
    QStringList lines() const
    {
        QStringList out;
        for (std::size_t i = 0; i < log.size(); ++i)
            out << QString::fromStdString(calllog::callText(log.at(i)));
        return out;
    }
};

} // namespace

// Each test builds its own Rig or log, so entry indexes start at 0 in each.
class TestBoardCallLog : public QObject
{
    Q_OBJECT

private slots:
    // What the engineer reads for a stuck LED: asked for lit, read back dark.
    void aStuckLedShowsInTheCalls()
    {
        Rig rig;
        rig.board.setFaults({.ledStuck = true});
        std::int32_t status = 0;
        std::int32_t led = -1;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        QVERIFY(!rig.driver.GetLed(&led).failed());
        // 0 asks for lit and 1 reads back as dark. The call itself succeeds even with the fault,
        // so only the GetLed after it shows that the LED did not follow.
        QVERIFY(!rig.driver.SetLed(0).failed());
        QVERIFY(!rig.driver.GetLed(&led).failed());
        QCOMPARE(rig.lines(), QStringList({"OpenBoard -> 1 ok", "GetLed -> 1 ok", "SetLed(0) ok",
                                           "GetLed -> 1 ok"}));
    }

    void eachCallKeepsItsArgumentsYieldsAndTime()
    {
        Rig rig;
        std::int32_t status = 0;
        std::int32_t value = -1;
        rig.now = 1.25;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        // The clock stays here for the remaining calls, so entries 1 to 4 share the time 2.5.
        rig.now = 2.5;
        QVERIFY(!rig.driver.SetSevenSegDigit(1, 12).failed());
        QVERIFY(!rig.driver.GetSevenSegDigit(1, &value).failed());
        QVERIFY(!rig.driver.StartSerialLoopback(115200, 255).failed());
        QVERIFY(!rig.driver.StopSerialLoopback(&value).failed());
        // The arrow appears only for calls that hand a value back; the Set and Start calls show
        // just their arguments and result.
        QCOMPARE(rig.lines(),
                 QStringList({"OpenBoard -> 1 ok", "SetSevenSegDigit(1, 12) ok",
                              "GetSevenSegDigit(1) -> 12 ok", "StartSerialLoopback(115200, 255) ok",
                              "StopSerialLoopback -> 0 ok"}));
        QCOMPARE(rig.log.at(0).seconds, 1.25);
        QCOMPARE(rig.log.at(1).seconds, 2.5);
        // Numbers count from 1 while indexes count from 0, so the fifth call stands at index 4.
        QCOMPARE(rig.log.at(4).number, std::uint64_t{5});
    }

    // A failed call keeps its code and description, and yields nothing.
    void aFailedCallKeepsItsCodeAndWords()
    {
        Rig rig;
        std::int32_t status = 0;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        // Pulled only after a good OpenBoard, so the failure is the second entry, index 1.
        rig.board.setFaults({.pulled = true});
        std::int32_t led = 7;
        const CallResult result = rig.driver.GetLed(&led);
        QVERIFY(result.failed());
        // Built from the result the caller received, so the test pins that log and caller agree,
        // not a particular code or wording.
        const QString expected = QStringLiteral("GetLed failed: %1 %2")
                                     .arg(result.code())
                                     .arg(QString::fromStdString(result.description()));
        QCOMPARE(rig.lines().last(), expected);
        QVERIFY(!rig.log.at(1).yields);
    }

    void theAccessesOfACallStandBeneathIt()
    {
        // Driven directly, without a driver, so the test decides which accesses fall between begin
        // and end. The fixed clock gives the 0.000 on each call line.
        BoardCallLog log([] { return 0.0; });
        log.access({0x10, 1, 0, 32, false}); // outside any call: belongs to none
        log.begin(Call::SetSevenSegDigit, {0, 15});
        // The fields are offset, value, BAR, width in bits and whether it is a write; this one
        // prints as a 32-bit read of 0x00000700 at BAR 0 +0x14.
        log.access({0x14, 0x00000700, 0, 32, false});
        log.access({0x14, 0x00000f00, 0, 32, true});
        // A null pointer means the call yields nothing, so its line has no arrow; the bits passed
        // for GetDipSwitches below print as -> 255.
        log.end(CallResult::success(), nullptr);
        log.begin(Call::GetDipSwitches, {});
        // Six accesses are more than the text lists for one call: four are written out and the
        // last line counts the other two.
        for (int i = 0; i < 6; ++i)
            log.access({0x18, 0xff, 0, 8, false});
        std::int32_t bits = 0xff;
        log.end(CallResult::success(), &bits);

        // Two, not three: the access made before begin is not counted for this call.
        QCOMPARE(log.at(0).accessCount, std::uint8_t{2});
        QCOMPARE(QString::fromStdString(calllog::logText(log)),
                 QStringLiteral("     0.000  SetSevenSegDigit(0, 15) ok\n"
                                "              BAR 0 +0x14 32-bit read 0x00000700\n"
                                "              BAR 0 +0x14 32-bit write 0x00000f00\n"
                                "     0.000  GetDipSwitches -> 255 ok\n"
                                "              BAR 0 +0x18 8-bit read 0xff\n"
                                "              BAR 0 +0x18 8-bit read 0xff\n"
                                "              BAR 0 +0x18 8-bit read 0xff\n"
                                "              BAR 0 +0x18 8-bit read 0xff\n"
                                "              (2 more accesses)\n"));
    }

    void eachCallNamesTheTestItBelongedTo()
    {
        Rig rig;
        std::int32_t status = 0;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        // A test name holds for the calls that follow until the next setTest. The OpenBoard above
        // came before any name and so belongs to the empty one.
        rig.log.setTest("LED");
        QVERIFY(!rig.driver.SetLed(0).failed());
        rig.log.setTest("Run All");
        QVERIFY(!rig.driver.SetLed(1).failed());
        rig.log.setTest("LED");
        QVERIFY(!rig.driver.SetLed(0).failed());
        const auto& tests = rig.log.tests();
        QCOMPARE(tests[rig.log.at(0).test], std::string());
        QCOMPARE(tests[rig.log.at(1).test], std::string("LED"));
        QCOMPARE(tests[rig.log.at(2).test], std::string("Run All"));
        // An entry holds an index into tests(), and a name that comes back gets its earlier index
        // again instead of a second place in the list.
        QCOMPARE(rig.log.at(3).test, rig.log.at(1).test);
        QVERIFY(QString::fromStdString(calllog::logText(rig.log)).contains("[Run All] SetLed(1)"));
    }

    // The newest calls are kept, oldest first, and the log says how many made room.
    void aFullLogKeepsTheNewest_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("calls");
        QTest::newRow("not yet full") << 8 << 5;
        QTest::newRow("just full") << 8 << 8;
        // 29 calls fill eight places three times over with five to spare, so 21 are dropped and
        // calls 21 to 28 remain.
        QTest::newRow("round more than once") << 8 << 29;
        // With a single place each call replaces the one before: of calls 0 to 2 only call 2
        // remains, and two are dropped.
        QTest::newRow("one entry") << 1 << 3;
    }
    void aFullLogKeepsTheNewest()
    {
        QFETCH(int, capacity);
        QFETCH(int, calls);
        BoardCallLog log([] { return 0.0; }, static_cast<std::size_t>(capacity));
        for (int i = 0; i < calls; ++i) {
            // The call's index goes into both the argument and the failure's description, so the
            // loop below can tell that an entry's parts still belong together after older ones
            // made room.
            log.begin(Call::SetLed, {i});
            log.end(CallResult::failure(5, "call " + std::to_string(i)), nullptr);
        }
        const int kept = std::min(capacity, calls);
        QCOMPARE(log.size(), std::size_t(kept));
        QCOMPARE(log.capacity(), std::size_t(capacity));
        QCOMPARE(log.dropped(), std::uint64_t(calls - kept));
        for (int i = 0; i < kept; ++i) {
            // Index 0 is the oldest kept call: with 29 calls and 8 kept it is 29 - 8 + 0 = 21, and
            // index 7 is call 28.
            const int call = calls - kept + i;
            QCOMPARE(log.at(std::size_t(i)).arguments[0], call);
            QCOMPARE(log.at(std::size_t(i)).description, "call " + std::to_string(call));
        }
        // The notice about older calls heads the text when some were dropped; for 29 calls in
        // eight places it gives 21.
        if (calls > kept)
            QVERIFY(QString::fromStdString(calllog::logText(log))
                        .startsWith(
                            QStringLiteral("(%1 older calls no longer kept)\n").arg(calls - kept)));
    }

    void theListenerIsToldOfEachEntry()
    {
        Rig rig;
        QStringList told;
        rig.log.setListener(
            [&](const calllog::Entry& e) { told << QString::fromStdString(calllog::callText(e)); });
        QVERIFY(!rig.driver.SetLed(1).failed());
        // Told once for the call, and the text already ends in its result, so the listener hears
        // of an entry when the call has ended, not when it begins.
        QCOMPARE(told, QStringList({"SetLed(1) ok"}));
    }
};

// No widgets are used here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestBoardCallLog)
#include "tst_board_call_log.moc"
