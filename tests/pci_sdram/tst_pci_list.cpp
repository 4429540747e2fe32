/*
 * Checks how PCI devices are named, described and listed, mostly on fake device folders made in
 * temporary directories instead of the machine's sysfs. A test builds a FakeDevice, removes,
 * resizes or locks some of its files, and passes the folder through pci::resolveDevice and
 * pci::describeDevice, or the whole root through printPciDevices, then compares statuses and exact
 * text. Two tests start the MemProbe program itself and hold its output against printPciDevices
 * called here on the same machine. Reads that might never end are made in a forked child, which
 * can hand back no more than an exit status.
 */
#include "apps/memprobe/memprobe_command_line.h"
#include "apps/memprobe/pci_choice.h"
#include "components/sysfs_pci/pci_device.h"
#include "fake_pci_device.h"
#include "ordinary_file_access.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs check in a child with a bound on its memory and time, so that a read that never ends
// fails the test instead of hanging it or exhausting the machine: "" when check held, else
// what went wrong.
template <class F> std::string inBoundedChild(F check)
{
    // The child starts with a copy of this process's memory, so whatever check captured by
    // reference is still valid there. What check changes stays in the child; the parent learns the
    // outcome from the exit status alone.
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves its shadow memory as address space: no bound on it there.
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        // Sets both the soft and the hard limit to 2^30 bytes, 1 GiB, so a read that keeps growing
        // its buffer runs out of address space long before the machine runs out of memory.
        setrlimit(RLIMIT_AS, &memory);
#endif
        // A pending alarm is not inherited across fork, so it is set here in the child. After 20 s
        // SIGALRM ends the process by default, and the parent recognises that signal below.
        alarm(20);
        // _exit skips the exit handlers and the flushing of buffered output that the child copied
        // from the parent, so the test's output is not written twice and Qt's own clean-up does
        // not run here.
        _exit(check() ? 0 : 1);
    }
    // A signal that arrives in the parent can interrupt waitpid before the child has ended.
    // Without the retry status would stay 0, which reads as a child that exited with success.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "the device was described wrongly";
    // SIGALRM is the time bound set in the child, so it gets its own message; another signal falls
    // through to the last return.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return "the read did not end in 20 s";
    // waitpid is called without options, so it reports ended children and not stopped ones: a
    // child that did not exit was killed, and WTERMSIG is meaningful here.
    return "the child ended by signal " + std::to_string(WTERMSIG(status)) +
           " (out of memory, most likely)";
}

} // namespace

