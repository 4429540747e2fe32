/*
 * Runs the memory test without a window and prints the catalogue of its tests. runMemtestCommand
 * first settles whether the card is there and whether its user can be asked, then creates a
 * QCoreApplication, installs the signal handlers and fills a RunIo with the callbacks through
 * which the test engine prints, asks, looks for a signal and delivers queued messages. The
 * handlers do no more than set g_signal, which the stop callback and the terminal question both
 * poll. One generic lambda then runs the engine on the PCI component or on the virtual one.
 */
#include "apps/memprobe/memtest_command.h"

#include "apps/memprobe/pci_choice.h"
#include "components/pci_sdram/pci_sdram.h"
#include "components/sysfs_pci/device_problem.h"
#include "components/virtual_sdram/model/virtual_sdram.h"
#include "kits/programkit_core/command_line.h"
#include "kits/programkit_core/ending_signals.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Zero means that no signal has come; a later signal overwrites the number of an earlier one.
// volatile sig_atomic_t is a type that a signal handler may write.
volatile std::sig_atomic_t g_signal = 0;

// Nothing but the assignment belongs here: a handler may interrupt any code, so allocation,
// streams and Qt calls are out of bounds. The C linkage matches the C interface it is passed to.
extern "C" void onEndingSignal(int signal)
{
    g_signal = signal;
}

// SIGINT, SIGTERM and SIGHUP ask the run to end between two blocks, so the component is
// closed on the way out; the handlers before are put back at the end.
class EndingSignals
{
public:
    EndingSignals()
    {
        // sa_flags stays zero, so without SA_RESTART an interrupted system call fails with EINTR
        // instead of resuming.
        struct sigaction ours = {};
        ours.sa_handler = onEndingSignal;
        sigemptyset(&ours.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &ours, &m_previous[i]);
    }
    ~EndingSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
    }
    // A copy would put the previous handlers back while the original still relies on its own.
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    static constexpr auto kSignals = formkit::kEndingSignals;
    struct sigaction m_previous[std::size(kSignals)] = {};
};

// The question on the terminal, answered on standard input: only y or yes goes ahead. The
// wait wakes now and then, so a signal that came just before it is not missed.
bool askOnTerminal(const std::string& question)
{
    // The question goes to standard error, which keeps it out of the results on standard output.
    std::cerr << question << " [y/N] " << std::flush;
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (g_signal != 0)
            return false;
        // A signal that lands between the check above and poll() is seen after 100 ms at most. A
        // timeout (0) and EINTR both go round to that check again; any other error leaves the loop
        // and lets getline decide.
        const int ready = poll(&input, 1, 100);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
    }
    // A signal may arrive together with the input; it then wins over a typed yes.
    if (g_signal != 0)
        return false;
    std::string answer;
    // End of input counts as no.
    if (!std::getline(std::cin, answer))
        return false;
    // Only trailing blanks and carriage returns go: "yes \r" becomes "yes", while " y" keeps its
    // leading space and is a no.
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' '))
        answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

} // namespace

std::string memoryTestList(bool json)
{
    std::string out;
    for (memtest::Test test : memtest::allTests()) {
        const std::string name(memtest::testName(test));
        // The title starts as the one for Patterns, so that case just breaks. A new test needs a
        // case of its own here, or it is listed under this title.
        std::string title = "Patterns: solid, alternating and random words";
        switch (test) {
        case memtest::Test::DataBus:
            title = "Data bus: walking ones and zeros through one word";
            break;
        case memtest::Test::AddressBus:
            title = "Address bus: a word at each power-of-two offset";
            break;
        case memtest::Test::ByteLanes:
            title = "Byte lanes: 8- and 16-bit writes to every lane, read back as words";
            break;
        case memtest::Test::Device:
            title = "Device: every word with its address and its inverse";
            break;
        case memtest::Test::Inversions:
            title = "Inversions: moving inversions and modulo 20, for coupled cells";
            break;
        case memtest::Test::Patterns:
            break;
        case memtest::Test::Retention:
            title = "Retention: ones, then zeros, held and read back";
            break;
        }
        std::vector<std::string> takes{"--memtest", "--passes", "--duration", "--pci", "--yes"};
        // The seed feeds the random pattern and the hold time the retention test, so each option
        // is listed with the one test it changes.
        if (test == memtest::Test::Patterns)
            takes.push_back("--seed");
        if (test == memtest::Test::Retention)
            takes.push_back("--hold");
        if (!json) {
            // For the patterns test the line reads "patterns: Patterns: solid, alternating and
            // random words; takes --memtest --passes --duration --pci --yes --seed; lines
            // patterns".
            out += name + ": " + title + "; takes";
            for (const std::string& option : takes)
                out += " " + option;
            out += "; lines " + name + "\n";
            continue;
        }
        // The names and titles are ours, plain ASCII with no quote to escape.
        out += R"({"name":")" + name + R"(","title":")" + title +
               R"(","needs_operator":false,"needs_loopback":false,"options":[)";
        for (std::size_t i = 0; i < takes.size(); ++i)
            out += std::string(i ? "," : "") + "\"" + takes[i] + "\"";
        out += R"(],"lines":[")" + name + "\"]}\n";
    }
    return out;
}

