// The PC's serial ports listed from a /dev, a /sys and a lock folder of the test's own: a USB
// adapter behind a by-id link, a modem-class device, built-in UARTs with and without one
// behind them, a port another process holds, and one this user may not open.

#include "components/serial_port_list/serial_port_list.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using serialports::PortInfo;

namespace {

// Checks serialports::listSerialPorts and describe against folder trees built on disk, so the
// results do not depend on the ports of the machine running the tests. Each test makes a Machine,
// adds devices through its usb and tty helpers, alters single files where the case needs it, and
// then lists the ports from that Machine's roots. The trees live in a temporary folder owned by
// the Machine, so nothing is shared between tests. Files end in a newline here, while the expected
// values have none, so the listing has to trim what it reads.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << '\n';
}

// A machine's folders, built as the kernel lays them out.
struct Machine
{
    // Owns everything below roots and deletes it on destruction, so paths taken from a Machine are
    // good only while it lives.
    QTemporaryDir dir;
    serialports::Roots roots;

    Machine()
    {
        const fs::path base = dir.path().toStdString();
        roots = {base / "dev", base / "sys", base / "lock"};
        fs::create_directories(roots.dev);
        fs::create_directories(roots.sys / "class" / "tty");
        fs::create_directories(roots.locks);
    }
    fs::path devices() const { return roots.sys / "devices"; }
    fs::path drivers() const { return roots.sys / "bus" / "drivers"; }

    // A tty whose device folder is device, served by driver; its /dev node a plain file.
    void tty(const std::string& name, const fs::path& device, const std::string& driver,
             const std::string& type = "")
    {
        // The listing can learn the driver from these links: class/tty/NAME/device leads to the
        // device folder, whose driver link ends in a folder bearing the driver's name.
        // create_symlink throws if the link exists, so every tty needs a device folder of its own.
        const fs::path classDir = roots.sys / "class" / "tty" / name;
        fs::create_directories(classDir);
        fs::create_directories(device);
        fs::create_directories(drivers() / driver);
        fs::create_symlink(device, classDir / "device");
        fs::create_symlink(drivers() / driver, device / "driver");
        if (!type.empty())
            write(classDir / "type", type);
        write(roots.dev / name, "");
    }
    // A USB device with its maker, product and serial, and the interface folder below it.
    fs::path usb(const std::string& id, const std::string& maker, const std::string& product,
                 const std::string& serial)
    {
        // The returned interface folder is not created here; tty makes it when it creates the
        // device folder. For id "1-1" the attributes lie in usb1/1-1 and the result is
        // usb1/1-1/1-1:1.0, so a listing has to climb from the tty's device folder to find the
        // maker.
        const fs::path device = devices() / "pci0000:00" / "usb1" / id;
        write(device / "idVendor", "0403");
        write(device / "manufacturer", maker);
        write(device / "product", product);
        write(device / "serial", serial);
        return device / (id + ":1.0");
    }
};

// The pointer refers into the caller's vector and is null when no port has that name.
const PortInfo* named(const std::vector<PortInfo>& ports, const std::string& name)
{
    for (const PortInfo& p : ports) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

} // namespace

class TestSerialPortList : public QObject
{
    Q_OBJECT

private slots:
    void aUsbAdapterIsShownByItsStableNameWithItsMaker()
    {
        Machine m;
        const fs::path interface = m.usb("1-1", "FTDI", "FT232R USB UART", "A1B2C3");
        m.tty("ttyUSB0", interface / "ttyUSB0", "ftdi_sio");
        fs::create_directories(m.roots.dev / "serial" / "by-id");
        const fs::path link = m.roots.dev / "serial" / "by-id" / "usb-FTDI_FT232R_A1B2C3-if00";
        // A relative target is resolved from the link's own folder: two steps up from
        // dev/serial/by-id is dev, which gives dev/ttyUSB0.
        fs::create_symlink("../../ttyUSB0", link);

        const std::vector<PortInfo> ports = serialports::listSerialPorts(m.roots);
        QCOMPARE(ports.size(), std::size_t{1});
        const PortInfo& p = ports[0];
        QCOMPARE(p.path, link.string());
        QCOMPARE(p.driver, std::string("ftdi_sio"));
        QCOMPARE(p.manufacturer, std::string("FTDI"));
        QCOMPARE(p.product, std::string("FT232R USB UART"));
        QCOMPARE(p.serialNumber, std::string("A1B2C3"));
        QVERIFY(!p.inUse);
        // Whether the node may be opened depends on the user running the test, so the expected
        // ending follows p.accessible.
        QCOMPARE(QString::fromStdString(serialports::describe(p)),
                 QString::fromStdString(link.string()) +
                     QStringLiteral(" \u2014 FTDI FT232R USB UART, serial A1B2C3 (ftdi_sio)") +
                     (p.accessible ? QString() : QStringLiteral(", no permission")));
    }

