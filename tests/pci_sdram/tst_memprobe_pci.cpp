/*
 * Drives MemProbe's window and its PCI device view against plain files that stand for a card's
 * BARs, then checks the files, dump rows, questions, messages and end codes. Rig makes the folder,
 * lets a Setup change it and only then starts the window, so whatever should go wrong on opening
 * has to be in place by that time. The tests of the device view do without Rig: they call
 * choosePciDevice() on a root folder and open the component it creates themselves.
 */
#include "accessibility_walk.h"
#include "apps/memprobe/pci_choice.h"
#include "components/pci_sdram/pci_sdram.h"
#include "fake_pci_device.h"
#include "look_checks.h"
#include "ordinary_file_access.h"
#include "panel1_rig.h"
#include "windows/memprobe_panel/panel1.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

using Setup = std::function<void(const fs::path& folder)>;

// MemProbe's window on a PciSdram over a fake device folder, as main composes it for
// --pci, with the messages and the write confirmations recorded; each question is answered
// with answer.
struct Rig : Panel1Rig
{
    // Members are destroyed before the Panel1Rig base that holds the window, so without the reset
    // in the destructor this folder would be deleted while the component still used it.
    QTemporaryDir dir;
    fs::path folder;
    QStringList questions;
    // Read anew at each question, so a test can change it between two clicks.
    bool answer = true;
    // The window is closed while the question is open (its close button, a signal).
    bool closeWhileAsked = false;

    explicit Rig(const FakeDevice& device = {}, const Setup& setup = {})
    {
        folder = device.makeUnder(dir.path().toStdString());
        if (setup)
            setup(folder);
        // The handler runs while the question is being asked, inside the click that caused it, and
        // sets the answer before the asker gets one. It keeps this, so a Rig has to stay at the
        // address where it was built.
        messages.onConfirm = [this](const MessageRecorder::Message& question) {
            questions << question.text;
            messages.setNextAnswer(answer);
            if (closeWhileAsked)
                window->close();
        };
        // The device is resolved inside the factory, from the folder as setup left it; resolving
        // it earlier would miss those changes.
        start([this](const Panel1Deps::AskUser& askUser) -> std::unique_ptr<SdramAccess> {
            return std::make_unique<PciSdram>(pci::resolveDevice(folder.string()), askUser,
                                              postToGuiThread, memProbeTeller());
        });
    }
    // The window, and the component it holds on this folder, go before the folder.
    ~Rig() { window.reset(); }
    fs::path resource(int bar) const { return folder / ("resource" + std::to_string(bar)); }

    // Types over a box's text and moves focus on, as a person does.
    void type(const char* box, const QString& keys) const
    {
        typeOver(text(box), keys);
        // The offset box is checked when focus leaves it, so typing alone would not bring up a
        // refusal.
        text("txtPattern")->setFocus(Qt::TabFocusReason);
    }
    // A child of a hidden window is not visible, so this is false after the window closes too;
    // tests that close it compare the file's bytes as well.
    bool complete() const { return label("lblComplete")->isVisible(); }
};

// The dump line expected for four words that rise by 16, with the byte address in seven decimal
// digits. row(112, 0xA0A0A260) gives "0000112: A0A0A260 A0A0A270 A0A0A280 A0A0A290".
QString row(int address, std::uint32_t first)
{
    QString text = QStringLiteral("%1:").arg(address, 7, 10, QLatin1Char('0'));
    for (std::uint32_t i = 0; i < 4; ++i)
        text += QStringLiteral(" %1").arg(first + 16 * i, 0, 16).toUpper();
    return text;
}

} // namespace

// Test data columns are stored as QVariant, which needs both types declared as metatypes.
Q_DECLARE_METATYPE(FakeDevice)
Q_DECLARE_METATYPE(Setup)

