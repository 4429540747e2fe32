// When a component's DisplayMessage reaches the window: the same for every component behind
// the contracts (the virtual board's driver, the card's driver, a driver from a library that
// raises it from a thread of its own, the virtual SDRAM, the PCI SDRAM as the program composes
// it): queued, on the GUI thread, after the call that raised it has returned, to the handler
// set at delivery, and never once the component is gone.

#include "apps/memprobe/pci_choice.h"
#include "components/pci_board/board_map.h"
#include "components/pci_board/pci_board_driver.h"
#include "components/pci_sdram/pci_sdram.h"
#include "components/plugin_board/plugin_board_driver.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"
#include "components/virtual_sdram/model/sdram_model.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "contracts/board_driver.h"
#include "contracts/sdram_access.h"

#include "fake_card.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Handler = std::function<void(const std::string& msg, const std::string& source)>;

// One component with what it stands on, and one call of it that raises one message.
struct Component
{
    // May be called again to replace the handler, and an empty one stops delivery. Must not be
    // called after destroy(), since the closures then dereference an emptied pointer.
    std::function<void(Handler)> setMessageHandler;
    // Empty when the call went as it should; else what went wrong.
    std::function<QString()> callThatRaises;
    // Destroys the component (and what it stands on).
    std::function<void()> destroy;
};

// With no board present, OpenBoard itself succeeds but yields status 0, and that outcome raises
// the message.
Component virtualBoardDriver()
{
    // The driver takes the model by reference, so the destroy closure holds a copy of this pointer
    // too. The model therefore outlives the driver and goes when the Component's closures do.
    auto board = std::make_shared<virtualboard::BoardModel>();
    board->setPresent(false);
    // std::function needs copyable captures and a unique_ptr is not copyable, hence the shared_ptr
    // around it. All three closures share that one slot, so a single reset() destroys the driver
    // at once, however many closures still hold the slot.
    auto driver = std::make_shared<std::unique_ptr<VirtualBoardDriver>>(
        std::make_unique<VirtualBoardDriver>(*board));
    return {[driver](Handler h) { (*driver)->setMessageHandler(std::move(h)); },
            [driver] {
                std::int32_t status = -1;
                const bool failed = (*driver)->OpenBoard(&status).failed();
                return failed || status != 0 ? QStringLiteral("OpenBoard found a board")
                                             : QString();
            },
            [driver, board] { driver->reset(); }};
}

Component virtualSdram()
{
    auto model = std::make_shared<SdramModel>();
    auto sdram =
        std::make_shared<std::unique_ptr<VirtualSdram>>(std::make_unique<VirtualSdram>(*model));
    return {[sdram](Handler h) { (*sdram)->setMessageHandler(std::move(h)); },
            [sdram] {
                // Not open: refused, with a message.
                std::int32_t status = -1;
                const bool failed = (*sdram)->ReadBlock(16, 0, &status).failed();
                // The refusal has to come through the status, not as a failed call: a failed call
                // or status 1 is reported as wrong, while any other status is the expected
                // refusal.
                return failed || status == 1 ? QStringLiteral("ReadBlock read") : QString();
            },
            [sdram, model] { sdram->reset(); }};
}

Component pciSdram()
{
    // A device that is not there, on an empty devices folder.
    auto devices = std::make_shared<QTemporaryDir>();
    // The confirmer stays empty because only OpenSdram is called here. The last two arguments
    // supply the posting to the GUI thread and the wording of messages from outside the component.
    auto sdram = std::make_shared<std::unique_ptr<PciSdram>>(std::make_unique<PciSdram>(
        pci::resolveDevice("0000:7f:1f.7", devices->path().toStdString()),
        PciSdram::WriteConfirmer{}, postToGuiThread, memProbeTeller()));
    return {[sdram](Handler h) { (*sdram)->setMessageHandler(std::move(h)); },
            [sdram] {
                std::int32_t status = -1;
                const bool failed = (*sdram)->OpenSdram(&status).failed();
                // Stricter than the other components: only this exact status passes, so an open
                // that fails for another reason is not mistaken for the missing device.
                return failed || status != PciSdram::NoSuchDevice
                           ? QStringLiteral("OpenSdram found the device")
                           : QString();
            },
            [sdram, devices] { sdram->reset(); }};
}

