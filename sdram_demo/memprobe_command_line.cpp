/*
 * Declares the options --pci and --list-pci and reads them back from a parsed command line.
 * memProbeOptions only looks at the parser inside the CommandLine, so the arguments must have been
 * parsed before it is called.
 */
#include "sdram_demo/memprobe_command_line.h"

namespace {

const QString kPci = QStringLiteral("pci");
const QString kListPci = QStringLiteral("list-pci");

} // namespace

formkit::CommandLine memProbeCommandLine()
{
    // Each arg() fills the lowest numbered place left, so the three numbers must come in the order
    // major, minor, revision.
    return formkit::CommandLine(
        {QStringLiteral("MemProbe"),
         QStringLiteral("%1.%2.%3")
             .arg(MEMPROBE_VERSION_MAJOR)
             .arg(MEMPROBE_VERSION_MINOR)
             .arg(MEMPROBE_VERSION_REVISION),
         QStringLiteral(
             "Writes a rising 32-bit pattern into a Velmora board's SDRAM and reads "
             "it back into a hex dump. Runs on the virtual SDRAM, or with --pci on a real "
             "PCI device.")},
        {
            {kPci,
             QStringLiteral("Works on BAR 0 and BAR 1 of the PCI device DEVICE instead of the "
                            "virtual SDRAM: its address DDDD:BB:DD.F (the domain may be left "
                            "out, as in 03:00.0) or its sysfs folder."),
             QStringLiteral("DEVICE")},
            {kListPci,
             QStringLiteral("Lists the PCI devices with their memory BARs, one line each, and "
                            "ends.")},
        });
}

MemProbeOptions memProbeOptions(const formkit::CommandLine& commandLine)
{
    const QCommandLineParser& parser = commandLine.parser();
    MemProbeOptions options;
    // Empty when --pci is not given, which main takes as the choice of the virtual SDRAM. The
    // fields not set here keep their defaults.
    options.pciDevice = parser.value(kPci);
    options.listPci = parser.isSet(kListPci);
    return options;
}