class TestMemProbePci : public QObject
{
    Q_OBJECT

private slots:
    void writesAndReadsThroughTheWindow_data()
    {
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("wordOffset");
        // The window's own word count is left as it is, and the question's text and the eight dump
        // rows below are fixed to 32 words. A row with another count would need the test to type
        // it and those checks to change.
        QTest::addColumn<int>("words");
        QTest::newRow("BAR 1 at its base") << 1 << 0 << 32;
        // Offsets count words, not bytes: 4 MiB is 1048576 words, so 32 words from 1048544 end on
        // the last one. In the same way 224 + 32 is 256, all of BAR 0's 1 KiB.
        QTest::newRow("BAR 1 to its last word") << 1 << 1048576 - 32 << 32;
        QTest::newRow("BAR 0 to its last word") << 0 << 224 << 32;
    }
    void writesAndReadsThroughTheWindow()
    {
        QFETCH(int, bar);
        QFETCH(int, wordOffset);
        QFETCH(int, words);
        Rig rig;
        QVERIFY(rig.button("btnWrite")->isEnabled());
        // BAR 1 is the window's choice at the start, so only BAR 0 needs a click.
        if (bar == 0)
            rig.click(rig.control<QRadioButton>("radioBar0"));
        rig.type("txtOffset", QString::number(wordOffset));
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.questions,
                 QStringList{QStringLiteral("Write 32 words to BAR %1 of 0000:03:00.0? Writing "
                                            "to a device's memory can make it or the machine "
                                            "misbehave.")
                                 .arg(bar)});
        QVERIFY(rig.complete());
        // Read from the file and not through the component, so an offset that is wrong in the same
        // way for writing and reading still shows.
        const std::vector<std::uint32_t> file = fileWords(rig.resource(bar));
        for (int i = 0; i < words; ++i)
            QCOMPARE(file[static_cast<std::size_t>(wordOffset + i)],
                     0xA0A0A0A0u + 16u * static_cast<std::uint32_t>(i));

