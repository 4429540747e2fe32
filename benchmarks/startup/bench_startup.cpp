// Start-up of the two programs beside a bare Qt Widgets window, in one run: from just before
// the process is spawned to the first expose of its first window (<name>_ms, <name>_x: the
// ratio of the medians to the bare window's), and to that window painted (<name>_painted_*),
// as the preloaded probe reports them; the _cpu_ figures compare the processor time taken
// until then, which the machine's other load moves less than the wall time. _x_p10 and
// _x_p90 give the spread of the ratio round by round. The three take turns in a
// rotating order, so a load that comes and goes on the machine falls on all of them alike.
// Each iteration is one round of three starts; its time is the three painted times.
// Beside it, a scripted --run led from spawning to exit against the program's launch to its
// shown window.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Program
{
    const char* name;
    const char* path;
};

constexpr std::array<Program, 3> kPrograms{{
    {"bare", VELMORA_BARE_WINDOW},
    {"VelmoraTestApp", VELMORA_TEST_APP},
    {"MemProbe", VELMORA_MEMPROBE},
}};
// The descriptor on which the probe writes; high, so it never meets one the program opens.
constexpr int kProbeFd = 100;
constexpr int kTimeoutMs = 20000;

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string failure(const std::string& what, const char* program)
{
    return what + " (" + program + "): " + std::strerror(errno);
}

// The environment of the harness, with the probe preloaded and told where to write.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> env;
    std::string preload = std::string("LD_PRELOAD=") + VELMORA_SHOWN_PROBE;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0)
            preload += ":" + entry.substr(std::strlen("LD_PRELOAD="));
        else if (entry.rfind("VELMORA_STARTUP_FD=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back(preload);
    env.push_back("VELMORA_STARTUP_FD=" + std::to_string(kProbeFd));
    return env;
}

// The moments of one start, in milliseconds from spawning the program.
struct Start
{
    // The first expose of its first window.
    double exposedMs = 0;
    // The processor time it had taken by then, all its threads: less moved by the machine's
    // other load than the wall time is.
    double exposedCpuMs = 0;
    // That window painted.
    double paintedMs = 0;
    double paintedCpuMs = 0;
};

Start startOnce(const Program& program, const std::vector<std::string>& env)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(failure("pipe", program.name));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kProbeFd);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.path), nullptr};

    pid_t pid = 0;
    const std::int64_t started = monotonicNs();
    const int spawned = posix_spawn(&pid, program.path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        errno = spawned;
        throw std::runtime_error(failure("spawn", program.path));
    }

    std::int64_t times[4] = {};
    pollfd readable{fds[0], POLLIN, 0};
    const bool ready = poll(&readable, 1, kTimeoutMs) == 1;
    const bool reported = ready && read(fds[0], times, sizeof times) == sizeof times;
    close(fds[0]);
    if (!reported)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!reported)
        throw std::runtime_error(
            std::string(program.name) +
            (ready ? " ended before it showed a window" : " showed no window in time"));
    return {double(times[0] - started) / 1e6, double(times[1]) / 1e6,
            double(times[2] - started) / 1e6, double(times[3]) / 1e6};
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto below = std::size_t(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

using Samples = std::array<std::vector<double>, kPrograms.size()>;

// The median of each program's starts against the bare window's; with spread, also the
// ratio's 10th and 90th percentile round by round.
void report(benchmark::State& state, const std::string& measure, const Samples& ms, bool spread)
{
    const double bare = quantile(ms[0], 0.5);
    state.counters["bare" + measure + "_ms"] = bare;
    for (std::size_t i = 1; i < kPrograms.size(); ++i) {
        const std::string name = kPrograms[i].name + measure;
        state.counters[name + "_x"] = quantile(ms[i], 0.5) / bare;
        if (!spread)
            continue;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < ms[i].size(); ++r)
            ratios.push_back(ms[i][r] / ms[0][r]);
        state.counters[name + "_ms"] = quantile(ms[i], 0.5);
        state.counters[name + "_x_p10"] = quantile(ratios, 0.1);
        state.counters[name + "_x_p90"] = quantile(ratios, 0.9);
    }
}

