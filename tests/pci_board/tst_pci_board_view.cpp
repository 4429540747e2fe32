#include "accessibility_walk.h"
#include "fake_card.h"
#include "look_checks.h"
#include "panel_controls.h"
#include "panel_rig.h"

#include "apps/velmora_test_app/pci_board_choice.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QtTest>

namespace fs = std::filesystem;

class TestPciBoardView : public QObject
{
    Q_OBJECT

private slots:
    void showsTheCardAndFollowsThePolls()
    {
        FakeCard card;
        const fs::path devices = card.folder.parent_path();
        PciBoardSetup setup;
        QCOMPARE(preparePciBoard("05:00.0", card.writeMap(), &setup, devices), std::string());
        PciBoardChoice choice = choosePciBoard(setup);
        QVERIFY(choice.view);
        auto label = [&](const char* name) {
            auto* found = choice.view->findChild<QLabel*>(QString::fromLatin1(name));
            return found ? found->text() : QStringLiteral("(none)");
        };
        QCOMPARE(choice.view->windowTitle(), QStringLiteral("PCI Board"));
        QCOMPARE(label("lblAddress"), QStringLiteral("0000:05:00.0"));
        QCOMPARE(label("lblIds"), QStringLiteral("1f7a:0b0d"));
        QCOMPARE(label("lblClass"), QStringLiteral("118000"));
        // Only the BARs the map uses.
        QCOMPARE(label("lblBar0"), QStringLiteral("4 KiB"));
        QCOMPARE(label("lblBar1"), QStringLiteral("(none)"));
        QCOMPARE(label("lblMap"), QString::fromStdString(card.mapFile.string()));
        QCOMPARE(label("lblLED"), QStringLiteral("LED: not read yet"));

        card.setWord(reg::kInputs, 0x00000101u);
        PanelRig rig;
        // The driver the panel made, which it owns; kept to write the display as a panel does.
        BoardDriver* driver = nullptr;
        rig.createDriver = [&] {
            std::unique_ptr<BoardDriver> made = choice.createDriver();
            driver = made.get();
            return made;
        };
        MainPanel& p = rig.load();
        QVERIFY(driver);
        QVERIFY(p.state().boardOpen != 0);
        QCOMPARE(label("lblLED"), QStringLiteral("LED: 0xa5a5a5a5 \u2192 dark"));
        QCOMPARE(label("lblDigit0"), QStringLiteral("Digit 0: 0xa5a5a5a5 \u2192 5"));
        QCOMPARE(label("lblDigit1"), QStringLiteral("Digit 1: 0xa5a5a5a5 \u2192 A"));
        QCOMPARE(label("lblButton"), QStringLiteral("Button: 0x00000101 \u2192 pressed"));
        QCOMPARE(label("lblDIPswitches"), QStringLiteral("DIP switches: 0x00000101 \u2192 ON: 1"));
        QCOMPARE(label("lblLoopback"), QStringLiteral("Loopback: not read yet"));
        QCOMPARE(label("lblEchoed"), QStringLiteral("Echoed: not read yet"));

        // The poll reads the card again, and the view follows.
        card.setWord(reg::kInputs, 0x0000FF00u);
        rig.time.advance(0.5);
        QCOMPARE(label("lblButton"), QStringLiteral("Button: 0x0000ff00 \u2192 released"));
        QCOMPARE(label("lblDIPswitches"), QStringLiteral("DIP switches: 0x0000ff00 \u2192 all ON"));
        // And so it does what the panel writes.
        rig.click(QStringLiteral("btnLED"));
        QCOMPARE(label("lblLED"), QStringLiteral("LED: 0xa5a5a5ad \u2192 lit"));
        // A write of one digit is the whole display register's new value: the other digit,
        // in the same register, shows it too, as the display shows its digit.
        QVERIFY(!driver->SetSevenSegDigit(0, 15).failed());
        QCOMPARE(card.word(reg::kDisplay), 0xa5a5afa5u);
        QCOMPARE(label("lblDigit0"), QStringLiteral("Digit 0: 0xa5a5afa5 \u2192 F"));
        QCOMPARE(label("lblDigit1"), QStringLiteral("Digit 1: 0xa5a5afa5 \u2192 A"));
        QCOMPARE(label("lblLED"), QStringLiteral("LED: 0xa5a5a5ad \u2192 lit"));
        // Each value read by what it is, then as it stands.
        for (const auto& [name, caption] :
             {std::pair{"lblAddress", "Address"}, {"lblMap", "Map"}, {"lblDigit1", "Digit 1"}}) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(
                choice.view->findChild<QLabel*>(QString::fromLatin1(name)));
            QVERIFY(iface);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(caption));
            QCOMPARE(iface->text(QAccessible::Description), label(name));
        }
        // Where each part is, for the one who reads the view.
        QCOMPARE(choice.view->findChild<QLabel*>(QStringLiteral("lblDIPswitches"))->toolTip(),
                 QStringLiteral("BAR 0, offset 0x18, 32-bit register, bits 8 to 15"));

        // Read only: nothing in it to change.
        QVERIFY(choice.view->findChildren<QAbstractButton*>().isEmpty());
        QVERIFY(choice.view->findChildren<QLineEdit*>().isEmpty());
        choice.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(choice.view.get()));
        QCOMPARE(captionsThatDoNotFit(choice.view.get()), QStringList());
        QCOMPARE(textBelowContrast(choice.view.get(), 4.5), QStringList());
        QCOMPARE(unnamedAccessibleWidgets(choice.view.get()), QStringList());

        // The view outlives the driver, which stops telling it anything at unload.
        rig.panel.reset();
        QCOMPARE(label("lblLED"), QStringLiteral("LED: 0xa5a5a5ad \u2192 lit"));
    }

    void aMissingDeviceIsShownSo()
    {
        FakeCard card;
        PciBoardSetup setup;
        QCOMPARE(
            preparePciBoard("0000:7f:00.0", card.writeMap(), &setup, card.folder.parent_path()),
            std::string());
        PciBoardChoice choice = choosePciBoard(setup);
        auto* state = choice.view->findChild<QLabel*>(QStringLiteral("lblState"));
        QVERIFY(state);
        QCOMPARE(state->text(), QStringLiteral("not found"));
    }

    // The view is never the active window (the panel is): its tooltips, which say where each
    // part sits on the card, show all the same.
    void tooltipsShowOverTheInactiveView()
    {
        FakeCard card;
        PciBoardSetup setup;
        QCOMPARE(preparePciBoard("05:00.0", card.writeMap(), &setup, card.folder.parent_path()),
                 std::string());
        PciBoardChoice choice = choosePciBoard(setup);
        choice.view->move(0, 0);
        choice.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(choice.view.get()));
        QWidget active;
        active.resize(200, 100);
        active.move(600, 0);
        active.show();
        active.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&active));
        QVERIFY(!choice.view->isActiveWindow());
        auto* row = choice.view->findChild<QLabel*>(QStringLiteral("lblLED"));
        QVERIFY(row);
        QTest::mouseMove(row, row->rect().center());
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), row->toolTip());
    }
};

QTEST_MAIN(TestPciBoardView)
#include "tst_pci_board_view.moc"