Component cardDriver()
{
    // A card that is not there: its folder is gone.
    auto devices = std::make_shared<QTemporaryDir>();
    // The map has to parse, so that the missing folder is the only thing that can make OpenBoard
    // fall short.
    pciboard::MapReading reading = pciboard::parseBoardMap(FakeCard::kMap, "board.json");
    if (!reading.map)
        qFatal("the map is refused: %s", reading.error.c_str());
    auto driver =
        std::make_shared<std::unique_ptr<PciBoardDriver>>(std::make_unique<PciBoardDriver>(
            pci::resolveDevice(devices->filePath(QStringLiteral("gone")).toStdString()),
            std::move(*reading.map)));
    return {[driver](Handler h) { (*driver)->setMessageHandler(std::move(h)); },
            [driver] {
                std::int32_t status = -1;
                const bool failed = (*driver)->OpenBoard(&status).failed();
                return failed || status == 1 ? QStringLiteral("OpenBoard found the card")
                                             : QString();
            },
            [driver, devices] { driver->reset(); }};
}

// The board's absence and the raising thread are set by switches inside the library, thrown
// through its exported functions before the driver is made. The destroy closure also holds the
// library, so its code stays available while the driver is torn down.
Component libraryDriver()
{
    std::string error;
    std::shared_ptr<BoardDriverLibrary> library =
        BoardDriverLibrary::load(TEST_BOARD_LIBRARY, &error);
    if (!library)
        qFatal("%s", error.c_str());
    // RTLD_NOLOAD gives a handle only to a library already in the process, so the switches act on
    // the very copy the driver will use and never on a fresh load.
    void* handle = dlopen(TEST_BOARD_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    auto control = [handle](const char* name, std::int32_t value) {
        // dlsym returns an object pointer; going through an integer avoids casting it directly to
        // a function pointer.
        auto* set = reinterpret_cast<void (*)(std::int32_t)>(
            reinterpret_cast<std::uintptr_t>(dlsym(handle, name)));
        if (!set)
            qFatal("the test library has no %s", name);
        set(value);
    };
    control("test_board_set_present", 0);
    control("test_board_raise_from_thread", 1);
    // Gives back only the reference taken by the dlopen above.
    dlclose(handle);
    auto driver =
        std::make_shared<std::unique_ptr<PluginBoardDriver>>(PluginBoardDriver::create(library));
    return {[driver](Handler h) { (*driver)->setMessageHandler(std::move(h)); },
            [driver] {
                std::int32_t status = -1;
                const bool failed = (*driver)->OpenBoard(&status).failed();
                return failed || status == 1 ? QStringLiteral("OpenBoard found a board")
                                             : QString();
            },
            [driver, library] { driver->reset(); }};
}

// What a handler saw of each message it was given.
struct Delivery
{
    // The name passed to recorder(), telling which of several handlers got the message.
    QString handler;
    QString source;
    // The value of m_inCall at delivery: true means the handler ran before the raising call had
    // returned.
    bool duringTheCall = false;
    bool onTheGuiThread = false;
};

} // namespace

class TestDisplayMessage : public QObject
{
    Q_OBJECT

    bool m_inCall = false;
    // Shared by every handler that recorder() makes, in order of delivery.
    QList<Delivery> m_deliveries;

