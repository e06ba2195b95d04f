#pragma once
// The controlling terminal as the console log draws on it: raw input with
// xterm mouse reports, the alternate screen, its size, and a wake-up pipe
// that other threads and SIGWINCH write to.

#include <cstdint>
#include <string>
#include <termios.h>

namespace VorskWindows {

class TerminalScreen {
public:
    // What the input held.
    enum class InputKind { NONE, KEY, MOUSE_PRESS, WHEEL, CLOSE };
    struct Input {
        InputKind kind = InputKind::NONE;
        std::int32_t key = 0;  // the platform's virtual-key number
        std::int32_t x = 0;    // 0-based column and row of a mouse report
        std::int32_t y = 0;
        std::int32_t delta = 0;  // wheel: 120 up, -120 down
    };
    // Keys beyond the console model's own.
    static constexpr std::int32_t KEY_PAGE_UP = 33;
    static constexpr std::int32_t KEY_PAGE_DOWN = 34;
    static constexpr std::int32_t KEY_END = 35;
    static constexpr std::int32_t KEY_HOME = 36;
    static constexpr std::int32_t KEY_LEFT = 37;
    static constexpr std::int32_t KEY_RIGHT = 39;

    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Whether there is a terminal to draw on.
    bool Available() const { return m_Terminal >= 0; }
    // Columns and lines; false without a terminal.
    bool Size(std::int32_t& columns, std::int32_t& lines) const;
    // Raw input, mouse reports, the alternate screen and a hidden cursor;
    // Leave gives the terminal back as it was.
    void Enter();
    void Leave();
    bool Entered() const { return m_Entered; }
    void Write(const std::string& bytes) const;

    // Wakes Wait from any thread.
    void Wake() const;
    // Waits at most `milliseconds` (-1: no limit) for input, a wake-up or a
    // resize; reads the input into the pending bytes. Answers whether the
    // terminal was resized.
    bool Wait(int milliseconds);
    // The next whole input of the pending bytes; NONE when there is none
    // yet. A lone Escape counts once `flushEscape` says no more follows.
    Input Next(bool flushEscape);
    bool HasPending() const { return !m_Pending.empty(); }

private:
    int m_Terminal = -1;
    int m_Wake[2] = {-1, -1};
    bool m_Entered = false;
    termios m_Saved{};
    std::string m_Pending;
};

} // namespace VorskWindows