int runMemtestCommand(const MemProbeOptions& options)
{
    // The caller must have checked that options.memtest holds a plan, as main does; it is
    // dereferenced unchecked.
    const memtest::RunPlan& plan = *options.memtest;
    const std::string program = memProbeIdentity().name.toStdString();
    const bool onCard = !options.pciDevice.isEmpty();
    // Both stay in scope for the whole run because the callbacks below capture them by reference.
    pci::DeviceRef device;
    std::optional<pci::DeviceInfo> info;
    if (onCard) {
        device = pci::resolveDevice(options.pciDevice.toStdString());
        info = pci::describeDevice(device);
        // A device that is not there is said first: there is nothing to ask about.
        if (const pci::DeviceProblem problem =
                pci::checkDevice(device, info, {0, 1}, memProbeTeller())) {
            std::cerr << program << ": " << problem.message << "\n";
            return memtest::kExitNotOpened;
        }
    }
    // A real card's memory is overwritten only when the user says so.
    if (onCard && !options.yes && !isatty(STDIN_FILENO)) {
        // The test is whether standard input is a terminal, not what it contains, so a "y" piped
        // in is not taken as consent.
        std::cerr << program
                  << ": --memtest overwrites the memory of the PCI device; with no "
                     "terminal to ask on, give --yes to go ahead.\n";
        return memtest::kExitUsage;
    }
    // For the component's queued messages; no display is needed.
    formkit::ApplicationArguments qtArguments(options.qtArguments);
    // Must exist before a PciSdram is made, since postToGuiThread posts to the application
    // instance. Qt keeps referring to argc and argv, so qtArguments has to outlive it.
    QCoreApplication app(qtArguments.argc(), qtArguments.argv());
    // Declared before the component, so it is destroyed after it and the handlers are still in
    // place while the component closes.
    const EndingSignals endingSignals;

    SdramModel model;
    model.setFaults(options.virtualFaults);
    auto report = [program](const std::string& msg, const std::string& source) {
        std::cerr << program << ": " << source << ": " << msg << "\n";
    };

    memtest::RunIo io;
    io.program = program;
    io.out = &formkit::standardOutputStream();
    io.err = &std::cerr;
    io.progressBar = isatty(STDERR_FILENO);
    io.stopSignal = [] { return static_cast<int>(g_signal); };
    // No event loop runs in this command, so messages queued by postToGuiThread are delivered only
    // when the engine calls this.
    io.pump = [] { QCoreApplication::processEvents(); };
    if (onCard && !options.yes)
        io.confirm = [&device](const std::string& what) {
            return askOnTerminal("Overwrite " + what + " of " + device.label + "?");
        };
    // The counters and the link are read anew at each call, not kept from the start of the run.
    if (onCard)
        io.evidence = [&device] {
            const pci::AerCounters aer = pci::readAerCounters(device);
            return memtest::DeviceEvidence{device.label,
                                           pci::formatLink(pci::readLink(device)),
                                           {aer.correctable, aer.nonFatal, aer.fatal}};
        };
    if (onCard)
        io.barExtent = [&info](int bar) -> std::optional<memtest::BarExtent> {
            // The cast turns a negative bar into a huge index, so it is refused here along with
            // one past the end.
            if (!info || static_cast<std::size_t>(bar) >= info->bars.size())
                return std::nullopt;
            // Without a known file size the extent falls back to the BAR's own size.
            const pci::Bar& b = info->bars[static_cast<std::size_t>(bar)];
            return memtest::BarExtent{b.size, b.fileSize.value_or(b.size),
                                      "resource" + std::to_string(bar)};
        };
    // Each component by its own class, so the tests' loops are made for it.
    auto runOn = [&](auto& sdram) {
        sdram.setMessageHandler(report);
        return formkit::finishStandardOutput(memProbeIdentity().name,
                                             memtest::runMemoryTest(sdram, plan, io));
    };
    if (onCard) {
        // The terminal's answer covers every write of the run.
        PciSdram sdram(
            device, [](const std::string&) { return true; }, postToGuiThread, memProbeTeller());
        return runOn(sdram);
    }
    VirtualSdram sdram(model);
    return runOn(sdram);
}
