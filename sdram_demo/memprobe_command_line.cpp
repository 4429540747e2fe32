#include "memprobe_command_line.h"

formkit::CommandLine memProbeCommandLine()
{
    return formkit::CommandLine(
        {QStringLiteral("MemProbe"),
         QStringLiteral("%1.%2.%3")
             .arg(MEMPROBE_VERSION_MAJOR)
             .arg(MEMPROBE_VERSION_MINOR)
             .arg(MEMPROBE_VERSION_REVISION),
         QStringLiteral("Writes a rising 32-bit pattern into a Velmora board's SDRAM and reads "
                        "it back into a hex dump. Runs on the virtual SDRAM.")},
        {});
}

MemProbeOptions memProbeOptions(const formkit::CommandLine&)
{
    return {};
}
