/*
 * Writes a crash report with the state of the process and its threads' stacks, creates the file
 * for it, and has gdb write a core file. PrepareCrashReports fills the shared g_Crash and installs
 * the handler of the stack signal; WriteCrashReport runs it too, in case nobody has. The writer
 * then takes ownership of g_Crash, signals the other threads one by one, and collects their
 * addresses in slots before turning them into text. RequestStack and AnswerStackRequest are the
 * two ends of that exchange, held together by a slot's state and generation. The code keeps its
 * own data in static and stack buffers.
 */
#include <Platform/CrashReport.h>

#include <Platform/FaultSignals.h>
#include <Platform/ThreadIdentity.h>

#include <backtrace.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

// Handed on to gdb as its environment.
extern char** environ;

namespace Platform {

namespace CrashReportDetail {

// Slot 0 belongs to the reporting thread, so at most 511 others can be asked.
constexpr std::size_t MAX_THREADS = 512;
constexpr std::size_t MAX_FRAMES = 128;
constexpr std::size_t NAME_SIZE = 256;
// Counted in pauses of one millisecond, and spent in full on each thread that does not answer.
constexpr int ANSWER_MILLISECONDS = 200;
constexpr int OWNER_WAIT_MILLISECONDS = 10000;

// The reporter sets REQUESTED, the asked thread answers with DONE, and the reporter returns the
// slot to FREE after reading it or giving up.
enum SlotState : int { SLOT_FREE = 0, SLOT_REQUESTED = 1, SLOT_DONE = 2 };

// Where a thread leaves its stack when asked.
struct ThreadSlot {
    // Stored with release and read with acquire, so it also publishes the plain fields below from
    // one thread to the other.
    std::atomic<int> state{SLOT_FREE};
    // Tells the current request from an earlier one whose signal arrives late.
    std::atomic<unsigned> generation{0};
    pid_t thread = 0;
    std::size_t count = 0;
    std::uintptr_t frames[MAX_FRAMES] = {};
    char name[NAME_SIZE] = {};
};

// Everything a report needs, ready before it is needed.
struct Prepared {
    std::atomic<bool> ready{false};
    std::atomic<bool> symbolsLoaded{false};
    backtrace_state* symbols = nullptr;
    int stackSignal = 0;
    long utcOffset = 0;           // seconds east of UTC, as of preparation
    long long processStart = -1;  // seconds since 1970; -1 unknown
    char program[PATH_MAX] = {};
    // 0 when no report is being written. The holder alone uses the slots, the thread list and the
    // copy of the maps.
    std::atomic<pid_t> owner{0};  // the thread writing a report
    std::atomic<unsigned> generation{0};
    ThreadSlot slots[MAX_THREADS];
    pid_t threads[MAX_THREADS] = {};
    // Longer contents are cut off, and addresses in the missing part are then shown with the
    // module "?".
    char maps[1 << 19] = {};  // /proc/self/maps, read once per report
    std::size_t mapsLength = 0;
};

// Zero data, as loaded: no page of its megabyte is touched before something
// is written there (a constructor run at start-up would touch them all).
constinit Prepared g_Crash;

// The kernel's thread id, as listed in /proc/self/task, and not a pthread_t.
pid_t CurrentThread() noexcept
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void Pause(int milliseconds) noexcept
{
    // 1500 becomes 1 second and 500,000,000 nanoseconds.
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    // nanosleep stores the time left back into `wait`, so a signal does not make the pause start
    // over.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Reads a small file whole into `buffer` (null-terminated); its length.
std::size_t ReadSmallFile(const char* path, char* buffer, std::size_t size) noexcept
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t length = 0;
    // One byte is kept for the null, so `size` must be at least 1. Reading repeats because /proc
    // may deliver a file in pieces; what exceeds the buffer is dropped.
    while (length + 1 < size) {
        const ssize_t got = ::read(fd, buffer + length, size - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    buffer[length] = '\0';
    return length;
}

// The number after `label` in `text`, or -1.
long long NumberAfter(const char* text, const char* label) noexcept
{
    // An empty label matches at the start, which makes this read the first number of a text.
    // "MemAvailable:   2048 kB" gives 2048; a minus sign counts as no number.
    const char* at = std::strstr(text, label);
    if (at == nullptr)
        return -1;
    at += std::strlen(label);
    while (*at == ' ' || *at == '\t')
        ++at;
    long long value = 0;
    bool digits = false;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + (*at - '0');
        digits = true;
    }
    return digits ? value : -1;
}

// ---- Output -------------------------------------------------------------

class ReportOutput {
public:
    // The descriptor stays the caller's: the destructor writes out what is buffered but closes
    // nothing.
    explicit ReportOutput(int fd) noexcept : m_Fd(fd) {}
    ~ReportOutput() { Flush(); }

    ReportOutput& operator<<(const char* text) noexcept
    {
        Put(text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
        return *this;
    }
    ReportOutput& operator<<(char c) noexcept
    {
        Put(&c, 1);
        return *this;
    }
    void Put(const char* data, std::size_t length) noexcept
    {
        // The buffer is flushed when the next byte finds no room, so texts longer than the buffer
        // pass through in parts.
        while (length > 0) {
            if (m_Length == sizeof m_Buffer)
                Flush();
            const std::size_t part = length < sizeof m_Buffer - m_Length ? length : sizeof m_Buffer - m_Length;
            std::memcpy(m_Buffer + m_Length, data, part);
            m_Length += part;
            data += part;
            length -= part;
        }
    }
    void Decimal(unsigned long long value) noexcept
    {
        // Digits are filled in from the right, and the do loop makes 0 print as "0". The largest
        // 64-bit value needs 20 places.
        char digits[24];
        std::size_t at = sizeof digits;
        do {
            digits[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        Put(digits + at, sizeof digits - at);
    }
    // Upper-case hexadecimal, as many digits as needed.
    void Hex(unsigned long long value) noexcept
    {
        static const char DIGITS[] = "0123456789ABCDEF";
        char digits[20];
        std::size_t at = sizeof digits;
        do {
            digits[--at] = DIGITS[value & 0xF];
            value >>= 4;
        } while (value != 0);
        Put(digits + at, sizeof digits - at);
    }
    void TwoDigits(unsigned value) noexcept
    {
        // Keeps the last two digits: 7 gives "07" and 123 gives "23".
        const char digits[2] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
        Put(digits, 2);
    }
    void Flush() noexcept
    {
        // write may take just a part, so the rest is offered again. On an error the buffered text
        // is dropped and the report carries on; a negative descriptor discards everything.
        std::size_t done = 0;
        while (m_Fd >= 0 && done < m_Length) {
            const ssize_t written = ::write(m_Fd, m_Buffer + done, m_Length - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        m_Length = 0;
    }

private:
    int m_Fd;
    char m_Buffer[8192];
    std::size_t m_Length = 0;
};

// ---- Time ---------------------------------------------------------------

struct CivilTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

// Calendar fields of a count of seconds since 1970 (proleptic Gregorian).
CivilTime CivilFromSeconds(long long seconds) noexcept
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so -1 gives day 0 and rest -1. The correction makes that
    // 23:59:59 of day -1.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Moves day 0 to 1 March of year 0. With years starting in March, a leap day is the last day
    // of its year and shifts no month.
    days += 719468;
    // An era is 400 years or 146097 days. Subtracting 146096 first makes the division round down
    // for negative days.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap day of each four years, puts back those that the centuries lack and takes
    // out the one of the 400th year, which leaves years of 365 days.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counted from March, five months always span 153 days. For 1970-01-01 the day of the era is
    // 135080, the year 369 and the day of the year 306, so this gives index 10, which is January,
    // and day 1.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime time;
    time.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    time.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February still belong to the March-based year before, hence the 1: 369 + 4 * 400
    // + 1 = 1970.
    time.year = static_cast<long long>(yearOfEra) + era * 400 + (time.month <= 2 ? 1 : 0);
    time.hour = static_cast<unsigned>(rest / 3600);
    time.minute = static_cast<unsigned>(rest / 60 % 60);
    time.second = static_cast<unsigned>(rest % 60);
    return time;
}

// "%Y/%m/%d %H:%M:%S"
void WriteDateTime(ReportOutput& out, long long seconds) noexcept
{
    const CivilTime time = CivilFromSeconds(seconds);
    out.Decimal(static_cast<unsigned long long>(time.year));
    out << '/';
    out.TwoDigits(time.month);
    out << '/';
    out.TwoDigits(time.day);
    out << ' ';
    out.TwoDigits(time.hour);
    out << ':';
    out.TwoDigits(time.minute);
    out << ':';
    out.TwoDigits(time.second);
}

// "%H:%M:%S" of a duration taken as a time of day.
void WriteClock(ReportOutput& out, long long seconds) noexcept
{
    // Whole days drop out: 90000 seconds shows as 01:00:00.
    const CivilTime time = CivilFromSeconds(seconds);
    out.TwoDigits(time.hour);
    out << ':';
    out.TwoDigits(time.minute);
    out << ':';
    out.TwoDigits(time.second);
}

long long Now() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// ---- Stacks -------------------------------------------------------------

void IgnoreSymbolError(void*, const char*, int) {}

int StoreFrame(void* data, std::uintptr_t pc)
{
    auto* slot = static_cast<ThreadSlot*>(data);
    // A nonzero result ends the walk, so frames beyond the limit, the outermost ones, are left
    // out.
    if (slot->count >= MAX_FRAMES)
        return 1;
    slot->frames[slot->count++] = pc;
    return 0;
}

// The handler of the stack signal, on the thread asked: its stack and its
// name into the slot the signal names.
void AnswerStackRequest(int, siginfo_t* info, void*)
{
    // The signal can interrupt a thread between a failed call and its look at errno, so errno is
    // put back at the end.
    const int savedErrno = errno;
    // The high 16 bits carry the generation and the low 16 the slot: generation 3 for slot 5
    // arrives as 196613.
    const auto value = static_cast<unsigned>(info->si_value.sival_int);
    const unsigned index = value & 0xFFFF;
    // Accepts just signals queued by this process itself; others with the same number are ignored.
    if (info->si_code == SI_QUEUE && info->si_pid == ::getpid() && index < MAX_THREADS) {
        ThreadSlot& slot = g_Crash.slots[index];
        // All three must match, so a signal from an earlier request leaves the slot alone. The
        // state is read last, with acquire, and pairs with the release in RequestStack.
        if (slot.generation.load() == (value >> 16) && slot.thread == CurrentThread() &&
            slot.state.load(std::memory_order_acquire) == SLOT_REQUESTED) {
            slot.count = 0;
            // Leaves out this handler and the signal's trampoline.
            backtrace_simple(g_Crash.symbols, 2, StoreFrame, IgnoreSymbolError, &slot);
            CurrentThreadName(slot.name, sizeof slot.name);
            // Must come after the frames and the name, since the reporter reads them as soon as it
            // sees this value.
            slot.state.store(SLOT_DONE, std::memory_order_release);
        }
    }
    errno = savedErrno;
}

// The threads of the process, in the order of /proc/self/task.
std::size_t ListThreads(pid_t* threads, std::size_t capacity) noexcept
{
    const int directory = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return 0;
    std::size_t count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        // The raw call fills a buffer on the stack, where opendir would allocate memory, which may
        // be impossible after a crash.
        const long got = ::syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Entries differ in length, so each one tells where the next begins.
            at += entry->d_reclen;
            long long id = 0;
            // "." and ".." are not numbers and are passed over.
            bool number = entry->d_name[0] != '\0';
            for (const char* c = entry->d_name; *c != '\0'; ++c) {
                if (*c < '0' || *c > '9') {
                    number = false;
                    break;
                }
                id = id * 10 + (*c - '0');
            }
            // Threads beyond the capacity are left out, but reading goes on to the end of the
            // directory.
            if (number && count < capacity)
                threads[count++] = static_cast<pid_t>(id);
        }
    }
    ::close(directory);
    return count;
}

// Asks `thread` for its stack into `slot`; false when it did not answer.
bool RequestStack(pid_t thread, unsigned index) noexcept
{
    ThreadSlot& slot = g_Crash.slots[index];
    // Fifteen bits keep the generation, shifted up by 16, within a positive int. The numbers
    // repeat after 32768 requests.
    const unsigned generation = (g_Crash.generation.fetch_add(1) + 1) & 0x7FFF;
    slot.generation.store(generation);
    slot.thread = thread;
    slot.count = 0;
    slot.name[0] = '\0';
    // The release store comes last, so a handler that sees the request also sees the fields set
    // above.
    slot.state.store(SLOT_REQUESTED, std::memory_order_release);
    siginfo_t info{};
    info.si_signo = g_Crash.stackSignal;
    // The handler tests this code and the sender's pid, so both must be filled in as it expects
    // them.
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    info.si_value.sival_int = static_cast<int>(generation << 16 | index);
    // This call reaches one particular thread and carries a value with it. It fails, for instance,
    // when the thread has ended since it was listed, and then there is no wait.
    if (::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), thread, g_Crash.stackSignal, &info) != 0) {
        slot.state.store(SLOT_FREE);
        return false;
    }
    // A thread that blocks the signal, or cannot run, uses up the whole wait.
    for (int waited = 0; waited < ANSWER_MILLISECONDS; ++waited) {
        if (slot.state.load(std::memory_order_acquire) == SLOT_DONE)
            return true;
        Pause(1);
    }
    // Too late now: a late answer finds the slot no longer asked.
    slot.state.store(SLOT_FREE);
    return false;
}

// ---- Symbols ------------------------------------------------------------

struct FrameInfo {
    const char* function = nullptr;
    std::uintptr_t start = 0;
    const char* file = nullptr;
    int line = 0;
    // Set by the first location. An address inside inlined functions is reported several times,
    // innermost first, and the later calls are ignored.
    bool located = false;
};

int TakeLocation(void* data, std::uintptr_t, const char* file, int line, const char* function)
{
    auto* info = static_cast<FrameInfo*>(data);
    if (!info->located) {
        info->located = true;
        info->file = file;
        info->line = line;
        // A name already taken from the symbol table is kept; the one from the debug information
        // fills in when there is none.
        if (info->function == nullptr)
            info->function = function;
    }
    return 0;
}

void TakeSymbol(void* data, std::uintptr_t, const char* name, std::uintptr_t start, std::uintptr_t)
{
    auto* info = static_cast<FrameInfo*>(data);
    // Without a name the start is left at 0 too, so the two stay a pair.
    if (name != nullptr) {
        info->function = name;
        info->start = start;
    }
}

// The file name of the mapping that holds `address`, from the copy of
// /proc/self/maps; "?" when none does.
void WriteModule(ReportOutput& out, std::uintptr_t address) noexcept
{
    // The copy is read in place, line by line. Each starts with a range such as "7f10-7f20" in
    // lower-case hexadecimal.
    const char* line = g_Crash.maps;
    const char* end = g_Crash.maps + g_Crash.mapsLength;
    while (line < end) {
        // The last line may have been cut off and lack its newline, so the end of the copy serves
        // as its end.
        const char* next = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        if (next == nullptr)
            next = end;
        std::uintptr_t low = 0;
        std::uintptr_t high = 0;
        const char* at = line;
        auto hexValue = [&](std::uintptr_t& value) {
            for (; at < next; ++at) {
                const char c = *at;
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0)
                    break;
                value = value << 4 | static_cast<std::uintptr_t>(digit);
            }
        };
        hexValue(low);
        if (at < next && *at == '-') {
            ++at;
            hexValue(high);
        }
        // The upper address is exclusive: in "7f10-7f20", 7f1f belongs to the mapping and 7f20
        // does not.
        if (address >= low && address < high) {
            // The path begins at the line's first slash. Mappings without a file, such as the
            // stack, have none and show "?".
            const char* path = static_cast<const char*>(std::memchr(line, '/', static_cast<std::size_t>(next - line)));
            if (path == nullptr) {
                out << '?';
                return;
            }
            const char* base = path;
            // Moves past the last slash: "/usr/lib/libc.so.6" leaves "libc.so.6".
            for (const char* c = path; c < next; ++c)
                if (*c == '/')
                    base = c + 1;
            out.Put(base, static_cast<std::size_t>(next - base));
            return;
        }
        line = next + 1;
    }
    out << '?';
}

void WriteFrames(ReportOutput& out, const std::uintptr_t* frames, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uintptr_t pc = frames[i];
        FrameInfo info;
        // The symbol table comes first because it also gives the function's start; the debug
        // information then adds file and line.
        backtrace_syminfo(g_Crash.symbols, pc, TakeSymbol, IgnoreSymbolError, &info);
        backtrace_pcinfo(g_Crash.symbols, pc, TakeLocation, IgnoreSymbolError, &info);
        if (info.function == nullptr)
            continue;  // a frame without a symbol says nothing
        out << '\t' << info.function << " [0x";
        out.Hex(info.start);
        out << " EIP:0x";
        out.Hex(pc);
        out << "] in '";
        WriteModule(out, pc);
        out << "'\n";
        if (info.file != nullptr) {
            out << "\t\t" << info.file << " [Line ";
            out.Decimal(static_cast<unsigned long long>(info.line < 0 ? 0 : info.line));
            out << "]\n";
        }
    }
}

void WriteThreadLine(ReportOutput& out, pid_t thread, const char* name, bool error) noexcept
{
    out << "Thread 0x";
    out.Hex(static_cast<unsigned long long>(thread));
    out << ": " << name;
    if (error)
        out << " <--- ERROR OCCURED IN THIS THREAD";
    out << '\n';
}

std::uintptr_t ContextInstruction(const void* context) noexcept
{
#if defined(__x86_64__)
    return context != nullptr
               ? static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP])
               : 0;
