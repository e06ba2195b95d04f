// Runs a fuzz target without libFuzzer, as the normal build's test of it:
// first a few fixed byte patterns, then every file of the folders (or
// files) named on the command line, then, when -runs or -max_total_time
// asks for it, a short run of mutated inputs made from those (see
// VorskFuzzMutator.h). The options keep libFuzzer's spelling, so one command
// line serves both builds:
//
//   -runs=N            at most N mutated inputs (default 0)
//   -max_total_time=S  mutated inputs for at most S seconds (default 0)
//   -seed=N            the mutations' seed (default: random, printed)
//   -max_len=N         longest mutated input (default: 4096 or the longest seed)
//   -timeout=S         an input that runs longer fails (default 20)
//   -rss_limit_mb=N    a process that grows past it fails (default 2048)
//   -artifact_prefix=P where a failing mutated input is written (default "./")
//
// A failure (a fault, an abort, an escaped exception, a timeout, memory past
// the limit) names the seed file it came from, or writes the mutated input
// to <prefix>crash-<seed>-<run> (timeout-, oom-), which the program
// replays when named on its command line. Without the sanitizers of the
// libFuzzer build (scripts/fuzz.sh), a bad read is found only when it
// faults.

#include "VorskFuzzMutator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Options {
    std::uint64_t runs = 0;
    std::uint64_t seconds = 0;
    std::uint64_t seed = 0;
    std::uint64_t maxLength = 0;
    unsigned timeout = 20;
    std::uint64_t rssLimitMb = 2048;
    std::string artifactPrefix = "./";
    std::vector<std::string> paths;
};

// What the signal handlers report: the input being run and where it came
// from (a seed file's name, or none for a mutated input).
struct Running {
    const std::string* input = nullptr;
    const char* source = nullptr;
    std::uint64_t run = 0;
    std::uint64_t seed = 0;
};
Running g_Running;
std::string g_ArtifactPrefix;

// Async-signal-safe output: what follows runs inside a signal handler.
void Put(int descriptor, const char* text)
{
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t wrote = ::write(descriptor, text, length);
        if (wrote <= 0)
            return;
        text += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

// Appends `text` to the buffer of `capacity` bytes, kept NUL-terminated.
void Append(char* buffer, std::size_t capacity, const char* text)
{
    std::size_t used = std::strlen(buffer);
    while (*text != '\0' && used + 1 < capacity)
        buffer[used++] = *text++;
    buffer[used] = '\0';
}

void AppendNumber(char* buffer, std::size_t capacity, std::uint64_t value)
{
    char digits[24];
    std::size_t at = sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Append(buffer, capacity, digits + at);
}

// Reports the input being run; a mutated one is written to an artifact
// named <prefix><kind>-<seed>-<run>.
void ReportRunning(const char* kind)
{
    char line[4352] = "";
    Append(line, sizeof line, "fuzz driver: ");
    Append(line, sizeof line, kind);
    if (g_Running.source != nullptr) {
        Append(line, sizeof line, " on ");
        Append(line, sizeof line, g_Running.source);
    } else if (g_Running.input != nullptr) {
        char path[4096] = "";
        Append(path, sizeof path, g_ArtifactPrefix.c_str());
        Append(path, sizeof path, kind);
        Append(path, sizeof path, "-");
        AppendNumber(path, sizeof path, g_Running.seed);
        Append(path, sizeof path, "-");
        AppendNumber(path, sizeof path, g_Running.run);
        const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
            const char* data = g_Running.input->data();
            std::size_t left = g_Running.input->size();
            while (left > 0) {
                const ssize_t wrote = ::write(file, data, left);
                if (wrote <= 0)
                    break;
                data += wrote;
                left -= static_cast<std::size_t>(wrote);
            }
            ::close(file);
        }
        Append(line, sizeof line, " on mutated input ");
        AppendNumber(line, sizeof line, g_Running.run);
        Append(line, sizeof line, " (seed ");
        AppendNumber(line, sizeof line, g_Running.seed);
        Append(line, sizeof line, "), written to ");
        Append(line, sizeof line, path);
    }
    Append(line, sizeof line, "\n");
    Put(STDERR_FILENO, line);
}

// Faults, aborts (escaped exceptions end in one) and timeouts: report, then
// end the process by the same signal (the handler is reset on entry).
void OnSignal(int signal)
{
    ReportRunning(signal == SIGALRM ? "timeout" : "crash");
    std::raise(signal);
}

