#pragma once
// What `kie index` shows while it runs.
//
// ProgressLine: on a terminal (the standard output is one), one line
// rewritten in place at most once a second from the start: the files found
// while the folders are walked, then the files converted and indexed of
// those to read, the rate and the time left; it is wiped at the end.
// Lines written through Messages() (problems, on the standard error) wipe
// it first, so that none is written over. Off a terminal nothing is drawn.

#include "KieSynchronize.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

namespace Kie {

class ProgressLine {
public:
    // `waiting` gives the files handed over that wait for conversion and
    // those that wait for indexing.
    ProgressLine(const SynchronizeProgress& progress, std::function<std::pair<std::uint64_t, std::uint64_t>()> waiting);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool OnTerminal() const { return m_OnTerminal; }
    // A stream whose every line goes to the standard error, the line wiped
    // first.
    std::ostream& Messages() { return m_Messages; }
    // Stops drawing and wipes the line.
    void Finish();

    // The line for the figures given (for tests of its form).
    static std::string Describe(const SynchronizeProgress& progress, std::uint64_t converted, std::uint64_t indexed,
                                double seconds);

private:
    class LineBuffer : public std::streambuf {
    public:
        explicit LineBuffer(ProgressLine& owner) : m_Owner(owner) {}

    protected:
        int overflow(int c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;

    private:
        ProgressLine& m_Owner;
        std::string m_Line;
    };

    void Run();
    void Draw();
    void Wipe();
    void WriteMessage(const std::string& line);

    const SynchronizeProgress& m_Progress;
    const std::function<std::pair<std::uint64_t, std::uint64_t>()> m_Waiting;
    const bool m_OnTerminal;
    const std::chrono::steady_clock::time_point m_Start = std::chrono::steady_clock::now();
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    bool m_Drawn = false;
    LineBuffer m_Buffer{*this};
    std::ostream m_Messages{&m_Buffer};
    std::thread m_Thread;
};

} // namespace Kie
