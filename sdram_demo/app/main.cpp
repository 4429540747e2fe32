#include "formkit/message_presenter.h"
#include "formkit/placement.h"
#include "formkit/program_identity.h"
#include "formkit/signal_ending.h"
#include "pci_sdram/gui/pci_choice.h"
#include "sdram_demo/app/composition.h"
#include "sdram_demo/memprobe_command_line.h"
#include "sdram_demo/panel1.h"
#include "virtual_board/sdram/sdram_bench_view.h"
#include "virtual_board/sdram/virtual_sdram_bench.h"

#include "sdram_demo/app/memtest_command.h"
#include "virtual_board/sdram/sdram_fault_table.h"
#include "virtual_board/sdram/sdram_model.h"

#include <QApplication>

#include <algorithm>

#include <iostream>
#include <optional>

namespace {

formkit::CommandLineOutcome usageOutcome(const QString& error)
{
    formkit::CommandLineOutcome outcome;
    outcome.exitCode = formkit::kUsageExitCode;
    outcome.standardError =
        QStringLiteral("MemProbe: %1\nTry 'MemProbe --help' for more information.\n").arg(error);
    return outcome;
}

} // namespace

int main(int argc, char* argv[])
{
    formkit::CommandLine commandLine =
        memProbeCommandLine(QString::fromStdString(faultSyntaxList()));
    if (const auto answered = commandLine.answerBeforeApplication(argc, argv))
        return *answered;
    // The device list, like the help, needs no display.
    if (memProbeOptions(commandLine).listPci)
        return printPciDevices(std::cout, std::cerr);
    // The memory test, too, runs with no window, and a misfit of the options is told with no
    // display: the command line is read whole before any application object. Where that
    // reading fails, Qt's own options may be why; the reading after QApplication decides.
    SdramFaults faults;
    {
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        const QStringList args = withMemtestBar(raw);
        const bool memtest = std::any_of(args.begin(), args.end(), [](const QString& a) {
            return a == QLatin1String("--memtest") || a == QLatin1String("-memtest") ||
                   a.startsWith(QLatin1String("--memtest=")) ||
                   a.startsWith(QLatin1String("-memtest="));
        });
        const formkit::CommandLineOutcome outcome = commandLine.read(args);
        if (outcome.run) {
            MemProbeOptions early;
            std::optional<QString> misfit = readMemProbeOptions(commandLine, &early);
            if (!misfit)
                misfit = faultsFromOptions(early.virtualFaults, &faults);
            if (misfit) {
                formkit::putOut(usageOutcome(*misfit));
                return formkit::kUsageExitCode;
            }
            if (memtest)
                return runMemtestCommand(early, argc, argv);
        } else if (memtest) {
            formkit::putOut(outcome);
            return outcome.exitCode;
        }
    }
    QApplication app(argc, argv);
    if (const auto outcome = commandLine.read(QApplication::arguments()); !outcome.run) {
        formkit::putOut(outcome);
        return outcome.exitCode;
    }
    MemProbeOptions options;
    if (const auto misfit = readMemProbeOptions(commandLine, &options)) {
        formkit::putOut(usageOutcome(*misfit));
        return formkit::kUsageExitCode;
    }
    if (const auto misfit = faultsFromOptions(options.virtualFaults, &faults)) {
        formkit::putOut(usageOutcome(*misfit));
        return formkit::kUsageExitCode;
    }
    formkit::identifyProgram(QStringLiteral("MemProbe"), QStringLiteral("org.velmora.MemProbe"));

    VirtualSdramBench virtualSdram;
    virtualSdram.model().setFaults(faults);
    formkit::MessageBoxPresenter messages;
    std::optional<int> ended;
    Panel1Deps deps = panelOnVirtualSdram(virtualSdram, messages, [&ended](int code) {
        ended = code;
        QCoreApplication::exit(code);
    });
    // The view beside the window: what a real device has, else the virtual SDRAM's bench.
    PciChoice pci;
    if (!options.pciDevice.isEmpty()) {
        pci = choosePciDevice(options.pciDevice);
        deps.createSdram = std::move(pci.createSdram);
    }

    panel1 window(std::move(deps));
    formkit::SignalEnding signalEnding(&window);
    window.load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (ended)
        return *ended;
    window.show();
    if (!options.pciDevice.isEmpty())
        formkit::showBeside(pci.view.get(), &window);
    else
        virtualSdram.showBeside(&window);
    return signalEnding.exitStatus(QApplication::exec());
}