void InstallHandlers()
{
    // Its own stack, so that a stack overflow is reported too.
    static std::vector<char> stack(1 << 16);
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action{};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM})
        ::sigaction(signal, &action, nullptr);
}

bool ParseNumber(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        return false;
    value = parsed;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument[0] != '-') {
            options.paths.push_back(argument);
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        std::uint64_t number = 0;
        const bool numeric = ParseNumber(value.c_str(), number);
        if (name == "artifact_prefix") {
            options.artifactPrefix = value;
            continue;
        }
        std::uint64_t* target = name == "runs"             ? &options.runs
                                : name == "max_total_time" ? &options.seconds
                                : name == "seed"           ? &options.seed
                                : name == "max_len"        ? &options.maxLength
                                : name == "rss_limit_mb"   ? &options.rssLimitMb
                                                           : nullptr;
        if (name == "timeout") {
            if (!numeric)
                return false;
            options.timeout = static_cast<unsigned>(std::min<std::uint64_t>(number, 1u << 20));
        } else if (target != nullptr) {
            if (!numeric)
                return false;
            *target = number;
        } else {
            std::fprintf(stderr, "fuzz driver: option %s ignored (libFuzzer's only)\n", argv[i]);
        }
    }
    return true;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

// The seed inputs and their names, folders walked in name order so that
// a seed's mutations do not depend on the order the file system lists.
void ReadSeeds(const std::vector<std::string>& paths, std::vector<std::string>& inputs,
               std::vector<std::string>& names)
{
    for (const std::string& argument : paths) {
        const std::filesystem::path path(argument);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(path)) {
            files.push_back(path);
        }
        for (const auto& file : files) {
            inputs.push_back(ReadFile(file));
            names.push_back(file.string());
        }
    }
}

// Runs one input under the timeout; false when the process grew past the
// memory limit (reported).
bool RunOne(const std::string& input, const Options& options)
{
    ::alarm(options.timeout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    ::alarm(0);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    if (options.rssLimitMb != 0 && static_cast<std::uint64_t>(usage.ru_maxrss) > options.rssLimitMb * 1024) {
        ReportRunning("oom");
        std::fprintf(stderr, "fuzz driver: %ld MB resident, past the %llu MB limit\n", usage.ru_maxrss / 1024,
                     static_cast<unsigned long long>(options.rssLimitMb));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "fuzz driver: a numeric option has no number\n");
        return 2;
    }
    g_ArtifactPrefix = options.artifactPrefix;
    InstallHandlers();

    std::vector<std::string> inputs = {
        std::string(), std::string(1, '\0'), std::string(64, '\xFF'), std::string(64, '\0'), "0123456789abcdef",
    };
    std::vector<std::string> names = {"pattern (empty)", "pattern (one NUL)", "pattern (64 x FF)", "pattern (64 x 00)",
                                      "pattern (hexadecimal digits)"};
    const std::size_t patterns = inputs.size();
    ReadSeeds(options.paths, inputs, names);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        g_Running = {&inputs[i], names[i].c_str(), 0, 0};
        if (!RunOne(inputs[i], options))
            return 1;
    }
    std::printf("%zu inputs ran\n", inputs.size());
    if (options.runs == 0 && options.seconds == 0)
        return 0;

    // The mutations start from the seed files, or from the patterns when
    // there are none.
    if (inputs.size() > patterns)
        inputs.erase(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(patterns));
    std::size_t longest = 0;
    for (const std::string& input : inputs)
        longest = std::max(longest, input.size());
    const std::size_t maxLength =
        options.maxLength != 0 ? static_cast<std::size_t>(options.maxLength) : std::max<std::size_t>(4096, longest);
    const std::uint64_t seed = options.seed != 0 ? options.seed : (std::random_device()() | 1);
    std::printf("mutating %zu inputs, seed %llu, at most %zu bytes\n", inputs.size(),
                static_cast<unsigned long long>(seed), maxLength);
    std::fflush(stdout);

    Vorsk::Testing::FuzzMutator mutator(seed, maxLength);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(options.seconds);
    std::uint64_t run = 0;
    while ((options.runs == 0 || run < options.runs) &&
           (options.seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
        const std::string input = mutator.Next(inputs);
        ++run;
        g_Running = {&input, nullptr, run, seed};
        if (!RunOne(input, options))
            return 1;
    }
    g_Running = {};
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu mutated inputs ran in %.1f s\n", static_cast<unsigned long long>(run), elapsed);
    return 0;
}
