/*
 * Declares the program's command line options and reads them into a TestAppOptions.
 * testAppCommandLine builds the list, and once the line has been read testAppOptions looks the
 * values up under the same names.
 */
#include "board_test/test_app_command_line.h"

#include "board_test/records/record_options.h"

namespace {

// Shared by declaration and lookup, because QCommandLineParser finds a value only under a declared
// name; for another it warns and returns an empty string.
const QString kCom1 = QStringLiteral("com1");
const QString kCom2 = QStringLiteral("com2");
const QString kPci = QStringLiteral("pci");
const QString kBoardMap = QStringLiteral("board-map");
const QString kBoardDriver = QStringLiteral("board-driver");

} // namespace

formkit::CommandLine testAppCommandLine()
{
    // The last text of each entry names its value, which is what makes the option take one.
    QList<QCommandLineOption> options = {
        {kCom1,
         QStringLiteral("Makes COM1 the real serial device DEVICE, such as /dev/ttyS0 or "
                        "/dev/ttyUSB0; the virtual board's cable starts unplugged from it."),
         QStringLiteral("DEVICE")},
        {kCom2, QStringLiteral("Makes COM2 the real serial device DEVICE, as --com1 does."),
         QStringLiteral("DEVICE")},
        {kPci,
         QStringLiteral("Tests the real card DEVICE instead of the virtual board: its PCI "
                        "address DDDD:BB:DD.F (the domain may be left out) or its sysfs "
                        "folder. Needs --board-map."),
         QStringLiteral("DEVICE")},
        {kBoardMap,
         QStringLiteral("The register map of the card named by --pci: a JSON file that says "
                        "where its LED, display, button, switches and loopback are."),
         QStringLiteral("FILE")},
        {kBoardDriver,
         QStringLiteral("Tests the board through the board driver in the shared library "
                        "LIBRARY instead of the virtual board."),
         QStringLiteral("LIBRARY")},
    };
    // Test records, read by the records' own code once the command line has been read.
    options += records::recordCommandLineOptions();
    // The version macro must expand to a string literal, as QStringLiteral accepts nothing else.
    return formkit::CommandLine(
        {QStringLiteral("VelmoraTestApp"), QStringLiteral(VELMORATESTAPP_VERSION),
         QStringLiteral("Tests a Velmora PCI development board: LED, button, DIP switches, "
                        "display and serial loopback. Runs on the virtual board.")},
        options);
}

TestAppOptions testAppOptions(const formkit::CommandLine& commandLine)
{
    const QCommandLineParser& parser = commandLine.parser();
    TestAppOptions options;
    // An option not given reads as empty, the same as the field's default. Given twice, its last
    // value counts.
    options.com1Device = parser.value(kCom1);
    options.com2Device = parser.value(kCom2);
    options.pciDevice = parser.value(kPci);
    options.boardMap = parser.value(kBoardMap);
    options.boardDriver = parser.value(kBoardDriver);
    return options;
}