#else
    (void)context;
    // No frame matches 0, so on other processors the failing thread's stack is shown whole.
    return 0;
#endif
}

// ---- The header ---------------------------------------------------------

void WriteStars(ReportOutput& out) noexcept
{
    for (int i = 0; i < 76; ++i)
        out << '*';
    out << '\n';
}

void WriteKilobytes(ReportOutput& out, const char* label, unsigned long long bytes) noexcept
{
    out << '\t' << label;
    // Rounds down: 2047 bytes show as 1k.
    out.Decimal(bytes >> 10);
    out << "k\n";
}

void WriteHeader(ReportOutput& out, const CrashReportInput& input) noexcept
{
    WriteStars(out);
    out << "Dump date: ";
    // Local time is made with the offset stored at preparation, so no time zone data is consulted
    // during a crash. The creation time below is in UTC, as its label says.
    WriteDateTime(out, Now() + g_Crash.utcOffset);
    out << "\n\nProcess: \n";
    if (g_Crash.program[0] != '\0')
        out << "\tName: " << g_Crash.program << '\n';
    else
        out << "\t*unknown*\n";
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        out << "\tTimes (GMT):\n\t\tCreation: ";
        if (g_Crash.processStart >= 0)
            WriteDateTime(out, g_Crash.processStart);
        else
            out << "*unknown*";
        // The process has not ended: its exit time is the zero time.
        out << "\n\t\tExit    : 00:00:00\n\t\tKernel  : ";
        WriteClock(out, usage.ru_stime.tv_sec);
        out << "\n\t\tUser    : ";
        WriteClock(out, usage.ru_utime.tv_sec);
        out << '\n';
    }
    // A current usage of zero leaves the whole section out.
    if (input.memoryCurrent != 0) {
        out << "\tMemory usage: \n\t\tCurrent: ";
        out.Decimal(input.memoryCurrent >> 10);
        out << "k\n\t\tPeak: ";
        out.Decimal(input.memoryPeak >> 10);
        out << "k\n";
    }
    out << "\nOS version: ";
    utsname system{};
    if (::uname(&system) == 0)
        out << system.sysname << ' ' << system.release << " Build: " << system.version << '\n'
            << "Machine: " << system.machine << '\n';
    else
        out << "*unknown*\n";
    cpu_set_t processors;
    CPU_ZERO(&processors);
    out << "\nNumber of processors: ";
    // Counts the processors the calling thread may run on, which can be fewer than the machine
    // has; 1 stands in when the call fails.
    out.Decimal(::sched_getaffinity(0, sizeof processors, &processors) == 0
                    ? static_cast<unsigned long long>(CPU_COUNT(&processors))
                    : 1);
    out << "\n\nMemory status: \n";
    struct sysinfo memory{};
    if (::sysinfo(&memory) == 0) {
        // sysinfo gives its amounts in multiples of this unit; a zero is taken as bytes.
        const unsigned long long unit = memory.mem_unit != 0 ? memory.mem_unit : 1;
        const unsigned long long total = memory.totalram * unit;
        char meminfo[4096];
        ReadSmallFile("/proc/meminfo", meminfo, sizeof meminfo);
        // This figure includes memory the kernel can reclaim. Where it is absent, free memory plus
        // buffers takes its place.
        const long long availableKb = NumberAfter(meminfo, "MemAvailable:");
        const unsigned long long available =
            availableKb >= 0 ? static_cast<unsigned long long>(availableKb) << 10 : (memory.freeram + memory.bufferram) * unit;
        out << "\tLoad: ";
        // Capping the available amount at the total keeps the unsigned subtraction from wrapping.
        // With 8000 in total and 2000 available the load is 75%.
        out.Decimal(total != 0 ? (total - (available < total ? available : total)) * 100 / total : 0);
        out << "%\n";
        WriteKilobytes(out, "TotalPhys: ", total);
        WriteKilobytes(out, "AvailPhys: ", available);
        // The page file figures are physical memory and swap added together.
        WriteKilobytes(out, "TotalPageFile: ", total + memory.totalswap * unit);
        WriteKilobytes(out, "AvailPageFile: ", available + memory.freeswap * unit);
        // The user half of the 48-bit address space.
        const unsigned long long totalVirtual = 1ULL << 47;
        char statm[256];
        ReadSmallFile("/proc/self/statm", statm, sizeof statm);
        // The first number in statm is the size of the address space in pages.
        const long long pages = NumberAfter(statm, "");
        const unsigned long long used =
            pages > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(::getpagesize()) : 0;
        WriteKilobytes(out, "TotalVirtual: ", totalVirtual);
        WriteKilobytes(out, "AvailVirtual: ", used < totalVirtual ? totalVirtual - used : 0);
        WriteKilobytes(out, "AvailExtendedVirtual: ", 0);
    } else {
        out << "\t*unknown*\n";
    }
    out << "\nAvailable disk space on '/' ";
    struct statfs disk{};
    out.Decimal(::statfs(g_Crash.program[0] != '\0' ? g_Crash.program : "/", &disk) == 0
                    ? static_cast<unsigned long long>(disk.f_bavail) * static_cast<unsigned long long>(disk.f_bsize) >> 10
                    : 0);
    out << "k\n";
    WriteStars(out);
    out << "\n\n";
}