        rig.click(rig.button("btnRead"));
        const QStringList rows = rig.dumpRows();
        QCOMPARE(rows.size(), 8);
        // The box takes words but the dump shows bytes, hence the factor 4: word offset 224 is
        // listed as 0000896.
        QCOMPARE(rows[0], row(wordOffset * 4, 0xA0A0A0A0u));
        // Each row holds four words or 16 bytes, so the eighth starts 112 bytes and 28 words after
        // the first.
        QCOMPARE(rows[7], row(wordOffset * 4 + 112, 0xA0A0A0A0u + 16u * 28));
        // Asked once for the session: a second write goes ahead.
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.questions.size(), 1);
        QVERIFY(rig.messages.messages.empty());
    }

    // Closed while PciSdram's WriteBlock asks: nothing is written, no message, no end code
    // (that the release waits for the call is shown on a recording component, in
    // tst_block_transfer).
    void closedWhileTheWriteIsAskedWritesNothing()
    {
        Rig rig;
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(1));
        // The answer stays true, so it is the closing and not a refusal that must stop the write.
        // The flag has to be set before the click, because question, closing and return all happen
        // within it.
        rig.closeWhileAsked = true;
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.questions.size(), 1);
        QVERIFY(!rig.complete());
        QVERIFY(fileBytes(rig.resource(1)) == before);
        QVERIFY(rig.messages.messages.empty());
        QVERIFY(rig.endCodes.isEmpty());
    }

    // A no holds for one write only: the second click asks again, so two questions are recorded,
    // while a yes lasts for the session.
    void aDeclinedWriteIsNotComplete()
    {
        Rig rig;
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(1));
        rig.answer = false;
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.questions.size(), 1);
        QVERIFY(!rig.complete());
        QVERIFY(fileBytes(rig.resource(1)) == before);
        QVERIFY(rig.messages.messages.empty());
        rig.answer = true;
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.questions.size(), 2);
        QVERIFY(rig.complete());
        QCOMPARE(fileWords(rig.resource(1))[0], 0xA0A0A0A0u);
    }

    void aSmallBarRefusesWhatTheRangeCheckAllows()
    {
        // BAR 0 of 64 bytes (16 words); the window lets 256 words through its range check.
        FakeDevice device;
        // Both the table line and the resource file get this size, so the BAR is 64 bytes by
        // either measure.
        device.bars[0] = {FakeBar::Kind::Memory, 64, 0xfe000000};
        Rig rig(device);
        rig.click(rig.control<QRadioButton>("radioBar0"));
        const std::vector<std::uint8_t> before = fileBytes(rig.resource(0));
        // The default 32 words are 128 bytes, twice what the BAR holds. The component has to turn
        // the whole block down, without writing the half that would fit.
        rig.click(rig.button("btnWrite"));
        QVERIFY(!rig.complete());
        QVERIFY(fileBytes(rig.resource(0)) == before);
        // Delivered from the event loop, after the call that refused.
        QTRY_COMPARE(rig.messages.messages.size(), std::size_t(1));
        QCOMPARE(rig.messages.texts(),
                 QStringList{QStringLiteral("WriteBlock refused: 128 bytes from byte 0 would "
                                            "cross the end of BAR 0 of 0000:03:00.0 (64 "
                                            "bytes).")});
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("PCI SDRAM"));
        // The range is checked before the user is asked, so a write that cannot happen raises no
        // question.
        QVERIFY(rig.questions.isEmpty());

        // An offset past the BAR's end is refused on leaving the box.
        rig.type("txtWords", QStringLiteral("4"));
        // Valid offsets are 0 to 15; word 16 is byte 64, the first one outside. The box then goes
        // back to 0, which the full write below starts from.
        rig.type("txtOffset", QStringLiteral("16"));
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("Failed to change the offset"));
        QCOMPARE(rig.text("txtOffset")->text(), QStringLiteral("0"));
        // 16 words end exactly at its end.
        rig.type("txtWords", QStringLiteral("16"));
        rig.click(rig.button("btnWrite"));
        QVERIFY(rig.complete());
        // Index 15 is the BAR's last word, and the pattern has reached 0xA0A0A190 there.
        QCOMPARE(fileWords(rig.resource(0))[15], 0xA0A0A0A0u + 16u * 15);
    }

    // Each row breaks one thing, either in the device, which shapes the table, or in the folder
    // once it is made. One unusable BAR is enough to leave the window without SDRAM, even when the
    // other is fine.
    void openFailureLeavesNoSdram_data()
    {
        QTest::addColumn<FakeDevice>("device");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("start");
        const FakeDevice card;
        QTest::newRow("no such device")
            << card << Setup([](const fs::path& folder) { fs::remove_all(folder); })
            << QStringLiteral("No such device: there is no PCI device 0000:03:00.0");
        FakeDevice io = card;
        io.bars[0] = {FakeBar::Kind::IoPorts, 256, 0xe000};
        QTest::newRow("I/O port window")
            << io << Setup()
            << QStringLiteral("BAR 0 of 0000:03:00.0 is an I/O port window, not memory");
        FakeDevice off = card;
        off.bars[1] = {FakeBar::Kind::Disabled, 4194304, 0xfc000000};
        QTest::newRow("disabled") << off << Setup()
                                  << QStringLiteral("BAR 1 of 0000:03:00.0 is disabled");
        QTest::newRow("permission denied") << card << Setup([](const fs::path& folder) {
            // The owner may still read the file, but a shared mapping that can be written needs
            // write permission too, so mapping is what fails.
            fs::permissions(folder / "resource1", fs::perms::owner_read);
        }) << QStringLiteral("Permission denied: this user may not map BAR 1 of 0000:03:00.0");
        // The table still lists BAR 1 with its size; only the file to map is gone.
        QTest::newRow("no resource file")
            << card << Setup([](const fs::path& folder) { fs::remove(folder / "resource1"); })
            << QStringLiteral("BAR 1 of 0000:03:00.0 cannot be mapped");
    }
    void openFailureLeavesNoSdram()
    {
        QFETCH(FakeDevice, device);
        QFETCH(Setup, setup);
        QFETCH(QString, start);
        // The Rig has to be built while the capabilities are lowered but used after they are back,
        // so it is an optional that outlives the block. emplace() builds it in place, which keeps
        // the pointers in its handlers valid.
        std::optional<Rig> made;
        {
            // Root's override of file permissions would hide the permission row.
            const OrdinaryFileAccess ordinary;
            QVERIFY(ordinary.ok());
            made.emplace(device, setup);
        }
        Rig& rig = *made;
        QCOMPARE(rig.messages.messages.size(), std::size_t{1});
        // Only the beginning is compared, so the message may go on with more detail.
        QVERIFY2(rig.messages.messages[0].text.startsWith(start),
                 qPrintable(rig.messages.messages[0].text));
        QCOMPARE(rig.messages.messages[0].title, QStringLiteral("PCI SDRAM"));
        for (const char* name : {"btnRead", "btnWrite"})
            QVERIFY(!rig.button(name)->isEnabled());
        QVERIFY(!rig.control<QRadioButton>("radioBar0")->isEnabled());
        QVERIFY(!rig.control<QRadioButton>("radioBar1")->isEnabled());
        // The choice of BAR stays as it was although both buttons are disabled.
        QVERIFY(rig.control<QRadioButton>("radioBar1")->isChecked());
        QCOMPARE(rig.window->windowTitle(), QStringLiteral("SDRAM Demo Version 2.0.1"));
        // The offset check still runs, on a component that accepts nothing.
        rig.type("txtOffset", QStringLiteral("4"));
        QCOMPARE(rig.messages.texts().last(), QStringLiteral("Failed to change the offset"));
        rig.window->close();
        // A failed opening is reported by its message alone; closing the window afterwards adds no
        // end code.
        QVERIFY(rig.endCodes.isEmpty());
    }

    void aBusErrorEndsTheProgramInOrder()
    {
        Rig rig;
        // The file is cut only after the window has opened and mapped it. Touching a mapped page
        // that lies wholly past the end of its file raises SIGBUS, which is how a vanished device
        // is imitated here.
        fs::resize_file(rig.resource(1), 0);
        rig.click(rig.button("btnRead"));
        // Exactly one end code is expected, so the error may not end the program twice.
        QCOMPARE(rig.endCodes, QList<int>{1});
        QCOMPARE(rig.messages.messages.size(), std::size_t{1});
        const QString report = rig.messages.messages[0].text;
        QVERIFY2(report.contains(QStringLiteral("5")) &&
                     report.contains(QStringLiteral("ReadBlock: bus error on BAR 1 of "
                                                    "0000:03:00.0")),
                 qPrintable(report));
    }

    // Looks at the recorder's own list, because Rig::questions keeps the text and not the title.
    void theWriteIsAskedInABoxOfTheWindow()
    {
        Rig rig;
        rig.click(rig.button("btnWrite"));
        QCOMPARE(rig.messages.questions.size(), std::size_t{1});
        QCOMPARE(rig.messages.questions[0].title, QStringLiteral("MemProbe"));
        QCOMPARE(rig.messages.questions[0].text,
                 QStringLiteral("Write 32 words to BAR 1 of 0000:03:00.0? Writing to a device's "
                                "memory can make it or the machine misbehave."));
        QVERIFY(rig.messages.messages.empty());
    }

    void theDeviceViewShowsWhatIsReachable()
    {
        // The resource file ends before the table's BAR does: only the file is mapped.
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path folder = FakeDevice().makeUnder(root);
        // makeUnder() has already written the table, which goes on saying 1 KiB while the file now
        // has 512 bytes.
        fs::resize_file(folder / "resource0", 512);
        // The address is given without its domain and has to find the folder 0000:03:00.0.
        PciChoice choice = choosePciDevice(QStringLiteral("03:00.0"), root);
        auto* bar0 = choice.view->findChild<QLabel*>(QStringLiteral("lblBar0"));
        QVERIFY(bar0);
        QCOMPARE(bar0->text(), QStringLiteral("512 bytes reachable of 1 KiB"));
        // No way to ask is passed, which is enough here as the test opens the component but does
        // not write.
        std::unique_ptr<SdramAccess> sdram = choice.createSdram({});
        // Starts at a value that opening does not give, so the 1 below must come from OpenSdram().
        std::int32_t status = -1;
        QVERIFY(!sdram->OpenSdram(&status).failed());
        QCOMPARE(status, 1);
        // The cast is unchecked and relies on createSdram() making a PciSdram. The window must
        // agree with the label: 512 bytes, not the table's 1024.
        QCOMPARE(static_cast<PciSdram*>(sdram.get())->windowBytes(0), 512u);
    }

    void theDeviceViewSaysAnUnreadableTableIsUnreadable()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path folder = FakeDevice().makeUnder(root);
        // Only the table loses its permissions; the folder and the identity files stay readable,
        // so the device itself can still be found.
        fs::permissions(folder / "resource", fs::perms::none);
        std::optional<PciChoice> choice;
        {
            const OrdinaryFileAccess ordinary;
            QVERIFY(ordinary.ok());
            choice = choosePciDevice(QStringLiteral("03:00.0"), root);
        }
        // The view was filled while the table could not be read, and its text stays the same after
        // access is given back.
        fs::permissions(folder / "resource", fs::perms::owner_all);
        auto* bar0 = choice->view->findChild<QLabel*>(QStringLiteral("lblBar0"));
        QVERIFY(bar0);
        QCOMPARE(bar0->text(),
                 QStringLiteral("unknown: the resource table cannot be read (Permission denied)"));
        // The device is there: no "not found".
        QVERIFY(!choice->view->findChild<QLabel*>(QStringLiteral("lblState")));
    }

    void theDeviceViewShowsTheDevice()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        FakeDevice device;
        // 64 << 20 is 67108864 bytes, shown as 64 MiB. The two true values set the table flags
        // behind "64-bit" and "prefetchable". makeUnder() also writes a resource file of that full
        // size.
        device.bars[1] = {FakeBar::Kind::Memory, 64 << 20, 0xe0000000, true, true};
        device.makeUnder(root);
        PciChoice choice = choosePciDevice(QStringLiteral("03:00.0"), root);
        QVERIFY(choice.view);
        // A label that does not exist reads as "(none)", so the comparison fails with a clear text
        // instead of following a null pointer.
        auto label = [&](const char* name) {
            auto* found = choice.view->findChild<QLabel*>(QString::fromLatin1(name));
            return found ? found->text() : QStringLiteral("(none)");
        };
        QCOMPARE(choice.view->windowTitle(), QStringLiteral("PCI Device"));
        QCOMPARE(label("lblAddress"), QStringLiteral("0000:03:00.0"));
        QCOMPARE(label("lblIds"), QStringLiteral("b7a1:5d12"));
        QCOMPARE(label("lblClass"), QStringLiteral("058000"));
        QCOMPARE(label("lblBar0"), QStringLiteral("1 KiB"));
        QCOMPARE(label("lblBar1"), QStringLiteral("64 MiB, 64-bit, prefetchable"));
        // Read only: nothing in it to change.
        QVERIFY(choice.view->findChildren<QAbstractButton*>().isEmpty());
        QVERIFY(choice.view->findChildren<QLineEdit*>().isEmpty());
        // A screen reader hears what each value is, then the value.
        const std::pair<const char*, const char*> read[] = {{"lblAddress", "Address"},
                                                            {"lblIds", "Vendor:device"},
                                                            {"lblClass", "Class"},
                                                            {"lblBar0", "BAR 0"},
                                                            {"lblBar1", "BAR 1"}};
        for (const auto& [name, caption] : read) {
            auto* value = choice.view->findChild<QLabel*>(QString::fromLatin1(name));
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(value);
            QVERIFY(iface);
            // The caption is the accessible name and the value the description; swapping them
            // would have the value read out before what it means.
            QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(caption));
            QCOMPARE(iface->text(QAccessible::Description), value->text());
        }

        // Its component is a PciSdram on that device.
        std::unique_ptr<SdramAccess> sdram =
            choice.createSdram([](const std::string&) { return false; });
        std::int32_t status = -1;
        QVERIFY(!sdram->OpenSdram(&status).failed());
        QCOMPARE(status, 1);
        QVERIFY(!sdram->CloseSdram().failed());

        // As legible and as named as the other windows.
        choice.view->show();
        // Waits until the window is on screen, so that its layout has been applied before the
        // checks below look at its widgets.
        QVERIFY(QTest::qWaitForWindowExposed(choice.view.get()));
        QCOMPARE(captionsThatDoNotFit(choice.view.get()), QStringList());
        QCOMPARE(textBelowContrast(choice.view.get(), 4.5), QStringList());
        QCOMPARE(unnamedAccessibleWidgets(choice.view.get()), QStringList());

        // The root holds only 0000:03:00.0. An address without a folder still yields a view, which
        // says so, and throws nothing.
        PciChoice missing = choosePciDevice(QStringLiteral("0000:09:00.0"), root);
        auto* state = missing.view->findChild<QLabel*>(QStringLiteral("lblState"));
        QVERIFY(state);
        QCOMPARE(state->text(), QStringLiteral("not found"));
    }
};

// Supplies main() with the application object that widgets need, then runs the private slots in
// order, each one once for every row of its _data slot if it has one.
QTEST_MAIN(TestMemProbePci)
#include "tst_memprobe_pci.moc"
