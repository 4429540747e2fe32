/*
 * Exercises a simulated board from both ends: calls go in through the driver, while the model
 * behind it is set and inspected directly, so a test can tell what the driver reports from what
 * the board holds. Apart from two tests that build the model themselves, each starts from a fresh
 * Rig, so no board state passes from one test to the next. Driver messages travel through the
 * event loop: a test has to look for silence straight after the call, then turn the loop before it
 * can expect a delivery. Functions ending in _data fill the rows that their namesake fetches by
 * column name.
 */
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"

#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <vector>

using virtualboard::BoardModel;

namespace {

// Holds copies of both strings, so a record stays valid after the handler call that delivered it.
// The field order matters because the handler fills it by position.
struct Message
{
    std::string msg;
    std::string src;
};

// A driver on a fresh board, with every DisplayMessage it raises recorded.
struct Rig
{
    // Declared before the driver, which is constructed from it; members are destroyed in reverse
    // order, so the board also outlives the driver.
    BoardModel board;
    VirtualBoardDriver driver{board};
    std::vector<Message> messages;

    Rig()
    {
        // The handler captures the address of this Rig, so a Rig has to stay where it was built
        // for as long as messages can arrive.
        driver.setMessageHandler([this](const std::string& msg, const std::string& src) {
            messages.push_back({msg, src});
        });
    }

    std::int32_t led()
    {
        // No test expects -99, so a driver call that reports success without writing its result
        // still shows up in the comparison. The other getters below use the same marker.
        std::int32_t v = -99;
        check(driver.GetLed(&v));
        return v;
    }
    std::int32_t digit(std::int32_t d)
    {
        std::int32_t v = -99;
        check(driver.GetSevenSegDigit(d, &v));
        return v;
    }
    std::int32_t dip()
    {
        std::int32_t v = -99;
        check(driver.GetDipSwitches(&v));
        return v;
    }
    std::int32_t button()
    {
        std::int32_t v = -99;
        check(driver.GetUserButton(&v));
        return v;
    }
    static void check(const CallResult& r)
    {
        // QFAIL records the failure and returns from check only; the getter that called it then
        // goes on and returns whatever its variable holds, normally -99.
        if (r.failed())
            QFAIL(qPrintable(QString::fromStdString(r.description())));
    }
};

using DriverCall = CallResult (*)(BoardDriver&, std::int32_t* out);

} // namespace

// Lets a function pointer of this type be stored in a QVariant, which addColumn and QFETCH need
// for the table of driver calls.
Q_DECLARE_METATYPE(DriverCall)

class TestBoardModel : public QObject
{
    Q_OBJECT

private slots:
    void powerUpBoard()
    {
        Rig rig;
        std::int32_t status = 0;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        // Status 1 means a board was found. The values that follow are the idle state of
        // active-low parts: LED 1 is dark, 0xFF is all eight switches off and button 1 is
        // released.
        QCOMPARE(status, 1);
        QCOMPARE(rig.led(), 1);
        QCOMPARE(rig.digit(0), 0);
        QCOMPARE(rig.digit(1), 0);
        QCOMPARE(rig.dip(), 0xFF);
        QCOMPARE(rig.button(), 1);
        QVERIFY(!rig.board.uart().isLooping());
        // Gives a queued message the chance to arrive. Without this turn of the loop the list
        // would be empty even if opening the board had raised one.
        QCoreApplication::processEvents();
        QVERIFY(rig.messages.empty());
    }