void LoadSymbols() noexcept
{
    // The exchange lets one caller do the loading; later ones return at once.
    if (g_Crash.symbolsLoaded.exchange(true) || g_Crash.symbols == nullptr)
        return;
    FrameInfo info;
    // libbacktrace reads its tables at the first lookup, so looking up an address of this
    // function, which surely exists, brings them in.
    const auto here = reinterpret_cast<std::uintptr_t>(&LoadSymbols);
    backtrace_pcinfo(g_Crash.symbols, here, TakeLocation, IgnoreSymbolError, &info);
    backtrace_syminfo(g_Crash.symbols, here, TakeSymbol, IgnoreSymbolError, &info);
}

} // namespace CrashReportDetail

namespace CRD = CrashReportDetail;

int PrepareCrashReports(bool loadSymbols) noexcept
{
    static std::atomic<int> state{0};  // 0 not yet, 1 preparing, 2 done
    int expected = 0;
    // The first caller prepares while others wait further down for state 2. Once that is reached,
    // a later call skips the work.
    if (state.compare_exchange_strong(expected, 1)) {
        // The 1 asks libbacktrace for a state that several threads may use at once.
        CRD::g_Crash.symbols = backtrace_create_state(nullptr, 1, CRD::IgnoreSymbolError, nullptr);
        const time_t now = ::time(nullptr);
        tm local{};
        if (::localtime_r(&now, &local) != nullptr)
            CRD::g_Crash.utcOffset = local.tm_gmtoff;
        const ssize_t length = ::readlink("/proc/self/exe", CRD::g_Crash.program, sizeof CRD::g_Crash.program - 1);
        // readlink adds no null. On failure the name becomes empty, which the rest of the code
        // takes as unknown.
        CRD::g_Crash.program[length > 0 ? length : 0] = '\0';
        // The process's start: boot time plus its start in clock ticks.
        char text[4096];
        CRD::ReadSmallFile("/proc/stat", text, sizeof text);
        const long long boot = CRD::NumberAfter(text, "btime");
        CRD::ReadSmallFile("/proc/self/stat", text, sizeof text);
        // The process name stands in parentheses and may itself contain spaces or ')', so the
        // fields are counted from the last one.
        const char* fields = std::strrchr(text, ')');
        long long startTicks = -1;
        if (fields != nullptr) {
            // Field 22 is the start time; the text after ')' begins at field 3.
            int field = 2;
            for (const char* c = fields + 1; *c != '\0'; ++c) {
                // The space right after ')' leads to field 3, and so the twentieth space leads to
                // field 22.
                if (*c == ' ' && ++field == 22) {
                    startTicks = CRD::NumberAfter(c, "");
                    break;
                }
            }
        }
        const long ticks = ::sysconf(_SC_CLK_TCK);
        // With a boot time of 1000 and a start at tick 250 of 100 per second, the process started
        // at 1002.
        if (boot >= 0 && startTicks >= 0 && ticks > 0)
            CRD::g_Crash.processStart = boot + startTicks / ticks;
        CRD::g_Crash.stackSignal = SIGRTMIN + 7;
        struct sigaction action{};
        action.sa_sigaction = CRD::AnswerStackRequest;
        // The handler runs on a thread's alternate stack where it has one, and most system calls
        // it interrupts are restarted, so an asked thread is disturbed little.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        const int installed = ::sigaction(CRD::g_Crash.stackSignal, &action, nullptr) == 0 ? 0 : errno;
        CRD::g_Crash.ready = true;
        // Set even when the handler could not be installed, as waiting callers would otherwise
        // hang. That error goes to this caller alone.
        state = 2;
        if (installed != 0)
            return installed;
    } else {
        while (state.load() != 2)
            CRD::Pause(1);
    }
    if (loadSymbols)
        CRD::LoadSymbols();
    return CRD::g_Crash.symbols != nullptr ? 0 : ENOMEM;
}

