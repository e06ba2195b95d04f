/*
 * Keeps one status line on the terminal up to date from a background thread and lets whole message
 * lines through without mixing with it. Run redraws under the mutex, Draw turns the shared
 * counters into figures, and Describe words them. Text sent to the message stream collects in
 * LineBuffer until a newline, then WriteMessage takes the same mutex, wipes the status and prints.
 */
#include "KieProgress.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <iostream>

namespace Kie {

namespace {

std::string Seconds(double seconds)
{
    // Rounds to the nearest second before choosing the form, so 59.6 gives "1 min 0 s" and not "60
    // s"; 3725 gives "1 h 2 min".
    const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
    if (whole < 60)
        return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

} // namespace

ProgressLine::ProgressLine(const SynchronizeProgress& progress,
                           std::function<std::pair<std::uint64_t, std::uint64_t>()> waiting)
    : m_Progress(progress), m_Waiting(std::move(waiting)), m_OnTerminal(::isatty(STDOUT_FILENO) == 1)
{
    if (m_OnTerminal)
        m_Thread = std::thread([this] { Run(); });
}

ProgressLine::~ProgressLine()
{
    Finish();
}

void ProgressLine::Finish()
{
    {
        // The flag changes under the mutex so that the thread cannot miss the wake between testing
        // it and going to sleep.
        std::lock_guard lock(m_Mutex);
        m_Stop = true;
    }
    m_Wake.notify_all();
    // Not joinable off a terminal or on a second call, so the destructor may follow an explicit
    // Finish.
    if (m_Thread.joinable())
        m_Thread.join();
    std::lock_guard lock(m_Mutex);
    Wipe();
}

std::string ProgressLine::Describe(const SynchronizeProgress& progress, std::uint64_t converted, std::uint64_t indexed,
                                   double seconds)
{
    std::string line = "kie: " + std::to_string(progress.Found.load()) + " files found";
    if (!progress.Walked.load())
        return line + "...";
    const std::uint64_t toDo = progress.ToDo.load();
    const std::uint64_t done = indexed + progress.Passed.load();
    line += ", " + std::to_string(converted) + " converted, " + std::to_string(indexed) + " indexed of " +
            std::to_string(toDo) + " to read";
    // With 60 done in 20 seconds the rate is 3.0, and 120 to read leaves about 20 s.
    if (seconds > 0.5 && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        char perSecond[32];
        std::snprintf(perSecond, sizeof perSecond, "%.1f", rate);
        line += ", " + std::string(perSecond) + " files/s";
        if (toDo > done)
            line += ", about " + Seconds(static_cast<double>(toDo - done) / rate) + " left";
    }
    return line;
}

void ProgressLine::Run()
{
    std::unique_lock lock(m_Mutex);
    while (!m_Stop) {
        Draw();
        // Waiting releases the mutex, which lets messages and Finish in between two drawings.
        m_Wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_Stop; });
    }
}

void ProgressLine::Draw()
{
    std::uint64_t converted = 0;
    std::uint64_t indexed = 0;
    if (m_Progress.Walked.load()) {
        const auto [forConversion, forIndexing] = m_Waiting();
        const std::uint64_t queued = m_Progress.Queued.load();
        // The counters are read one after another, so they may disagree briefly; the tests stop
        // the unsigned differences from wrapping. 100 queued with 30 and 20 waiting gives 70
        // converted, 50 indexed.
        converted = queued > forConversion ? queued - forConversion : 0;
        indexed = converted > forIndexing ? converted - forIndexing : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    std::cout << "\r\033[K" << Describe(m_Progress, converted, indexed, seconds) << std::flush;
    m_Drawn = true;
}

void ProgressLine::Wipe()
{
    if (!m_Drawn)
        return;
    std::cout << "\r\033[K" << std::flush;
    m_Drawn = false;
}

void ProgressLine::WriteMessage(const std::string& line)
{
    std::lock_guard lock(m_Mutex);
    Wipe();
    std::cerr << line << std::flush;
}

int ProgressLine::LineBuffer::overflow(int c)
{
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    m_Line.push_back(static_cast<char>(c));
    if (c == '\n') {
        m_Owner.WriteMessage(m_Line);
        m_Line.clear();
    }
    return c;
}

std::streamsize ProgressLine::LineBuffer::xsputn(const char* text, std::streamsize count)
{
    // The cast keeps a byte 0xFF from being taken for end of file.
    for (std::streamsize i = 0; i < count; ++i)
        overflow(static_cast<unsigned char>(text[i]));
    return count;
}

} // namespace Kie
