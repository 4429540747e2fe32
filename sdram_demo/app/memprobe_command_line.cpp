/*
 * Turns the program's arguments into MemProbeOptions, or into an outcome that tells main() to end
 * before any window exists. The option names and help texts are declared once and handed to
 * formkit's CommandLine together with the program's identity. The reader then picks the values out
 * of its parser.
 */
#include "sdram_demo/app/memprobe_command_line.h"

namespace {

const QString kPci = QStringLiteral("pci");
const QString kListPci = QStringLiteral("list-pci");

QList<QCommandLineOption> memProbeOptionList()
{
    return {
        {kPci,
         QStringLiteral("Works on BAR 0 and BAR 1 of the PCI device DEVICE instead of the "
                        "virtual SDRAM: its address DDDD:BB:DD.F (the domain may be left "
                        "out, as in 03:00.0) or its sysfs folder."),
         QStringLiteral("DEVICE")},
        {kListPci,
         QStringLiteral("Lists the PCI devices with their memory BARs, one line each, and "
                        "ends.")},
    };
}

} // namespace

formkit::ProgramIdentity memProbeIdentity()
{
    return {QStringLiteral("MemProbe"),
            QStringLiteral("%1.%2.%3")
                .arg(MEMPROBE_VERSION_MAJOR)
                .arg(MEMPROBE_VERSION_MINOR)
                .arg(MEMPROBE_VERSION_REVISION),
            QStringLiteral("Writes a rising 32-bit pattern into a Velmora board's SDRAM and reads "
                           "it back into a hex dump. Runs on the virtual SDRAM, or with --pci on "
                           "a real PCI device.")};
}

formkit::CommandLineOutcome readMemProbeCommandLine(const QStringList& args,
                                                    MemProbeOptions* options)
{
    formkit::CommandLine commandLine(memProbeIdentity(), memProbeOptionList());
    const formkit::CommandLineOutcome outcome = commandLine.read(args);
    // When the outcome says not to run, the caller's options are left untouched.
    if (!outcome.run)
        return outcome;
    const QCommandLineParser& parser = commandLine.parser();
    // Values are collected in a local and moved out at the end, so a usage error never leaves the
    // caller with half-filled options.
    MemProbeOptions read;
    read.pciDevice = parser.value(kPci);
    read.listPci = parser.isSet(kListPci);
    // Listing opens no device, so naming one as well is refused instead of silently ignored.
    if (read.listPci && !read.pciDevice.isEmpty())
        return commandLine.usageError(
            QStringLiteral("--list-pci only lists the devices; it opens none"));
    read.qtArguments = commandLine.qtArguments();
    *options = std::move(read);
    return outcome;
}