// A path that names a file is taken as it is, without the extension. A folder or an empty path
// gets program, date and time: "/tmp/" and ".txt" for a program "app" give
// "/tmp/app_240301_090507.txt". `extension` must not be null, and on failure `name` may hold the
// beginning of the result.
bool CrashFileName(const char* path, const char* extension, char* name, std::size_t size) noexcept
{
    const std::size_t pathLength = path != nullptr ? std::strlen(path) : 0;
    const bool folder = pathLength == 0 || path[pathLength - 1] == '/' || path[pathLength - 1] == '\\';
    std::size_t length = 0;
    auto append = [&](const char* text, std::size_t count) {
        // Refusing equality as well leaves room for the null.
        if (length + count >= size)
            return false;
        std::memcpy(name + length, text, count);
        length += count;
        name[length] = '\0';
        return true;
    };
    if (size == 0 || !append(path != nullptr ? path : "", pathLength))
        return false;
    if (!folder)
        return true;
    // A folder written the platform's way ends in '\\': its own is '/'.
    if (length > 0 && name[length - 1] == '\\')
        name[length - 1] = '/';
    char program[PATH_MAX];
    const char* base = "program";
    // The name may be asked for before any preparation; the link is then read here, and "program"
    // remains when that fails too.
    if (CRD::g_Crash.program[0] != '\0') {
        base = std::strrchr(CRD::g_Crash.program, '/');
        base = base != nullptr ? base + 1 : CRD::g_Crash.program;
    } else {
        const ssize_t got = ::readlink("/proc/self/exe", program, sizeof program - 1);
        if (got > 0) {
            program[got] = '\0';
            const char* slash = std::strrchr(program, '/');
            base = slash != nullptr ? slash + 1 : program;
        }
    }
    const CRD::CivilTime time = CRD::CivilFromSeconds(CRD::Now() + CRD::g_Crash.utcOffset);
    const unsigned fields[6] = {static_cast<unsigned>(time.year % 100), time.month, time.day, time.hour, time.minute, time.second};
    char stamp[14];
    // Six fields of two digits and the '_' before the hour make the 13 characters appended below.
    for (int i = 0, at = 0; i < 6; ++i) {
        if (i == 3)
            stamp[at++] = '_';
        stamp[at++] = static_cast<char>('0' + fields[i] / 10);
        stamp[at++] = static_cast<char>('0' + fields[i] % 10);
    }
    return append(base, std::strlen(base)) && append("_", 1) && append(stamp, 13) &&
           append(extension, std::strlen(extension));
}

