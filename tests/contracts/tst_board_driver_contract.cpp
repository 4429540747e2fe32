// What every BoardDriver promises alike, one table over the implementations: the virtual
// board's driver, the driver on a real card (here a fake card folder and its register map),
// a driver from a shared library (the test library) and the tests' recording fake.

#include "components/pci_board/board_map.h"
#include "components/pci_board/pci_board_driver.h"
#include "components/plugin_board/plugin_board_driver.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"
#include "contracts/board_driver.h"
#include "contracts/failures.h"

#include "fake_card.h"
#include "recording_board.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A driver with whatever it stands on, kept alive beside it.
struct Implementation
{
    std::shared_ptr<void> ground;
    std::unique_ptr<BoardDriver> driver;
};

Implementation virtualDriver()
{
    auto board = std::make_shared<virtualboard::BoardModel>();
    auto driver = std::make_unique<VirtualBoardDriver>(*board);
    return {board, std::move(driver)};
}

Implementation cardDriver()
{
    auto card = std::make_shared<FakeCard>();
    // The card as it comes up with nobody at the bench: the button released and every
    // switch OFF (both clear in this map), no byte echoed.
    card->setWord(reg::kInputs, 0);
    card->setWord(reg::kEchoed, 0);
    pciboard::MapReading reading = pciboard::parseBoardMap(FakeCard::kMap, "board.json");
    if (!reading.map)
        qFatal("the fake card's map is refused: %s", reading.error.c_str());
    auto driver = std::make_unique<PciBoardDriver>(pci::resolveDevice(card->folder.string()),
                                                   std::move(*reading.map));
    return {card, std::move(driver)};
}

Implementation libraryDriver()
{
    std::string error;
    std::shared_ptr<BoardDriverLibrary> library =
        BoardDriverLibrary::load(TEST_BOARD_LIBRARY, &error);
    if (!library)
        qFatal("%s", error.c_str());
    return {library, PluginBoardDriver::create(library)};
}

Implementation recordingFake()
{
    auto script = BoardScript::create();
    return {script, std::make_unique<RecordingBoard>(script)};
}

using Make = Implementation (*)();

// The driver opened, as a window has it after its load.
Implementation opened(Make make)
{
    Implementation i = make();
    if (!i.driver)
        qFatal("the implementation made no driver");
    std::int32_t status = -1;
    const CallResult result = i.driver->OpenBoard(&status);
    if (result.failed() || status != 1)
        qFatal("OpenBoard: %s (status %d)", result.description().c_str(), status);
    return i;
}

#define VERIFY_OK(call)                                                                            \
    do {                                                                                           \
        const CallResult result_ = (call);                                                         \
        QVERIFY2(!result_.failed(), result_.description().c_str());                                \
    } while (false)

#define VERIFY_REFUSED_AS(call, expected)                                                          \
    do {                                                                                           \
        const CallResult result_ = (call);                                                         \
        const CallResult expected_ = (expected);                                                   \
        QVERIFY2(result_.failed(), #call " succeeded");                                            \
        QCOMPARE(result_.code(), expected_.code());                                                \
        QCOMPARE(QString::fromStdString(result_.description()),                                    \
                 QString::fromStdString(expected_.description()));                                 \
    } while (false)

} // namespace

class TestBoardDriverContract : public QObject
{
    Q_OBJECT

    static void implementations()
    {
        QTest::addColumn<void*>("make");
        QTest::newRow("VirtualBoardDriver") << reinterpret_cast<void*>(&virtualDriver);
        QTest::newRow("PciBoardDriver on a card") << reinterpret_cast<void*>(&cardDriver);
        QTest::newRow("PluginBoardDriver on a library") << reinterpret_cast<void*>(&libraryDriver);
        QTest::newRow("RecordingBoard") << reinterpret_cast<void*>(&recordingFake);
    }
    static Make fetched()
    {
        QFETCH(void*, make);
        return reinterpret_cast<Make>(make);
    }

private slots:
    void theLedReadsBackWhatWasSet_data() { implementations(); }
    void theLedReadsBackWhatWasSet()
    {
        Implementation i = opened(fetched());
        std::int32_t state = -1;
        VERIFY_OK(i.driver->SetLed(0));
        VERIFY_OK(i.driver->GetLed(&state));
        QCOMPARE(state, 0);
        VERIFY_OK(i.driver->SetLed(1));
        VERIFY_OK(i.driver->GetLed(&state));
        QVERIFY2(state != 0, "a darkened LED reads back lit");
    }