    // The handler captures this, so it stays valid after the component is destroyed, and a late
    // message would be recorded instead of crashing.
    Handler recorder(const QString& name)
    {
        return [this, name](const std::string&, const std::string& source) {
            m_deliveries.append(
                {name, QString::fromStdString(source), m_inCall,
                 QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
    // Raises the flag only around the call. No events are processed in between, so a queued
    // message can only find it lowered.
    QString call(const Component& component)
    {
        m_inCall = true;
        const QString wrong = component.callThatRaises();
        m_inCall = false;
        return wrong;
    }
    // No event loop runs during a test, so queued messages wait until this is called. It does not
    // wait for more: a message raised from another thread must already be posted when the raising
    // call returns.
    static void deliverPending()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The number in each row selects the component in make(), so the two must be changed together.
    static void components_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("source");
        QTest::newRow("VirtualBoardDriver") << 0 << QString(VirtualBoardDriver::kMessageSource);
        QTest::newRow("VirtualSdram") << 1 << QString(VirtualSdram::kSource);
        QTest::newRow("PciSdram") << 2 << QString(PciSdram::kSource);
        QTest::newRow("PciBoardDriver") << 3 << QString(PciBoardDriver::kMessageSource);
        QTest::newRow("PluginBoardDriver, from the library's thread")
            << 4 << QStringLiteral("Lab driver");
    }
    static Component make(int which)
    {
        switch (which) {
        case 0:
            return virtualBoardDriver();
        case 1:
            return virtualSdram();
        case 2:
            return pciSdram();
        case 3:
            return cardDriver();
        default:
            return libraryDriver();
        }
    }

private slots:
    // Qt Test runs this before every data row as well, so counts start from zero for each
    // component.
    void init() { m_deliveries.clear(); }

    void arrivesAfterTheCallOnTheGuiThread_data() { components_data(); }
    void arrivesAfterTheCallOnTheGuiThread()
    {
        QFETCH(int, which);
        QFETCH(QString, source);
        const Component component = make(which);
        component.setMessageHandler(recorder(QStringLiteral("window")));
        const QString wrong = call(component);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Checked before any events are processed, so a handler called directly, from whichever
        // thread, shows up here.
        QVERIFY2(m_deliveries.isEmpty(), "delivered inside the call that raised it");
        deliverPending();
        QCOMPARE(m_deliveries.size(), 1);
        QCOMPARE(m_deliveries[0].source, source);
        QVERIFY(!m_deliveries[0].duringTheCall);
        QVERIFY(m_deliveries[0].onTheGuiThread);
        // Reached only when every check passed, as a failed one returns early; the component then
        // goes with its closures.
        component.destroy();
    }

    void goesToTheHandlerSetAtDelivery_data() { components_data(); }
    void goesToTheHandlerSetAtDelivery()
    {
        QFETCH(int, which);
        const Component component = make(which);
        component.setMessageHandler(recorder(QStringLiteral("first")));
        QCOMPARE(call(component), QString());
        // Swapped while the message is still queued. A handler captured at the time of raising
        // would record "first" here.
        component.setMessageHandler(recorder(QStringLiteral("second")));
        deliverPending();
        QCOMPARE(m_deliveries.size(), 1);
        QCOMPARE(m_deliveries[0].handler, QStringLiteral("second"));
        // An empty handler stops them.
        QCOMPARE(call(component), QString());
        // The second message is already queued when the handler is emptied, so the count staying
        // at 1 shows it was dropped and not given to the previous handler.
        component.setMessageHandler({});
        deliverPending();
        QCOMPARE(m_deliveries.size(), 1);
        component.destroy();
    }

    void noneArrivesOnceTheComponentIsGone_data() { components_data(); }
    void noneArrivesOnceTheComponentIsGone()
    {
        QFETCH(int, which);
        const Component component = make(which);
        component.setMessageHandler(recorder(QStringLiteral("window")));
        QCOMPARE(call(component), QString());
        // Destroyed between raising and delivery, with the message still pending; processing
        // events afterwards must neither reach the handler nor touch the destroyed component.
        component.destroy();
        deliverPending();
        QVERIFY(m_deliveries.isEmpty());
    }
};

// Creates a QCoreApplication without a GUI, so the "GUI thread" in these tests is the main thread
// that runs them.
QTEST_GUILESS_MAIN(TestDisplayMessage)
#include "tst_display_message.moc"