int CreateCrashFile(char* name, std::size_t size) noexcept
{
    // O_EXCL makes the call fail when the name exists, even as a symbolic link, so no earlier
    // report is overwritten. The file is readable by its owner alone.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    // Another file has the name: number this one, before its extension.
    const std::size_t length = std::strlen(name);
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(name, '.');
    // A dot counts only after the last slash: "/a.b/core" has no extension, and its number goes at
    // the end.
    const std::size_t stem = dot != nullptr && (slash == nullptr || dot > slash) ? static_cast<std::size_t>(dot - name) : length;
    char extension[64];
    const std::size_t extensionLength = length - stem;
    // The longest addition is "-99", and the null needs its place as well.
    if (extensionLength >= sizeof extension || length + 4 >= size) {
        errno = EEXIST;
        return -1;
    }
    // Saved with its null because the numbers are written over it in `name`.
    std::memcpy(extension, name + stem, extensionLength + 1);
    // Each try starts again at the stem: "app.txt" becomes "app-1.txt", then "app-2.txt", up to
    // "app-99.txt". The name is changed in place, so the caller finds there the one that was
    // created.
    for (int number = 1; number < 100; ++number) {
        std::size_t at = stem;
        name[at++] = '-';
        if (number >= 10)
            name[at++] = static_cast<char>('0' + number / 10);
        name[at++] = static_cast<char>('0' + number % 10);
        std::memcpy(name + at, extension, extensionLength + 1);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Another error, such as a missing folder, would strike every number alike, so it ends the
        // search.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void WriteCrashReport(int fd, const CrashReportInput& input) noexcept
{
    const int savedErrno = errno;
    PrepareCrashReports(false);
    CRD::ReportOutput out(fd);
    // The header uses neither the slots nor the maps, so it is written before ownership is sought
    // and appears even when another writer keeps it.
    CRD::WriteHeader(out, input);
    const pid_t self = CRD::CurrentThread();
    // A fault's report may be written by a thread of its own on the
    // faulting thread's behalf: the failure is then the faulting thread's,
    // whichever thread the caller named, and the reporting thread, which is
    // the report's machinery, stays out of it.
    pid_t errorThread = input.errorThread;
    if (input.errorContext != nullptr && FaultingThread() != 0)
        errorThread = FaultingThread();
    // True when the failure belongs to another thread; the reporting thread is then left out of
    // the list.
    const bool onBehalf = errorThread != 0 && errorThread != self;
    // One report at a time; never wait without limit for another writer.
    bool owner = false;
    for (int waited = 0; waited <= CRD::OWNER_WAIT_MILLISECONDS; waited += 10) {
        pid_t none = 0;
        // A failed exchange puts the present owner into `none`. If that is this very thread, it
        // failed during its own report and goes on, as it would otherwise wait for itself.
        if (CRD::g_Crash.owner.compare_exchange_strong(none, self) || none == self) {
            owner = true;
            break;
        }
        CRD::Pause(10);
    }
    if (!owner || CRD::g_Crash.symbols == nullptr) {
        out.Flush();
        errno = savedErrno;
        return;
    }
    CRD::LoadSymbols();
    const std::size_t count = CRD::ListThreads(CRD::g_Crash.threads, CRD::MAX_THREADS);
    // First every thread's stack, while the threads are as they were; then
    // the text, which reads the symbol tables.
    CRD::ThreadSlot& mine = CRD::g_Crash.slots[0];
    bool answered[CRD::MAX_THREADS] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t thread = CRD::g_Crash.threads[i];
        // Slot i + 1 serves thread i. Threads past the last slot are not asked and appear with the
        // kernel's name only.
        if (thread == self || i + 1 >= CRD::MAX_THREADS)
            continue;
        answered[i] = CRD::RequestStack(thread, static_cast<unsigned>(i + 1));
    }
    // This thread's own stack, from the frame the failure left when it
    // reports its own failure.
    mine.count = 0;
    backtrace_simple(CRD::g_Crash.symbols, 0, CRD::StoreFrame, CRD::IgnoreSymbolError, &mine);
    // The failing thread's frames from the frame the failure left: its own
    // (when it reports) or those it answered with (when another thread
    // reports for it), the fault's handling left out.
    const auto failingFrame = [&input](const std::uintptr_t* frames, std::size_t count) {
        if (input.errorContext == nullptr)
            return std::size_t(0);
        const std::uintptr_t failed = CRD::ContextInstruction(input.errorContext);
        for (std::size_t i = 0; i < count; ++i) {
            // The unwinder gives a return address less one, but the exact address for a frame
            // interrupted by a signal, so both forms are compared. If the third frame matches, 2
            // is returned and the two handler frames before it are skipped.
            if (frames[i] == failed || frames[i] + 1 == failed)
                return i;
        }
        // No match keeps the whole stack, so nothing is lost when the address is unknown.
        return std::size_t(0);
    };
    const std::size_t first = errorThread == self ? failingFrame(mine.frames, mine.count) : 0;
    CurrentThreadName(mine.name, sizeof mine.name);
    // Read once here, so that every address in this report is looked up in the same picture of the
    // mappings.
    CRD::g_Crash.mapsLength = CRD::ReadSmallFile("/proc/self/maps", CRD::g_Crash.maps, sizeof CRD::g_Crash.maps);
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t thread = CRD::g_Crash.threads[i];
        const bool error = errorThread != 0 && thread == errorThread;
        if (thread == self && onBehalf) {
            continue;
        } else if (thread == self) {
            CRD::WriteThreadLine(out, thread, mine.name, error);
            CRD::WriteFrames(out, mine.frames + first, mine.count - first);
        } else {
            // The fallback to slot 0 just keeps the index within the array; such a thread was not
            // asked, so the slot goes unread.
            CRD::ThreadSlot& slot = CRD::g_Crash.slots[i + 1 < CRD::MAX_THREADS ? i + 1 : 0];
            if (answered[i]) {
                const std::size_t from = error ? failingFrame(slot.frames, slot.count) : 0;
                CRD::WriteThreadLine(out, thread, slot.name, error);
                CRD::WriteFrames(out, slot.frames + from, slot.count - from);
                // Given back only after its frames have been written.
                slot.state.store(CRD::SLOT_FREE);
            } else {
                // No answer: the kernel's name, and no frames.
                char path[64] = "/proc/self/task/";
                char digits[16];
                std::size_t at = sizeof digits;
                unsigned long long id = static_cast<unsigned long long>(thread);
                do {
                    digits[--at] = static_cast<char>('0' + id % 10);
                    id /= 10;
                } while (id != 0);
                std::size_t length = std::strlen(path);
                std::memcpy(path + length, digits + at, sizeof digits - at);
                length += sizeof digits - at;
                // The six bytes are "/comm" and its null, giving a path such as
                // "/proc/self/task/123/comm".
                std::memcpy(path + length, "/comm", 6);
                char name[64];
                CRD::ReadSmallFile(path, name, sizeof name);
                // The kernel ends the name with a newline, which would break the thread's line in
                // two.
                if (char* newline = std::strchr(name, '\n'))
                    *newline = '\0';
                CRD::WriteThreadLine(out, thread, name, error);
            }
        }
        out << "\n\n";
    }
    out.Flush();
    // Ownership ends only after the last read of the slots and maps, since a waiting writer starts
    // to overwrite them at once.
    CRD::g_Crash.owner.store(0);
    errno = savedErrno;
}