    // The kernel keeps a slot for every built-in UART; a slot nothing answers has type 0.
    void builtInPortsWithoutAUartAreLeftOut()
    {
        Machine m;
        const fs::path platform = m.devices() / "platform" / "serial8250";
        m.tty("ttyS0", m.devices() / "pnp0" / "00:01", "serial", "4");
        m.tty("ttyS1", platform / "ttyS1", "serial8250", "0");
        m.tty("ttyS10", platform / "ttyS10", "serial8250", "4");
        m.tty("ttyS2", platform / "ttyS2", "serial8250", "4");
        const fs::path modem = m.usb("1-2", "Arduino", "Uno", "");
        // Here the device folder is the USB interface itself, with no ttyACM0 folder between, so
        // the maker's files are one level up instead of two as for ttyUSB0.
        m.tty("ttyACM0", modem, "cdc_acm");
        // Not serial ports, and a name whose device file is gone.
        m.tty("tty1", m.devices() / "virtual" / "tty1", "vt");
        m.tty("ttyUSB3", m.devices() / "gone" / "ttyUSB3", "ftdi_sio");
        fs::remove(m.roots.dev / "ttyUSB3");

        const std::vector<PortInfo> ports = serialports::listSerialPorts(m.roots);
        QStringList names;
        for (const PortInfo& p : ports)
            names << QString::fromStdString(p.name);
        // Numbers in names sort by value: ttyS2 comes before ttyS10, which plain text order would
        // reverse. A mismatch ends the test here, so the lookups below never dereference null.
        QCOMPARE(names, QStringList({"ttyACM0", "ttyS0", "ttyS2", "ttyS10"}));
        QCOMPARE(named(ports, "ttyS0")->path, (m.roots.dev / "ttyS0").string());
        QCOMPARE(named(ports, "ttyS0")->manufacturer, std::string());
        QCOMPARE(named(ports, "ttyACM0")->driver, std::string("cdc_acm"));
        QCOMPARE(named(ports, "ttyACM0")->product, std::string("Uno"));
    }

    void aPortAnotherProcessHoldsIsInUse_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("this process") << QString::number(::getpid()) << true;
        // A width of 10 pads on the left with spaces: process 1234 is written as six spaces and
        // then 1234.
        QTest::newRow("written as the old binary form's text, padded")
            << QStringLiteral("%1").arg(::getpid(), 10) << true;
        // Far above the highest process number Linux hands out, so no live process can match and
        // the lock counts as stale.
        QTest::newRow("no process") << QStringLiteral("999999999") << false;
        QTest::newRow("not a number") << QStringLiteral("x") << false;
    }
    void aPortAnotherProcessHoldsIsInUse()
    {
        QFETCH(QString, lock);
        QFETCH(bool, inUse);
        Machine m;
        m.tty("ttyUSB0", m.usb("1-1", "FTDI", "", "") / "ttyUSB0", "ftdi_sio");
        write(m.roots.locks / "LCK..ttyUSB0", lock.toStdString());
        const std::vector<PortInfo> ports = serialports::listSerialPorts(m.roots);
        QCOMPARE(ports.size(), std::size_t{1});
        QCOMPARE(ports[0].inUse, inUse);
        QCOMPARE(serialports::describe(ports[0]).find(", in use") != std::string::npos, inUse);
    }

    // As root every device opens, so the listing runs in a child that is an ordinary user.
    void aPortThisUserMayNotOpenSaysSo()
    {
        Machine m;
        m.tty("ttyS0", m.devices() / "pnp0" / "00:01", "serial", "4");
        m.tty("ttyS1", m.devices() / "pnp0" / "00:02", "serial", "4");
        fs::permissions(m.roots.dev / "ttyS0", fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(m.roots.dev / "ttyS1", fs::perms::all);
        // A temporary folder is open to its owner alone, and another user needs search permission
        // on every folder along a path. The iterator does not yield its starting folder, so that
        // one is opened separately below.
        for (const auto& entry : fs::recursive_directory_iterator(m.dir.path().toStdString()))
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::all);
        fs::permissions(m.dir.path().toStdString(), fs::perms::all);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The group goes first, because once the user is no longer root the process may not
            // change its group. Exit code 3 tells a failed switch from a wrong listing, which
            // gives 1.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            // The child reports only through its exit code and leaves by _exit, which skips
            // destructors; otherwise it would delete the temporary folder the parent still owns
            // and run on into the remaining tests.
            const std::vector<PortInfo> ports = serialports::listSerialPorts(m.roots);
            const bool right = ports.size() == 2 && !ports[0].accessible && ports[1].accessible &&
                               serialports::describe(ports[0]).ends_with(", no permission");
            ::_exit(right ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The exit code means something only if the child ended normally, not by a signal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // An attribute that is a FIFO (nothing writes it) or an endless file must not hang the
    // listing or fill the memory.
    void attributesThatAreNotFilesDoNotHang()
    {
        Machine m;
        const fs::path interface = m.usb("1-1", "FTDI", "", "");
        const fs::path device = interface.parent_path();
        // usb has already written this file, and mkfifo fails on an existing name. Opening a FIFO
        // for plain reading blocks until a writer appears.
        fs::remove(device / "product");
        QCOMPARE(::mkfifo((device / "product").c_str(), 0600), 0);
        fs::remove(device / "serial");
        // Reading /dev/zero never reaches an end, so a read until end of file would grow without
        // limit.
        fs::create_symlink("/dev/zero", device / "serial");
        m.tty("ttyUSB0", interface / "ttyUSB0", "ftdi_sio");
        const std::vector<PortInfo> ports = serialports::listSerialPorts(m.roots);
        QCOMPARE(ports.size(), std::size_t{1});
        // The odd attributes come back empty, while the port stays listed and its readable maker
        // is kept.
        QCOMPARE(ports[0].manufacturer, std::string("FTDI"));
        QCOMPARE(ports[0].product, std::string());
        QCOMPARE(ports[0].serialNumber, std::string());
    }

    void noSerialPortsIsAnEmptyList()
    {
        Machine m;
        QVERIFY(serialports::listSerialPorts(m.roots).empty());
        // The first case has folders with nothing in them; here the folders themselves are
        // missing, which must also give an empty list and not an exception.
        serialports::Roots nowhere{"/nonexistent/dev", "/nonexistent/sys", "/nonexistent/lock"};
        QVERIFY(serialports::listSerialPorts(nowhere).empty());
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSerialPortList)
#include "tst_serial_port_list.moc"
