// When a component's DisplayMessage reaches the window: the same for every component behind
// the contracts (the virtual board's driver, the virtual SDRAM, the PCI SDRAM as the program
// composes it): queued, on the GUI thread, after the call that raised it has returned, to the
// handler set at delivery, and never once the component is gone.

#include "apps/memprobe/pci_choice.h"
#include "components/pci_sdram/pci_sdram.h"
#include "components/virtual_board/model/board_model.h"
#include "components/virtual_board/model/virtual_board_driver.h"
#include "components/virtual_sdram/sdram_model.h"
#include "components/virtual_sdram/virtual_sdram.h"
#include "contracts/board_driver.h"
#include "contracts/sdram_access.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>

namespace {

using Handler = std::function<void(const std::string& msg, const std::string& source)>;

// One component with what it stands on, and one call of it that raises one message.
struct Component
{
    std::function<void(Handler)> setMessageHandler;
    // Empty when the call went as it should; else what went wrong.
    std::function<QString()> callThatRaises;
    // Destroys the component (and what it stands on).
    std::function<void()> destroy;
};

Component virtualBoardDriver()
{
    auto board = std::make_shared<virtualboard::BoardModel>();
    board->setPresent(false);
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
                return failed || status == 1 ? QStringLiteral("ReadBlock read") : QString();
            },
            [sdram, model] { sdram->reset(); }};
}

Component pciSdram()
{
    // A device that is not there, on an empty devices folder.
    auto devices = std::make_shared<QTemporaryDir>();
    auto sdram = std::make_shared<std::unique_ptr<PciSdram>>(std::make_unique<PciSdram>(
        pci::resolveDevice("0000:7f:1f.7", devices->path().toStdString()),
        PciSdram::WriteConfirmer{}, postToGuiThread));
    return {[sdram](Handler h) { (*sdram)->setMessageHandler(std::move(h)); },
            [sdram] {
                std::int32_t status = -1;
                const bool failed = (*sdram)->OpenSdram(&status).failed();
                return failed || status != PciSdram::NoSuchDevice
                           ? QStringLiteral("OpenSdram found the device")
                           : QString();
            },
            [sdram, devices] { sdram->reset(); }};
}

// What a handler saw of each message it was given.
struct Delivery
{
    QString handler;
    QString source;
    bool duringTheCall = false;
    bool onTheGuiThread = false;
};

} // namespace

class TestDisplayMessage : public QObject
{
    Q_OBJECT

    bool m_inCall = false;
    QList<Delivery> m_deliveries;

    Handler recorder(const QString& name)
    {
        return [this, name](const std::string&, const std::string& source) {
            m_deliveries.append(
                {name, QString::fromStdString(source), m_inCall,
                 QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
    QString call(const Component& component)
    {
        m_inCall = true;
        const QString wrong = component.callThatRaises();
        m_inCall = false;
        return wrong;
    }
    static void deliverPending()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    static void components_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("source");
        QTest::newRow("VirtualBoardDriver") << 0 << QString(VirtualBoardDriver::kMessageSource);
        QTest::newRow("VirtualSdram") << 1 << QString(VirtualSdram::kSource);
        QTest::newRow("PciSdram") << 2 << QString(PciSdram::kSource);
    }
    static Component make(int which)
    {
        switch (which) {
        case 0:
            return virtualBoardDriver();
        case 1:
            return virtualSdram();
        default:
            return pciSdram();
        }
    }

private slots:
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
        QVERIFY2(m_deliveries.isEmpty(), "delivered inside the call that raised it");
        deliverPending();
        QCOMPARE(m_deliveries.size(), 1);
        QCOMPARE(m_deliveries[0].source, source);
        QVERIFY(!m_deliveries[0].duringTheCall);
        QVERIFY(m_deliveries[0].onTheGuiThread);
        component.destroy();
    }

    void goesToTheHandlerSetAtDelivery_data() { components_data(); }
    void goesToTheHandlerSetAtDelivery()
    {
        QFETCH(int, which);
        const Component component = make(which);
        component.setMessageHandler(recorder(QStringLiteral("first")));
        QCOMPARE(call(component), QString());
        component.setMessageHandler(recorder(QStringLiteral("second")));
        deliverPending();
        QCOMPARE(m_deliveries.size(), 1);
        QCOMPARE(m_deliveries[0].handler, QStringLiteral("second"));
        // An empty handler stops them.
        QCOMPARE(call(component), QString());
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
        component.destroy();
        deliverPending();
        QVERIFY(m_deliveries.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDisplayMessage)
#include "tst_display_message.moc"