int WriteCoreFile(const char* name, bool full, int seconds) noexcept
{
    // gdb by its usual places, then along PATH.
    char gdb[PATH_MAX] = "";
    for (const char* candidate : {"/usr/bin/gdb", "/bin/gdb", "/usr/local/bin/gdb"}) {
        // The first candidate that can be executed is used.
        if (::access(candidate, X_OK) == 0) {
            std::strcpy(gdb, candidate);
            break;
        }
    }
    if (gdb[0] == '\0')
        return ENOENT;
    char pid[24];
    {
        std::size_t at = sizeof pid - 1;
        pid[at] = '\0';
        unsigned long long value = static_cast<unsigned long long>(::getpid());
        do {
            pid[--at] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        // The digits were built at the end of the array; they move to its front together with
        // their null.
        std::memmove(pid, pid + at, sizeof pid - at);
    }
    char command[PATH_MAX + 16] = "gcore ";
    // Seven is the length of "gcore " plus the null.
    if (std::strlen(name) + 7 >= sizeof command)
        return ENAMETOOLONG;
    std::strcat(command, name);
    // These words are arrays and not literals because execve takes pointers to non-constant
    // characters.
    char filterOff[] = "set use-coredump-filter off";
    char excludedOn[] = "set dump-excluded-mappings on";
    char program[] = "gdb";
    char noInit[] = "--nx";
    char batch[] = "--batch";
    char attach[] = "-p";
    char execute[] = "-ex";
    char* arguments[16];
    int count = 0;
    for (char* word : {program, noInit, batch, attach, pid})
        arguments[count++] = word;
    // A full core file also takes in the mappings that the process's dump filter or their own
    // flags would leave out. With these four words the list has eleven and a null, within its
    // sixteen places.
    if (full) {
        arguments[count++] = execute;
        arguments[count++] = filterOff;
        arguments[count++] = execute;
        arguments[count++] = excludedOn;
    }
    arguments[count++] = execute;
    arguments[count++] = command;
    arguments[count] = nullptr;
    // Let gdb attach where the kernel only lets ancestors trace.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // _Fork runs no fork handlers. Those could wait for a lock that a thread held when the process
    // failed.
    const pid_t child = ::_Fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        // gdb gets no terminal to read from, and its messages are discarded.
        const int quiet = ::open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            ::dup2(quiet, STDIN_FILENO);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
        }
        // This child watches gdb, which stops every thread of the process
        // it attaches to. A gdb that dies attached (it has been seen to
        // crash while writing a core file) can leave the process stopped
        // for good by its attach: once gdb has ended, the process is sent a
        // SIGCONT, which also drops a stop still pending. This child is no
        // thread of the process, so it runs while the process is stopped.
        const pid_t faulting = ::getppid();
        // With gdb in a group of their own: a time-out ends both.
        ::setpgid(0, 0);
        // A second child becomes gdb, so that the first one stays behind to wait for its end.
        const pid_t writer = ::_Fork();
        if (writer < 0)
            ::_exit(127);
        if (writer == 0) {
            ::execve(gdb, arguments, environ);
            ::_exit(127);
        }
        int written = 0;
        while (::waitpid(writer, &written, 0) < 0 && errno == EINTR) {
        }
        ::kill(faulting, SIGCONT);
        ::_exit(WIFEXITED(written) ? WEXITSTATUS(written) : 126);
    }
    int status = 0;
    // Twenty pauses of 50 milliseconds make a second. After the last one the whole group is
    // killed, and the child by its own number too, in case it had not yet formed the group.
    for (int waited = 0; waited < seconds * 20; ++waited) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // The child passes on gdb's exit status, and anything but a normal end with 0 is reported
        // as EIO.
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
        if (done < 0 && errno != EINTR)
            return errno;
        CRD::Pause(50);
    }
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    // gdb killed while attached may have left a stop of its attach pending.
    ::kill(::getpid(), SIGCONT);
    return ETIMEDOUT;
}

} // namespace Platform