    void ledIsActiveLow_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("read");
        QTest::addColumn<bool>("lit");
        QTest::newRow("0 lights") << 0 << 0 << true;
        QTest::newRow("1 darkens") << 1 << 1 << false;
        // Only 0 lights the LED. Any other value is stored as 1, so writing 7 reads back 1 and not
        // 7.
        QTest::newRow("any other value darkens") << 7 << 1 << false;
        QTest::newRow("negative darkens") << -1 << 1 << false;
    }
    void ledIsActiveLow()
    {
        QFETCH(int, written);
        QFETCH(int, read);
        QFETCH(bool, lit);
        Rig rig;
        QVERIFY(
            !rig.driver.SetLed(0).failed()); // start from the other state for the darkening rows
        QVERIFY(!rig.driver.SetLed(written).failed());
        QCOMPARE(rig.led(), read);
        QCOMPARE(rig.board.isLedLit(), lit);
    }

    void digitReadsBackWhatWasWritten_data()
    {
        QTest::addColumn<int>("digit");
        QTest::addColumn<int>("value");
        // Two digits times five values give ten rows; 0 and 15 are the ends of the range a digit
        // accepts.
        for (int d = 0; d < 2; ++d) {
            for (int v : {0, 1, 9, 10, 15})
                QTest::addRow("digit %d = %d", d, v) << d << v;
        }
    }
    void digitReadsBackWhatWasWritten()
    {
        QFETCH(int, digit);
        QFETCH(int, value);
        Rig rig;
        QVERIFY(!rig.driver.SetSevenSegDigit(digit, value).failed());
        QCOMPARE(rig.digit(digit), value);
        // 1 - digit selects the other digit (0 gives 1, 1 gives 0), which must still hold its
        // power-up 0.
        QCOMPARE(rig.digit(1 - digit), 0);
    }

    void digitNumberOutsideTheDisplayFails_data()
    {
        QTest::addColumn<int>("digit");
        QTest::newRow("2") << 2;
        QTest::newRow("-1") << -1;
    }
    void digitNumberOutsideTheDisplayFails()
    {
        QFETCH(int, digit);
        Rig rig;
        // The value 5 is one a digit can show, so the refusal can only come from the digit number.
        const CallResult set = rig.driver.SetSevenSegDigit(digit, 5);
        QVERIFY(set.failed());
        QCOMPARE(set.code(), EINVAL);
        std::int32_t v = 0;
        const CallResult get = rig.driver.GetSevenSegDigit(digit, &v);
        QVERIFY(get.failed());
        QCOMPARE(get.code(), EINVAL);
        QVERIFY(!get.description().empty());
        // A refused write must not land on a real digit instead, for example by wrapping 2 round
        // to 0.
        QCOMPARE(rig.digit(0), 0);
        QCOMPARE(rig.digit(1), 0);
    }

    // A value a digit cannot show is refused, and the digit keeps what it held; the model
    // itself still holds any value (a fault can leave one there: the display goes blank).
    void digitValueADigitCannotShowFails_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("16") << 16;
        QTest::newRow("-1") << -1;
    }
    void digitValueADigitCannotShowFails()
    {
        QFETCH(int, value);
        Rig rig;
        // Puts a known value in the digit first, so that a refused write which changed it anyway
        // would be noticed.
        QVERIFY(!rig.driver.SetSevenSegDigit(1, 7).failed());
        const CallResult set = rig.driver.SetSevenSegDigit(1, value);
        QVERIFY(set.failed());
        QCOMPARE(set.code(), EINVAL);
        QCOMPARE(rig.digit(1), 7);
        // Writing to the model directly goes round the driver's range check, and the driver then
        // reads 16 or -1 back unchanged.
        rig.board.writeDigit(1, value);
        QCOMPARE(rig.digit(1), value);
    }

    void buttonIsActiveLow()
    {
        Rig rig;
        rig.board.setButtonPressed(true);
        QCOMPARE(rig.button(), 0);
        rig.board.setButtonPressed(false);
        QCOMPARE(rig.button(), 1);
    }

    void dipSwitchOnClearsItsBit_data()
    {
        QTest::addColumn<QList<int>>("on");
        QTest::addColumn<int>("bits");
        QTest::newRow("none") << QList<int>{} << 0xFF;
        QTest::newRow("switch 1") << QList<int>{1} << 0xFE;
        QTest::newRow("switch 8") << QList<int>{8} << 0x7F;
        // Switch n owns bit n - 1, and turning it on clears that bit: switch 2 clears 0x02 and
        // switch 5 clears 0x10, so 0xFF becomes 0xED.
        QTest::newRow("2 and 5") << QList<int>{2, 5} << 0xED;
        QTest::newRow("all") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 0x00;
    }
    void dipSwitchOnClearsItsBit()
    {
        QFETCH(QList<int>, on);
        QFETCH(int, bits);
        Rig rig;
        for (int n : on)
            rig.board.setSwitchOn(n, true);
        QCOMPARE(rig.dip(), bits);
        // Asks for each switch by number as well, which catches a switch that was turned on
        // without being in the list.
        for (int n = 1; n <= 8; ++n)
            QCOMPARE(rig.board.isSwitchOn(n), on.contains(n));
    }

    void toggleFlipsOneSwitch()
    {
        Rig rig;
        rig.board.toggleSwitch(3);
        // Switch 3 is bit 2, so 0xFF loses 0x04 and reads 0xFB; the second toggle restores it.
        QCOMPARE(rig.dip(), 0xFB);
        rig.board.toggleSwitch(3);
        QCOMPARE(rig.dip(), 0xFF);
    }

    void changesAreSignalledOnce()
    {
        BoardModel board;
        QSignalSpy changed(&board, &BoardModel::changed);
        board.writeLed(0);
        board.writeLed(0);
        board.setSwitchOn(4, true);
        board.setSwitchOn(4, true);
        board.setButtonPressed(true);
        board.writeDigit(1, 12);
        // Six calls but four signals: the second writeLed(0) and the second setSwitchOn(4, true)
        // leave the state as it was and so emit nothing.
        QCOMPARE(changed.count(), 4);
    }

    void stuckLedIgnoresSetLed()
    {
        Rig rig;
        rig.board.setFaults({.ledStuck = true});
        // The stuck LED is silent: the call succeeds although the LED stays dark at 1, so only
        // reading it back reveals the fault.
        QVERIFY(!rig.driver.SetLed(0).failed());
        QCOMPARE(rig.led(), 1);
        // setFaults replaces the whole set, so an empty one clears every fault, and the LED
        // follows writes again.
        rig.board.setFaults({});
        QVERIFY(!rig.driver.SetLed(0).failed());
        QCOMPARE(rig.led(), 0);
    }

    void digitDropsItsChosenBit_data()
    {
        QTest::addColumn<int>("faultDigit");
        QTest::addColumn<int>("bit");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        // Digit 0 is the left one and digit 1 the right. Dropping a bit clears it in the value: 7
        // is 0111, and without bit 2 it is 0011, or 3. The next row writes 8, 1000, which has no
        // bit 2 to lose and so reads back whole.
        QTest::newRow("right digit, bit 2, 7") << 1 << 2 << 7 << 7 << 3;
        QTest::newRow("right digit, bit 2, 8 keeps") << 1 << 2 << 8 << 8 << 8;
        QTest::newRow("left digit, bit 0, 15") << 0 << 0 << 15 << 14 << 15;
        QTest::newRow("left digit, bit 3, 9") << 0 << 3 << 9 << 1 << 9;
    }
    void digitDropsItsChosenBit()
    {
        QFETCH(int, faultDigit);
        QFETCH(int, bit);
        QFETCH(int, written);
        QFETCH(int, left);
        QFETCH(int, right);
        Rig rig;
        rig.board.setFaults({.digitDropsBit = true, .dropDigit = faultDigit, .dropBit = bit});
        // Both digits get the same value, so the one without the fault shows what was written and
        // the other shows the loss.
        QVERIFY(!rig.driver.SetSevenSegDigit(0, written).failed());
        QVERIFY(!rig.driver.SetSevenSegDigit(1, written).failed());
        QCOMPARE(rig.digit(0), left);
        QCOMPARE(rig.digit(1), right);
    }

    // Every operation of a board that has been pulled fails as a removed device's would.
    void pulledBoardFailsEveryCall_data()
    {
        // Each row wraps one driver operation in a lambda without captures, which converts to a
        // plain function pointer. Operations that yield no value ignore out. Arguments are within
        // range, so that the pulled board is the only reason to fail.
        QTest::addColumn<DriverCall>("call");
        QTest::newRow("OpenBoard")
            << DriverCall([](BoardDriver& d, std::int32_t* out) { return d.OpenBoard(out); });
        QTest::newRow("CloseBoard")
            << DriverCall([](BoardDriver& d, std::int32_t*) { return d.CloseBoard(); });
        QTest::newRow("SetLed") << DriverCall(
            [](BoardDriver& d, std::int32_t*) { return d.SetLed(0); });
        QTest::newRow("GetLed") << DriverCall(
            [](BoardDriver& d, std::int32_t* out) { return d.GetLed(out); });
        QTest::newRow("SetSevenSegDigit")
            << DriverCall([](BoardDriver& d, std::int32_t*) { return d.SetSevenSegDigit(0, 3); });
        QTest::newRow("GetSevenSegDigit") << DriverCall(
            [](BoardDriver& d, std::int32_t* out) { return d.GetSevenSegDigit(0, out); });
        QTest::newRow("GetDipSwitches")
            << DriverCall([](BoardDriver& d, std::int32_t* out) { return d.GetDipSwitches(out); });
        QTest::newRow("GetUserButton")
            << DriverCall([](BoardDriver& d, std::int32_t* out) { return d.GetUserButton(out); });
        QTest::newRow("StartSerialLoopback") << DriverCall(
            [](BoardDriver& d, std::int32_t*) { return d.StartSerialLoopback(9600, 255); });
        QTest::newRow("StopSerialLoopback") << DriverCall(
            [](BoardDriver& d, std::int32_t* out) { return d.StopSerialLoopback(out); });
    }
    void pulledBoardFailsEveryCall()
    {
        QFETCH(DriverCall, call);
        Rig rig;
        std::int32_t out = 0;
        rig.board.setFaults({.pulled = true});
        const CallResult r = call(rig.driver, &out);
        QVERIFY(r.failed());
        QCOMPARE(r.code(), ENODEV);
        QVERIFY(!r.description().empty());
        rig.board.setFaults({});
        // The same driver must work once the board is back: the failure comes from the board's
        // present state and is not remembered by the driver.
        QVERIFY(!call(rig.driver, &out).failed());
    }

    void pullingTheBoardStopsTheLoopbackAndTellsTheDriver()
    {
        Rig rig;
        QVERIFY(!rig.driver.StartSerialLoopback(9600, 255).failed());
        rig.board.setFaults({.pulled = true});
        // The loopback has already stopped when setFaults returns, whereas the message waits for
        // the event loop.
        QVERIFY(!rig.board.uart().isLooping());
        QVERIFY(rig.messages.empty()); // delivered from the event loop, not inside setFaults
        // Turns the event loop until the message has arrived or the macro's timeout runs out.
        QTRY_COMPARE(rig.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages[0].src, std::string(VirtualBoardDriver::kMessageSource));
        QVERIFY(!rig.messages[0].msg.empty());
    }

    void noBoardInThePcOpensWithStatus0AndAMessage()
    {
        Rig rig;
        rig.board.setPresent(false);
        // Starts at 1 so that the 0 checked below must have been written by OpenBoard.
        std::int32_t status = 1;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        QCOMPARE(status, 0);
        QVERIFY(rig.messages.empty()); // queued, never inside the caller's call
        QTRY_COMPARE(rig.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages[0].src, std::string(VirtualBoardDriver::kMessageSource));
        QVERIFY(QString::fromStdString(rig.messages[0].msg).contains(QLatin1String("found")));
        std::int32_t v = 0;
        // Opening without a board succeeds and reports it through status, but an operation on the
        // missing board is an error.
        QCOMPARE(rig.driver.GetLed(&v).code(), ENODEV);
    }

    void messageHandlerClearedBeforeDeliveryGetsNothing()
    {
        Rig rig;
        rig.board.setPresent(false);
        std::int32_t status = 0;
        QVERIFY(!rig.driver.OpenBoard(&status).failed());
        // The message is already queued here, so whether there is a handler has to be decided at
        // delivery and not when the message is raised.
        rig.driver.setMessageHandler({});
        QCoreApplication::processEvents();
        QVERIFY(rig.messages.empty());
    }

    void releasedDriverDropsItsPendingMessages()
    {
        BoardModel board;
        board.setPresent(false);
        int delivered = 0;
        {
            // The inner scope destroys the driver while its message is still queued. The counter
            // and the board outlive it, so a late delivery would be counted when the loop turns
            // below.
            VirtualBoardDriver driver(board);
            driver.setMessageHandler([&](const std::string&, const std::string&) { ++delivered; });
            std::int32_t status = 0;
            QVERIFY(!driver.OpenBoard(&status).failed());
        }
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }

    void loopbackRefusesBaudRatesOfZeroOrBelow_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("0") << 0;
        QTest::newRow("-9600") << -9600;
    }
    void loopbackRefusesBaudRatesOfZeroOrBelow()
    {
        QFETCH(int, baud);
        Rig rig;
        const CallResult r = rig.driver.StartSerialLoopback(baud, 255);
        QVERIFY(r.failed());
        QCOMPARE(r.code(), EINVAL);
        // The text has to name the refused rate, such as -9600, so the user can see which value
        // was wrong.
        QVERIFY(QString::fromStdString(r.description()).contains(QString::number(baud)));
        QVERIFY(!rig.board.uart().isLooping());
    }

    void loopbackTakesBaudAndMask()
    {
        Rig rig;
        QVERIFY(!rig.driver.StartSerialLoopback(28800, 0x17F).failed());
        QVERIFY(rig.board.uart().isLooping());
        QCOMPARE(rig.board.uart().baud(), 28800);
        // Only the low eight bits of the mask are kept: 0x17F loses bit 8 and becomes 0x7F.
        QCOMPARE(rig.board.uart().mask(), 0x7F);
        std::int32_t echoed = -1;
        QVERIFY(!rig.driver.StopSerialLoopback(&echoed).failed());
        // Start and stop follow each other with no turn of the event loop, so nothing has been
        // echoed; the initial -1 shows that the 0 was written.
        QCOMPARE(echoed, 0);
        QVERIFY(!rig.board.uart().isLooping());
    }

    void stopWithoutStartYieldsZero()
    {
        Rig rig;
        // Stopping an idle loopback is no error, and the count must still be written as 0.
        std::int32_t echoed = -1;
        QVERIFY(!rig.driver.StopSerialLoopback(&echoed).failed());
        QCOMPARE(echoed, 0);
    }

    void closeBoardStopsTheLoopback()
    {
        Rig rig;
        QVERIFY(!rig.driver.StartSerialLoopback(9600, 255).failed());
        QVERIFY(!rig.driver.CloseBoard().failed());
        QVERIFY(!rig.board.uart().isLooping());
    }

    void missingVariableFails()
    {
        Rig rig;
        // The board is present and in place throughout, so the missing output variable is the only
        // cause of each EFAULT.
        QCOMPARE(rig.driver.OpenBoard(nullptr).code(), EFAULT);
        QCOMPARE(rig.driver.GetLed(nullptr).code(), EFAULT);
        QCOMPARE(rig.driver.GetSevenSegDigit(0, nullptr).code(), EFAULT);
        QCOMPARE(rig.driver.GetDipSwitches(nullptr).code(), EFAULT);
        QCOMPARE(rig.driver.GetUserButton(nullptr).code(), EFAULT);
        QCOMPARE(rig.driver.StopSerialLoopback(nullptr).code(), EFAULT);
    }
};

// Creates an application object without a GUI, enough for the queued messages, which need an event
// loop. The moc output is included after it because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestBoardModel)
#include "tst_board_model.moc"