    void eachDigitHoldsEveryValueAlone_data() { implementations(); }
    void eachDigitHoldsEveryValueAlone()
    {
        Implementation i = opened(fetched());
        for (std::int32_t value = 0; value <= 15; ++value) {
            VERIFY_OK(i.driver->SetSevenSegDigit(0, value));
            VERIFY_OK(i.driver->SetSevenSegDigit(1, 15 - value));
            std::int32_t left = -1;
            std::int32_t right = -1;
            VERIFY_OK(i.driver->GetSevenSegDigit(0, &left));
            VERIFY_OK(i.driver->GetSevenSegDigit(1, &right));
            QCOMPARE(left, value);
            QCOMPARE(right, 15 - value);
        }
    }

    // A digit outside the display, or a value a digit cannot show, is refused in the same
    // words everywhere, and the digit keeps what it showed.
    void refusesWhatTheDisplayCannotShow_data() { implementations(); }
    void refusesWhatTheDisplayCannotShow()
    {
        Implementation i = opened(fetched());
        VERIFY_OK(i.driver->SetSevenSegDigit(0, 9));
        std::int32_t value = -1;
        VERIFY_REFUSED_AS(i.driver->SetSevenSegDigit(2, 0), failures::badDigit(2));
        VERIFY_REFUSED_AS(i.driver->SetSevenSegDigit(-1, 0), failures::badDigit(-1));
        VERIFY_REFUSED_AS(i.driver->GetSevenSegDigit(2, &value), failures::badDigit(2));
        VERIFY_REFUSED_AS(i.driver->SetSevenSegDigit(0, 16), failures::badDigitValue(16));
        VERIFY_REFUSED_AS(i.driver->SetSevenSegDigit(0, -1), failures::badDigitValue(-1));
        VERIFY_OK(i.driver->GetSevenSegDigit(0, &value));
        QCOMPARE(value, 9);
    }

    void refusesAMissingValuePointer_data() { implementations(); }
    void refusesAMissingValuePointer()
    {
        Implementation i = opened(fetched());
        VERIFY_REFUSED_AS(i.driver->GetLed(nullptr), failures::badAddress());
        VERIFY_REFUSED_AS(i.driver->GetSevenSegDigit(0, nullptr), failures::badAddress());
        VERIFY_REFUSED_AS(i.driver->GetDipSwitches(nullptr), failures::badAddress());
        VERIFY_REFUSED_AS(i.driver->GetUserButton(nullptr), failures::badAddress());
        VERIFY_REFUSED_AS(i.driver->StopSerialLoopback(nullptr), failures::badAddress());
    }

    // At rest (nobody at the bench) the button is released and every switch OFF.
    void theInputsReadAsAtRest_data() { implementations(); }
    void theInputsReadAsAtRest()
    {
        Implementation i = opened(fetched());
        std::int32_t button = -1;
        std::int32_t switches = -1;
        VERIFY_OK(i.driver->GetUserButton(&button));
        VERIFY_OK(i.driver->GetDipSwitches(&switches));
        QCOMPARE(button, 1);
        QCOMPARE(switches & 0xFF, 0xFF);
    }

    // The count of a stopped loopback is yielded (the test library, with no UART, makes one
    // up), and the board closes after it.
    void aLoopbackStopsWithItsCount_data() { implementations(); }
    void aLoopbackStopsWithItsCount()
    {
        Implementation i = opened(fetched());
        VERIFY_OK(i.driver->StartSerialLoopback(9600, 255));
        std::int32_t echoed = -1;
        VERIFY_OK(i.driver->StopSerialLoopback(&echoed));
        QVERIFY2(echoed >= 0, "no count was yielded");
        VERIFY_OK(i.driver->CloseBoard());
    }
};

QTEST_GUILESS_MAIN(TestBoardDriverContract)
#include "tst_board_driver_contract.moc"