namespace fs = std::filesystem;

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test: it fills
// the table for the slot of the same name without the suffix, which then runs once for each row.
class TestPciList : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data()
    {
        // An empty address column means that the text must be refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("full") << "0000:03:00.0"
                              << "0000:03:00.0";
        // The short form gets domain 0000 put in front, so both spellings lead to the same folder
        // name.
        QTest::newRow("without the domain") << "03:00.0"
                                            << "0000:03:00.0";
        // Hexadecimal digits come back in lower case, because the address also serves as a folder
        // name and those are case-sensitive.
        QTest::newRow("upper case") << "0000:0A:1F.7"
                                    << "0000:0a:1f.7";
        QTest::newRow("another domain") << "01a0:ff:00.1"
                                        << "01a0:ff:00.1";
        // A function number has three bits: 7 is the largest and 8 the first to be refused.
        QTest::newRow("function 8") << "03:00.8"
                                    << "";
        // A slot number has five bits, so 1f (31) is the largest and 20 (32) the first to be
        // refused.
        QTest::newRow("slot past 1f") << "03:20.0"
                                      << "";
        // The number of digits is fixed: 3 is not padded to 03.
        QTest::newRow("short bus") << "3:00.0"
                                   << "";
        QTest::newRow("no function") << "03:00"
                                     << "";
        // The text as a whole must be an address; one at the end of a path does not count. Such a
        // path is for resolveDevice to take as a folder.
        QTest::newRow("a path") << "/sys/bus/pci/devices/0000:03:00.0"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("not hexadecimal") << "0000:0g:00.0"
                                         << "";
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        // A refusal has no value and becomes "" here, which lets one comparison serve the accepted
        // and the refused rows.
        const auto parsed = pci::parseAddress(text.toStdString());
        QCOMPARE(QString::fromStdString(parsed.value_or("")), address);
    }

    void devicesByAddressOrFolder()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        // Nothing has been made under root yet, so this also shows that an address resolves to its
        // folder by name alone, whether or not the folder exists.
        const pci::DeviceRef byAddress = pci::resolveDevice("03:00.0", root);
        QCOMPARE(byAddress.folder, root / "0000:03:00.0");
        QCOMPARE(byAddress.label, std::string("0000:03:00.0"));
        // A folder named by its address goes by the address; any other by the path given.
        const fs::path named = FakeDevice().makeUnder(root);
        QCOMPARE(pci::resolveDevice(named.string(), root).label, std::string("0000:03:00.0"));
        FakeDevice other;
        other.name = "card";
        // The folder is called card, which is no address, so the label has to fall back to the
        // path as given.
        const fs::path card = other.makeUnder(root);
        QCOMPARE(pci::resolveDevice(card.string(), root).label, card.string());
        QCOMPARE(pci::resolveDevice(card.string(), root).folder, card);
        // A link named by an address, as sysfs has them, also goes by the address.
        fs::create_directory_symlink(card, root / "0000:05:00.0");
        // The link leads to the folder card, yet the label is the link's own name: the path must
        // not be replaced by its target before the name is looked at.
        QCOMPARE(pci::resolveDevice((root / "0000:05:00.0").string(), root).label,
                 std::string("0000:05:00.0"));
    }

    // A size is given in the largest unit that divides it without a remainder. 6144 is 6 times
    // 1024 and becomes 6 KiB, while 1536 would be 1.5 KiB and therefore stays in bytes.
    void sizes_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 byte") << quint64(1) << "1 byte";
        QTest::newRow("16 bytes") << quint64(16) << "16 bytes";
        QTest::newRow("1 KiB") << quint64(1024) << "1 KiB";
        QTest::newRow("1536 bytes") << quint64(1536) << "1536 bytes";
        QTest::newRow("4 MiB") << quint64(4194304) << "4 MiB";
        QTest::newRow("6 KiB") << quint64(6144) << "6 KiB";
        // The cast comes before the shift because 16 shifted by 30 does not fit in a 32-bit int.
        QTest::newRow("16 GiB") << (quint64(16) << 30) << "16 GiB";
        // Zero divides evenly by any unit, so the plain byte form has to be chosen for it
        // explicitly.
        QTest::newRow("nothing") << quint64(0) << "0 bytes";
    }
    void sizes()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(pci::formatSize(bytes)), text);
    }

    void listsATreeOfTwoDevices()
    {
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        // Made in the other order: the list goes by address.
        FakeDevice gpu;
        gpu.name = "0000:01:00.0";
        gpu.vendor = 0xb7a2;
        gpu.device = 0x1eb8;
        gpu.classCode = 0x030200;
        // A 64-bit BAR uses the next slot for the upper half of its address, which is why slots 2
        // and 4 are unused behind BARs 1 and 3. The list is expected to leave out those two and
        // the I/O port BAR 5, and to keep the slot numbers of the rest, so 3 follows 1.
        gpu.bars = {{FakeBar::Kind::Memory, 16 << 20, 0xfd000000},
                    {FakeBar::Kind::Memory, 256 << 20, 0xe0000000, true, true},
                    {FakeBar::Kind::Unused},
                    {FakeBar::Kind::Memory, 32 << 20, 0xf0000000, true, true},
                    {FakeBar::Kind::Unused},
                    {FakeBar::Kind::IoPorts, 128, 0xe000}};
        FakeDevice().makeUnder(root);
        gpu.makeUnder(root);
        FakeDevice bridge;
        bridge.name = "0000:00:00.0";
        bridge.vendor = 0xb7a3;
        bridge.device = 0x0d57;
        bridge.classCode = 0x060000;
        bridge.bars = {};
        std::ostringstream out, err;
        // The status is the program's exit code: 0 says the bus could be listed.
        QCOMPARE(printPciDevices(out, err, root), 0);
        QCOMPARE(QString::fromStdString(out.str()),
                 QStringLiteral("0000:01:00.0  b7a2:1eb8  class 030200  BAR 0: 16 MiB; BAR 1: "
                                "256 MiB, 64-bit, prefetchable; BAR 3: 32 MiB, 64-bit, "
                                "prefetchable\n"
                                "0000:03:00.0  b7a1:5d12  class 058000  BAR 0: 1 KiB; BAR 1: "
                                "4 MiB\n"));
        QVERIFY(err.str().empty());

        // A device with no memory BARs is listed too.
        bridge.makeUnder(root);
        // Fresh streams, since out already holds the first listing. The expected start runs on
        // into the next line, which shows both that the bridge sorts first and that nothing
        // follows "no memory BARs" on its line.
        std::ostringstream withBridge, unused;
        QCOMPARE(printPciDevices(withBridge, unused, root), 0);
        QVERIFY(QString::fromStdString(withBridge.str())
                    .startsWith(QStringLiteral(
                        "0000:00:00.0  b7a3:0d57  class 060000  no memory BARs\n0000:01:00.0")));
    }

    // The link as the kernel reads it and the error counters, in the device's line; a file
    // that is absent is left out, without an error.
    void linkAndErrorCountersInTheList_data()
    {
        // The column absent names the attribute files to leave out; tail is the rest of the
        // device's line after its class.
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("tail");
        const QString bars = QStringLiteral("  BAR 0: 1 KiB; BAR 1: 4 MiB");
        QTest::newRow("all files")
            << QStringList{}
            << bars + "  link trained 5.0 GT/s x4 of 8.0 GT/s x8  AER 2 correctable, 1 non-fatal, "
                      "0 fatal";
        // Without a maximum the "of" part goes. A missing counter is left out and not shown as 0,
        // because 0 would claim that no such error had occurred.
        QTest::newRow("no maximum, no fatal counter")
            << QStringList{"max_link_speed", "max_link_width", "aer_dev_fatal"}
            << bars + "  link trained 5.0 GT/s x4  AER 2 correctable, 1 non-fatal";
        QTest::newRow("width only, no counters")
            << QStringList{"current_link_speed",  "max_link_speed",   "max_link_width",
                           "aer_dev_correctable", "aer_dev_nonfatal", "aer_dev_fatal"}
            << bars + "  link trained x4";
        // With no file to report from, the line ends at the BARs, without an empty link or AER
        // heading.
        QTest::newRow("none of them")
            << QStringList{"current_link_speed", "current_link_width",  "max_link_speed",
                           "max_link_width",     "aer_dev_correctable", "aer_dev_nonfatal",
                           "aer_dev_fatal"}
            << bars;
    }
    void linkAndErrorCountersInTheList()
    {
        QFETCH(QStringList, absent);
        QFETCH(QString, tail);
        QTemporaryDir dir;
        FakeDevice card;
        // The three numbers are the correctable, non-fatal and fatal counts, in the order in which
        // the first row expects them.
        card.withPcieLink(2, 1, 0);
        // The entries are erased before makeUnder writes the folder, so these files never exist in
        // it.
        for (const QString& file : absent)
            card.attributes.erase(file.toStdString());
        card.makeUnder(dir.path().toStdString());
        std::ostringstream out, err;
        QCOMPARE(printPciDevices(out, err, dir.path().toStdString()), 0);
        QCOMPARE(QString::fromStdString(out.str()),
                 QStringLiteral("0000:03:00.0  b7a1:5d12  class 058000") + tail + "\n");
        QCOMPARE(QString::fromStdString(err.str()), QString());
    }

    // What older kernels write, and what is no speed at all.
    void linkSpellings_data()
    {
        // The values end in a newline, as sysfs attributes do, and it must not reach the text.
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("link");
        // The trailing word PCIe is dropped, so this spelling and the older one below give text of
        // the same form.
        QTest::newRow("newer kernel") << "16.0 GT/s PCIe\n"
                                      << "16\n"
                                      << "trained 16.0 GT/s x16";
        QTest::newRow("older kernel") << "2.5 GT/s\n"
                                      << "1\n"
                                      << "trained 2.5 GT/s x1";
        // Neither value describes a trained link, so the whole text is empty and the list can
        // leave the link out.
        QTest::newRow("unknown speed") << "Unknown\n"
                                       << "0\n"
                                       << "";
        // The speed is refused as a whole, not cut down to its readable start, so no escape
        // sequence from a file reaches the terminal. The width is judged separately, and its own x
        // is not doubled.
        QTest::newRow("control characters") << "5.0 GT/s\x1b[2J\n"
                                            << "x4\n"
                                            << "trained x4";
    }
    void linkSpellings()
    {
        QFETCH(QString, speed);
        QFETCH(QString, width);
        QFETCH(QString, link);
        QTemporaryDir dir;
        FakeDevice card;
        card.attributes["current_link_speed"] = speed.toStdString();
        card.attributes["current_link_width"] = width.toStdString();
        const fs::path folder = card.makeUnder(dir.path().toStdString());
        // The device reference is put together by hand from folder and label, so this test depends
        // on readLink and formatLink and not on resolveDevice.
        QCOMPARE(QString::fromStdString(pci::formatLink(pci::readLink({folder, card.name}))), link);
    }

    void listWithUnreadableFiles()
    {
        // A device whose identity files cannot be read is still listed, with what is known.
        QTemporaryDir dir;
        const fs::path root = dir.path().toStdString();
        const fs::path folder = FakeDevice().makeUnder(root);
        fs::remove(folder / "vendor");
        fs::remove(folder / "class");
        std::ostringstream out, err;
        // Missing identity files do not turn the listing into a failure: the status stays 0.
        QCOMPARE(printPciDevices(out, err, root), 0);
        // A question mark stands in for the one value that is missing; the device number beside it
        // is still shown. The BARs come from the resource table, which was not touched.
        QCOMPARE(out.str(), std::string("0000:03:00.0  ?:5d12  class ?  BAR 0: 1 KiB; BAR 1: "
                                        "4 MiB\n"));
    }

    void listWithoutAPciBus()
    {
        QTemporaryDir dir;
        std::ostringstream out, err;
        const fs::path missing = fs::path(dir.path().toStdString()) / "devices";
        // A root that does not exist is a failure: status 1, nothing on the output and the reason
        // on the error stream.
        QCOMPARE(printPciDevices(out, err, missing), 1);
        QVERIFY(out.str().empty());
        QCOMPARE(err.str(), "MemProbe: cannot list the PCI devices: " + missing.string() +
                                " does not exist (no PCI bus, or sysfs is not mounted).\n");
        // The same path now exists but is empty. That is a valid answer, so the status is 0,
        // though the error stream still explains why nothing was listed.
        fs::create_directory(missing);
        std::ostringstream none, noneErr;
        QCOMPARE(printPciDevices(none, noneErr, missing), 0);
        QCOMPARE(noneErr.str(), "MemProbe: " + missing.string() + " lists no PCI device.\n");
    }

    void barStartsInTheMapping_data()
    {
        QTest::addColumn<quint64>("start");
        QTest::addColumn<bool>("onSysfs");
        QTest::addColumn<quint64>("offset");
        // A mapping begins at a page boundary, so on sysfs a small BAR can start further in:
        // 0xfe000400 modulo 4096 is 0x400.
        QTest::newRow("1 KiB BAR inside a page, sysfs")
            << quint64(0xfe000400) << true << quint64(0x400);
        // A plain file starts with the BAR's first byte, whatever address the table gives, so the
        // offset is 0.
        QTest::newRow("1 KiB BAR inside a page, plain file")
            << quint64(0xfe000400) << false << quint64(0);
        QTest::newRow("page-aligned BAR, sysfs") << quint64(0xfc000000) << true << quint64(0);
        // 0xfe000ff0 modulo 4096 is 0xff0 (4080), which is 16 bytes below the next page.
        QTest::newRow("last 16 bytes of a page, sysfs")
            << quint64(0xfe000ff0) << true << quint64(0xff0);
    }
    void barStartsInTheMapping()
    {
        QFETCH(quint64, start);
        QFETCH(bool, onSysfs);
        QFETCH(quint64, offset);
        pci::Bar bar;
        bar.kind = pci::Bar::Kind::Memory;
        bar.start = start;
        bar.size = 1024;
        // The page size is an argument, so the expected offsets hold on machines whose own pages
        // are larger than 4096 bytes.
        QCOMPARE(pci::barStartInMapping(bar, 4096, onSysfs), offset);
    }

    void memProbeOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("list");
        // QCOMPARE treats a null QString and an empty one as equal, so this row does not settle
        // which of the two an unset option holds.
        QTest::newRow("no options") << QStringList() << QString() << false;
        QTest::newRow("an address") << QStringList{"--pci", "03:00.0"} << "03:00.0" << false;
        // The value may follow an equals sign or be the next argument, and it is kept as typed:
        // this folder need not exist for the command line to be accepted.
        QTest::newRow("a folder") << QStringList{"--pci=/tmp/card"} << "/tmp/card" << false;
        QTest::newRow("the list") << QStringList{"--list-pci"} << QString() << true;
    }
    void memProbeOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, device);
        QFETCH(bool, list);
        MemProbeOptions options;
        // The program's name goes first, as in argv, so that the first real option is not taken
        // for it.
        const formkit::CommandLineOutcome outcome =
            readMemProbeCommandLine(QStringList{QStringLiteral("MemProbe")} + args, &options);
        QVERIFY2(outcome.run, qPrintable(outcome.standardError));
        QCOMPARE(options.pciDevice, device);
        QCOMPARE(options.listPci, list);
    }

    void memProbeRefusesAnEmptyDevice()
    {
        // The first form lacks a value and the second has an empty one. Both must end as a usage
        // error, not as a run without a device.
        for (const QStringList& args : {QStringList{"--pci"}, QStringList{"--pci="}}) {
            MemProbeOptions options;
            const formkit::CommandLineOutcome outcome =
                readMemProbeCommandLine(QStringList{QStringLiteral("MemProbe")} + args, &options);
            QVERIFY(!outcome.run);
            QCOMPARE(outcome.exitCode, formkit::kUsageExitCode);
        }
    }

    void memProbeListsThisMachine()
    {
        // The program's own --list-pci: this machine's devices, no window, whatever the
        // machine has (a missing PCI bus gives the same message and status as here).
        std::ostringstream out, err;
        // Called without a root, the function lists this machine, so the expected text is whatever
        // this machine has. The program must then give the same output, messages and exit code.
        const int status = printPciDevices(out, err);
        QProcess program;
        program.start(QStringLiteral(MEMPROBE_PATH), {QStringLiteral("--list-pci")});
        // This is false both when the program could not be started and when it is still running
        // after 10 s.
        QVERIFY(program.waitForFinished(10000));
        // QProcess gives a meaningful exit code only after a normal exit, so this check has to
        // come before the next one.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()),
                 QString::fromStdString(out.str()));
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
                 QString::fromStdString(err.str()));
    }

    // The list is the program's whole answer: a standard output that cannot take it fails.
    void memProbeListThatCannotBeWrittenFails()
    {
        std::ostringstream out, err;
        const int status = printPciDevices(out, err);
        QProcess program;
        // /dev/full can be opened, but writes to it fail with "no space left". The error therefore
        // shows when the list is written or flushed, not when the program starts.
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
        program.start(QStringLiteral(MEMPROBE_PATH), {QStringLiteral("--list-pci")});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        if (out.str().empty()) {
            // A machine with no PCI device to list has nothing to write.
            QCOMPARE(program.exitCode(), status);
            QCOMPARE(said, QString::fromStdString(err.str()));
        } else {
            // Here the exit code differs from the status computed above: the devices could be
            // listed, but the list did not reach its reader.
            QCOMPARE(program.exitCode(), 1);
            QCOMPARE(said, QStringLiteral("MemProbe: cannot write to standard output: No space "
                                          "left on device\n"));
        }
    }

    void describesBars_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("text");
        // The kind travels through the table as an int and is cast back to FakeBar::Kind in the
        // test.
        QTest::newRow("memory") << int(FakeBar::Kind::Memory) << quint64(1024) << false
                                << "BAR 2: 1 KiB";
        QTest::newRow("64-bit prefetchable") << int(FakeBar::Kind::Memory) << quint64(1 << 20)
                                             << true << "BAR 2: 1 MiB, 64-bit, prefetchable";
        QTest::newRow("I/O ports")
            << int(FakeBar::Kind::IoPorts) << quint64(32) << false << "BAR 2: I/O ports";
        // The size of 4096 must not appear in the text: a disabled BAR offers no memory, whatever
        // its size.
        QTest::newRow("disabled") << int(FakeBar::Kind::Disabled) << quint64(4096) << false
                                  << "BAR 2: disabled";
        QTest::newRow("unused") << int(FakeBar::Kind::Unused) << quint64(0) << false
                                << "BAR 2: unused";
    }
    void describesBars()
    {
        QFETCH(int, kind);
        QFETCH(quint64, size);
        QFETCH(bool, wide);
        QFETCH(QString, text);
        QTemporaryDir dir;
        FakeDevice device;
        // BAR 2 is the last slot given, and BARs 0 and 1 are left as they were.
        device.bars.resize(3);
        // One column sets both flags, so the 64-bit and prefetchable properties are tested
        // together and not one without the other.
        device.bars[2] = {static_cast<FakeBar::Kind>(kind), size, 0xf0000000, wide, wide};
        const fs::path folder = device.makeUnder(dir.path().toStdString());
        const auto info = pci::describeDevice(pci::resolveDevice(folder.string()));
        QVERIFY(info);
        // The fake was given three BARs, yet six are reported. An index into bars is thus the
        // BAR's number, and unused slots are not squeezed out.
        QCOMPARE(info->bars.size(), std::size_t{6});
        QCOMPARE(QString::fromStdString(pci::formatBar(2, info->bars[2])), text);
        // Of the four kinds, Memory alone counts as usable; disabled, unused and I/O port BARs do
        // not.
        QCOMPARE(info->bars[2].usableMemory(), kind == int(FakeBar::Kind::Memory));
    }

    void aShortResourceFileIsWhatIsReachable_data()
    {
        QTest::addColumn<quint64>("fileBytes");
        QTest::addColumn<quint64>("reachable");
        QTest::addColumn<QString>("text");
        // The resource table gives BAR 0 as 1024 bytes in all three rows; the length of resource0
        // is what changes.
        QTest::newRow("as the table says") << quint64(1024) << quint64(1024) << "BAR 0: 1 KiB";
        QTest::newRow("half of it")
            << quint64(512) << quint64(512) << "BAR 0: 512 bytes reachable of 1 KiB";
        // The smaller of the two sizes counts: with a file of 4096 bytes and a table entry of
        // 1024, 1024 are reachable.
        QTest::newRow("larger than the table") << quint64(4096) << quint64(1024) << "BAR 0: 1 KiB";
    }
    void aShortResourceFileIsWhatIsReachable()
    {
        QFETCH(quint64, fileBytes);
        QFETCH(quint64, reachable);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const fs::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        // The file is resized after the folder is made, so the table keeps saying 1 KiB.
        fs::resize_file(folder / "resource0", fileBytes);
        const auto info = pci::describeDevice(pci::resolveDevice(folder.string()));
        QVERIFY(info);
        QCOMPARE(info->bars[0].reachable(), reachable);
        QCOMPARE(QString::fromStdString(pci::formatBar(0, info->bars[0])), text);
    }

    void anUnreadableTableIsNoMissingDevice_data()
    {
        QTest::addColumn<bool>("wholeFolder");
        QTest::newRow("the table") << false;
        QTest::newRow("the folder") << true;
    }
    void anUnreadableTableIsNoMissingDevice()
    {
        QFETCH(bool, wholeFolder);
        QTemporaryDir dir;
        const fs::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        const fs::path locked = wholeFolder ? folder : folder / "resource";
        // The permissions are kept so that they can be put back; otherwise the temporary directory
        // might not be removable at the end.
        const fs::perms before = fs::status(locked).permissions();
        fs::permissions(locked, fs::perms::none);
        // Declared outside the block so that the result outlives the restricted access and can be
        // checked after the permissions are restored.
        std::optional<pci::DeviceInfo> info;
        {
            const OrdinaryFileAccess ordinary;
            QVERIFY(ordinary.ok());
            info = pci::describeDevice(pci::resolveDevice(folder.string()));
        }
        fs::permissions(locked, before);
        // The device is reported as present but with no BARs, and the errno is kept. A caller can
        // thus tell a table it may not read from a device that does not exist.
        QVERIFY(info);
        QVERIFY(info->bars.empty());
        QCOMPARE(info->tableError, EACCES);
    }

    // A device folder's attributes are read without waiting and no further than a page: a
    // FIFO, an endless file or a huge one is refused at once, and the rest of the folder is
    // read as before.
    void aHostileAttributeIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<HostileFile>("how");
        // Five attributes and three kinds of file make 15 rows. Opening a FIFO to read waits for a
        // writer, the sparse file is four times the child's memory bound, and /dev/zero has no
        // end.
        for (const char* attribute : {"vendor", "device", "class", "resource", "config"}) {
            QTest::addRow("%s a FIFO", attribute) << attribute << HostileFile::Fifo;
            QTest::addRow("%s sparse of 4 GiB", attribute) << attribute << HostileFile::Sparse4GiB;
            QTest::addRow("%s a link to /dev/zero", attribute)
                << attribute << HostileFile::LinkToZero;
        }
    }
    void aHostileAttributeIsRefusedAtOnce()
    {
        QFETCH(QString, attribute);
        QFETCH(HostileFile, how);
        QTemporaryDir dir;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the child reads it.
        const fs::path folder = FakeDevice().makeUnder(dir.path().toStdString());
        // Memory space on: byte 4 of config space has bit 1 set.
        std::ofstream(folder / "config", std::ios::binary).write("\x01\x02\x03\x04\x06\x00", 6);
        // In the config rows this replaces the file just written, so the memory space setting is
        // expected to be unknown there.
        makeHostile(folder / attribute.toStdString(), how);
        const std::string name = attribute.toStdString();
        // The child returns one bool instead of using QVERIFY, because a failure recorded in the
        // child's copy of the test would be lost with it.
        const std::string problem = inBoundedChild([&folder, &name] {
            const auto info = pci::describeDevice(pci::resolveDevice(folder.string()));
            if (!info)
                return false;
            // The hostile attribute must come back without a value while the others keep theirs.
            // Each check therefore has two forms, chosen by the row's attribute.
            const bool vendorOk = name == "vendor" ? !info->vendor : info->vendor == 0xb7a1;
            const bool deviceOk = name == "device" ? !info->device : info->device == 0x5d12;
            const bool classOk = name == "class" ? !info->classCode : info->classCode == 0x058000;
            // A refused table leaves no BARs and a nonzero error; otherwise the six slots are
            // there and BAR 1 has its 4 MiB.
            const bool tableOk = name == "resource"
                                     ? info->bars.empty() && info->tableError != 0
                                     : info->bars.size() == 6 && info->bars[1].size == 4194304;
            // An unreadable config must give no value rather than false, because false would say
            // that the memory space is switched off. Comparing with true needs both a value and
            // that value.
            const bool configOk =
                name == "config" ? !info->memorySpaceEnabled : info->memorySpaceEnabled == true;
            return vendorOk && deviceOk && classOk && tableOk && configOk;
        });
        QVERIFY2(problem.empty(), problem.c_str());
    }
};

// The guiless form creates a QCoreApplication, so the tests need no display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPciList)
#include "tst_pci_list.moc"