void BM_StartUpSideBySide(benchmark::State& state)
{
    const std::vector<std::string> env = childEnvironment();
    Samples exposed, exposedCpu, painted, paintedCpu;
    std::size_t round = 0;
    for (auto _ : state) {
        std::array<Start, kPrograms.size()> starts;
        try {
            for (std::size_t k = 0; k < kPrograms.size(); ++k) {
                const std::size_t i = (round + k) % kPrograms.size();
                starts[i] = startOnce(kPrograms[i], env);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        double total = 0;
        for (std::size_t i = 0; i < kPrograms.size(); ++i) {
            exposed[i].push_back(starts[i].exposedMs);
            exposedCpu[i].push_back(starts[i].exposedCpuMs);
            painted[i].push_back(starts[i].paintedMs);
            paintedCpu[i].push_back(starts[i].paintedCpuMs);
            total += starts[i].paintedMs;
        }
        state.SetIterationTime(total / 1000.0);
        ++round;
    }
    if (round == 0)
        return;
    report(state, "", exposed, true);
    report(state, "_cpu", exposedCpu, false);
    report(state, "_painted", painted, true);
    report(state, "_painted_cpu", paintedCpu, false);
}

// A scripted run from spawning to its exit, in milliseconds: the program with args, with no
// probe, its output thrown away. It must end with status 0.
double runToExitMs(const char* path, std::vector<const char*> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(path)};
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const std::int64_t started = monotonicNs();
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        errno = spawned;
        throw std::runtime_error(failure("spawn", path));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = double(monotonicNs() - started) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("VelmoraTestApp --run led did not pass");
    return ms;
}

// VelmoraTestApp --run led on the virtual board, from spawning to its exit, against the same
// program's launch to its window shown and painted (scripted_led_x: the ratio of the medians;
// _p10 and _p90 its spread round by round; _exposed against the first expose). The two take
// turns, as above.
void BM_ScriptedLedAgainstShownWindow(benchmark::State& state)
{
    const std::vector<std::string> env = childEnvironment();
    const Program& program = kPrograms[1];
    std::vector<double> shown, painted, scripted;
    std::size_t round = 0;
    for (auto _ : state) {
        Start window;
        double run = 0;
        try {
            if (round % 2 == 0) {
                window = startOnce(program, env);
                run = runToExitMs(program.path, {"--run", "led"});
            } else {
                run = runToExitMs(program.path, {"--run", "led"});
                window = startOnce(program, env);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        shown.push_back(window.exposedMs);
        painted.push_back(window.paintedMs);
        scripted.push_back(run);
        state.SetIterationTime(run / 1000.0);
        ++round;
    }
    if (round == 0)
        return;
    std::vector<double> ratios;
    for (std::size_t r = 0; r < round; ++r)
        ratios.push_back(scripted[r] / painted[r]);
    state.counters["shown_ms"] = quantile(shown, 0.5);
    state.counters["painted_ms"] = quantile(painted, 0.5);
    state.counters["scripted_led_ms"] = quantile(scripted, 0.5);
    // Against the window shown and painted, as a person first sees it, and against its first
    // expose.
    state.counters["scripted_led_x"] = quantile(scripted, 0.5) / quantile(painted, 0.5);
    state.counters["scripted_led_x_exposed"] = quantile(scripted, 0.5) / quantile(shown, 0.5);
    state.counters["scripted_led_x_p10"] = quantile(ratios, 0.1);
    state.counters["scripted_led_x_p90"] = quantile(ratios, 0.9);
    // The goal: 1.3 x the launch to the shown window, its first expose.
    state.SetLabel(quantile(scripted, 0.5) <= 1.3 * quantile(shown, 0.5)
                       ? "within 1.3x of the launch to the shown window"
                       : "SLOWER than 1.3x the launch to the shown window");
}

} // namespace

BENCHMARK(BM_StartUpSideBySide)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptedLedAgainstShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond);
