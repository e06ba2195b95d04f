/*
 * Opens /dev/tty, switches it between its normal mode and a raw full-screen mode, and turns the
 * bytes it sends into key, mouse and close inputs. Wait collects bytes into m_Pending and Next
 * takes them apart one input at a time, so a caller alternates the two. Wake and the SIGWINCH
 * handler write to the same pipe, which makes a blocked Wait return. Enter and Leave are paired
 * through m_Entered, and the destructor calls Leave itself.
 */
#include "VorskTerminalScreen.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace VorskWindows {

namespace TerminalScreenDetail {

// The pipe that SIGWINCH writes to: one console at a time listens.
std::atomic<int> g_ResizePipe{-1};
// Set by the handler and cleared by Wait, so several resizes between two calls of Wait are
// answered as one.
std::atomic<bool> g_Resized{false};
struct sigaction g_PreviousWinch {};

void OnResize(int)
{
    // The signal can land between a failed call and the reading of its errno, so the value is put
    // back before returning.
    const int saved = errno;
    // Raised before the byte is written, so that a Wait woken by that byte finds the flag already
    // set.
    g_Resized = true;
    const int pipe = g_ResizePipe.load();
    if (pipe >= 0) {
        const char byte = 'r';
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = saved;
}

} // namespace TerminalScreenDetail

TerminalScreen::TerminalScreen()
{
    m_Terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Both ends are non-blocking: Wait can read until the pipe is empty, and the signal handler
    // cannot stall on a full one. A byte lost to a full pipe does no harm, since those already in
    // it wake Wait.
    if (::pipe2(m_Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_Wake[0] = m_Wake[1] = -1;
    if (m_Terminal >= 0 && m_Wake[1] >= 0) {
        TerminalScreenDetail::g_ResizePipe = m_Wake[1];
        struct sigaction action {};
        action.sa_handler = TerminalScreenDetail::OnResize;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGWINCH, &action, &TerminalScreenDetail::g_PreviousWinch);
    }
}

TerminalScreen::~TerminalScreen()
{
    Leave();
    // An instance whose pipe a later one has replaced leaves the handler alone. The handling is
    // switched back before the pipe is closed below, so that the handler is not left writing to a
    // closed descriptor.
    if (m_Terminal >= 0 && TerminalScreenDetail::g_ResizePipe.load() == m_Wake[1]) {
        ::sigaction(SIGWINCH, &TerminalScreenDetail::g_PreviousWinch, nullptr);
        TerminalScreenDetail::g_ResizePipe = -1;
    }
    for (int fd : {m_Terminal, m_Wake[0], m_Wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TerminalScreen::Size(std::int32_t& columns, std::int32_t& lines) const
{
    winsize size{};
    // A terminal that reports zero columns or lines counts as a failure too; the caller's
    // variables are then left unchanged.
    if (m_Terminal < 0 || ::ioctl(m_Terminal, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    columns = size.ws_col;
    lines = size.ws_row;
    return true;
}

void TerminalScreen::Enter()
{
    if (m_Terminal < 0 || m_Entered)
        return;
    if (::tcgetattr(m_Terminal, &m_Saved) == 0) {
        termios raw = m_Saved;
        raw.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
        // Without ICANON bytes arrive before a line is ended, and without ISIG Ctrl+C comes in as
        // the byte 0x03, which Next turns into CLOSE.
        raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(m_Terminal, TCSANOW, &raw);
    }
    // Alternate screen, hidden cursor, mouse buttons in SGR reports.
    Write("\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[2J");
    m_Entered = true;
}

void TerminalScreen::Leave()
{
    if (m_Terminal < 0 || !m_Entered)
        return;
    // Takes back the modes of Enter in reverse order, leaving the alternate screen last.
    Write("\x1b[0m\x1b[?1006l\x1b[?1000l\x1b[?25h\x1b[?1049l");
    ::tcsetattr(m_Terminal, TCSANOW, &m_Saved);
    m_Entered = false;
}

void TerminalScreen::Write(const std::string& bytes) const
{
    // A write may take only part of the bytes, so the rest is sent again from `done`. An
    // interrupted write is repeated; after another error the remainder is dropped without a
    // report.
    std::size_t done = 0;
    while (m_Terminal >= 0 && done < bytes.size()) {
        const ssize_t written = ::write(m_Terminal, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

void TerminalScreen::Wake() const
{
    if (m_Wake[1] >= 0) {
        const char byte = 'w';
        [[maybe_unused]] const ssize_t written = ::write(m_Wake[1], &byte, 1);
    }
}

bool TerminalScreen::Wait(int milliseconds)
{
    // poll skips a negative descriptor, so before Enter only the pipe is watched and typed input
    // stays with the terminal.
    pollfd watched[2] = {{m_Wake[0], POLLIN, 0}, {m_Entered ? m_Terminal : -1, POLLIN, 0}};
    // SA_RESTART does not resume poll: a resize may end it with -1, and the exchange at the end
    // still answers it.
    if (::poll(watched, 2, milliseconds) > 0) {
        char buffer[256];
        if ((watched[0].revents & POLLIN) != 0) {
            while (::read(m_Wake[0], buffer, sizeof buffer) > 0) {
            }
        }
        if ((watched[1].revents & POLLIN) != 0) {
            // Read once only, because the terminal is a blocking descriptor and a second read
            // could hang. Whatever exceeds the buffer makes the next poll return at once.
            const ssize_t got = ::read(m_Terminal, buffer, sizeof buffer);
            if (got > 0)
                m_Pending.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return TerminalScreenDetail::g_Resized.exchange(false);
}

// Consumes m_Pending from the front until one input is complete, dropping bytes and sequences
// without a meaning on the way. An unfinished sequence stays in place and gives NONE, so a later
// Wait can append the rest.
TerminalScreen::Input TerminalScreen::Next(bool flushEscape)
{
    Input input;
    while (!m_Pending.empty()) {
        const unsigned char first = static_cast<unsigned char>(m_Pending[0]);
        if (first == 0x03) {
            m_Pending.erase(0, 1);
            input.kind = InputKind::CLOSE;
            return input;
        }
        if (first != 0x1b) {
            m_Pending.erase(0, 1);  // typed text means nothing here
            continue;
        }
        if (m_Pending.size() == 1) {
            if (!flushEscape)
                return input;
            m_Pending.clear();
            input.kind = InputKind::KEY;
            input.key = 27;
            return input;
        }
        const char second = m_Pending[1];
        if (second != '[' && second != 'O') {
            // Escape followed by another key: the Escape alone.
            m_Pending.erase(0, 1);
            input.kind = InputKind::KEY;
            input.key = 27;
            return input;
        }
        // A control sequence: parameters, then a final byte.
        std::size_t end = 2;
        // Parameter bytes such as digits, ';' and '<' lie below 0x40, so the first byte from 0x40
        // to 0x7E ends the sequence. For ESC [ 5 ~ `end` stops at 3 and the parameters are "5".
        while (end < m_Pending.size() && (static_cast<unsigned char>(m_Pending[end]) < 0x40 ||
                                          static_cast<unsigned char>(m_Pending[end]) > 0x7E))
            ++end;
        if (end >= m_Pending.size())
            return input;  // the rest has not come yet
        const std::string parameters = m_Pending.substr(2, end - 2);
        const char final = m_Pending[end];
        m_Pending.erase(0, end + 1);
        if (!parameters.empty() && parameters[0] == '<' && (final == 'M' || final == 'm')) {
            // "<button;x;y": 0 the left button, 64 and 65 the wheel.
            int values[3] = {0, 0, 0};
            int index = 0;
            for (std::size_t i = 1; i < parameters.size() && index < 3; ++i) {
                if (parameters[i] == ';')
                    ++index;
                else if (parameters[i] >= '0' && parameters[i] <= '9')
                    values[index] = values[index] * 10 + (parameters[i] - '0');
            }
            if (final == 'm')
                continue;  // releases mean nothing
            input.x = values[1] - 1;
            input.y = values[2] - 1;
            if (values[0] == 0) {
                input.kind = InputKind::MOUSE_PRESS;
                return input;
            }
            if (values[0] == 64 || values[0] == 65) {
                input.kind = InputKind::WHEEL;
                input.delta = values[0] == 64 ? 120 : -120;
                return input;
            }
            continue;
        }
        // Zero means a sequence without a key here; it has already been erased, so the loop goes
        // on with the next bytes. Modifiers are ignored: ESC [ 1 ; 5 C is still KEY_RIGHT.
        std::int32_t key = 0;
        switch (final) {
        case 'A': key = 38; break;
        case 'B': key = 40; break;
        case 'C': key = KEY_RIGHT; break;
        case 'D': key = KEY_LEFT; break;
        case 'H': key = KEY_HOME; break;
        case 'F': key = KEY_END; break;
        case '~':
            if (parameters == "5")
                key = KEY_PAGE_UP;
            else if (parameters == "6")
                key = KEY_PAGE_DOWN;
            else if (parameters == "1" || parameters == "7")
                key = KEY_HOME;
            else if (parameters == "4" || parameters == "8")
                key = KEY_END;
            break;
        default:
            break;
        }
        if (key != 0) {
            input.kind = InputKind::KEY;
            input.key = key;
            return input;
        }
    }
    return input;
}

} // namespace VorskWindows
