/*
 * Runs the PDF reader as a child process, one per thread, and talks to it over a socket pair. A
 * Document turns each call into a request passed to Send and decodes the answer with Receive,
 * which drains m_Buffer and has Fill wait for more while watching the stop flag. Answers carry no
 * tag, so each must be read to its last byte before the next request. Once the child is ended,
 * m_Process is -1: later calls on it fail, and OfThisThread starts a replacement.
 */
#include "ZorvoPDFReaderProcess.h"

#include "ZorvoPDFReaderProtocol.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/LibraryFolder.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ZorvoConvertersNS {

namespace P = PDFReaderProtocol;

namespace {

// How often a wait for the reader looks at the stop flag: the longest a
// stopped conversion goes on reading.
constexpr int STOP_LOOK_MILLISECONDS = 50;
// The bytes of the reader's answers read at a time.
constexpr std::size_t BUFFER_BYTES = 1 << 16;

// The folder of this library's file, with its final "/": the reader
// program is installed beside it.
std::string PDFLibraryFolder()
{
    return Platform::LibraryFolderOf(reinterpret_cast<const void*>(&PDFLibraryFolder));
}

std::u16string ReaderPath()
{
    return Platform::WidenUtf8(PDFLibraryFolder() + P::READER_PROGRAM);
}

[[noreturn]] void ThrowNotLoaded(const std::u16string& reason)
{
    throw CannotConvertException(VORSK_MESSAGE(Messages::MODULE, Messages::PDF_READER_NOT_LOADED, ReaderPath(), reason));
}

std::u16string SystemReason(int error)
{
    return Platform::WidenUtf8(std::strerror(error));
}

// How a reader that ended by itself did: "status N" or "signal N".
std::u16string EndText(int status)
{
    if (WIFSIGNALED(status))
        return u"signal " + Platform::WidenUtf8(std::to_string(WTERMSIG(status)));
    return u"status " + Platform::WidenUtf8(std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status));
}

// The count goes first and no terminator follows: "Title" becomes the number 5 in four bytes, then
// five bytes of text.
void AppendName(std::string& request, const std::string& name)
{
    const auto size = static_cast<std::uint32_t>(name.size());
    request.append(reinterpret_cast<const char*>(&size), sizeof size);
    request += name;
}

// Being per thread, a reader needs no locking, and a thread that exits ends its reader through the
// destructor.
thread_local std::unique_ptr<PDFReaderProcess> t_Reader;

} // namespace

// A document open in the reader. Every call of a reader that has been
// ended (by a stop, or its own end) fails as that end did.
class PDFReaderProcess::Document final : public PDFReaderDocument {
public:
    // Both references are kept for the document's whole life, so the reader and the stop flag
    // passed to Open must outlive it.
    Document(PDFReaderProcess& reader, const std::atomic<bool>& stop) : m_Reader(reader), m_Stop(stop) {}
    ~Document() override
    {
        if (m_Reader.m_Process < 0)
            return;
        // Send and Receive can throw, StopException included, and an exception leaving a
        // destructor would terminate the process.
        try {
            m_Reader.Send(std::string(1, static_cast<char>(P::CLOSE)), m_Stop);
            // The answer to CLOSE has to be taken off the stream, or the next Open would read it
            // as its own.
            m_Reader.Receive<std::uint8_t>(m_Stop);
        } catch (...) {
            // Ended: the thread's next document starts another reader.
        }
    }

    bool IsLocked() const override { return Ask(P::LOCKED) != 0; }
    int Pages() const override { return Ask(P::PAGES); }
    bool MayCopy() const override { return Ask(P::COPY) != 0; }
    bool MayExtractForAccessibility() const override { return Ask(P::ACCESSIBILITY) != 0; }
    std::u16string InfoText(const char* key) const override
    {
        m_Reader.Send(Keyed(P::INFO_TEXT, key), m_Stop);
        return m_Reader.ReceiveText(m_Stop);
    }
    std::time_t InfoDate(const char* key) const override
    {
        m_Reader.Send(Keyed(P::INFO_DATE, key), m_Stop);
        return static_cast<std::time_t>(m_Reader.Receive<std::int64_t>(m_Stop));
    }
    bool ReadPage(int index, PDFPageContent& page) const override
    {
        // The request is five bytes, the command and a 32-bit index; the cast fixes the index's
        // size on the wire.
        std::string request(1, static_cast<char>(P::PAGE));
        const auto wanted = static_cast<std::int32_t>(index);
        request.append(reinterpret_cast<const char*>(&wanted), sizeof wanted);
        m_Reader.Send(request, m_Stop);
        const auto answer = m_Reader.Receive<std::uint8_t>(m_Stop);
        // Only a page that was read has more bytes after this answer, so both early exits leave
        // the stream in step and the reader usable.
        if (answer == P::PAGE_OUT_OF_MEMORY)
            throw std::bad_alloc();
        if (answer != P::PAGE_READ)
            return false;
        page.width = m_Reader.Receive<double>(m_Stop);
        page.height = m_Reader.Receive<double>(m_Stop);
        const auto words = m_Reader.Receive<std::uint32_t>(m_Stop);
        // Checked before the resize, so that a count read from a stream out of step cannot ask for
        // a huge allocation. Fail also ends the reader, since there is no way to find the start of
        // the next answer.
        if (words > P::MAX_WORDS)
            m_Reader.Fail(u"out of step");
        page.words.clear();
        page.words.resize(words);
        for (PDFWord& word : page.words) {
            word.text = m_Reader.ReceiveText(m_Stop);
            word.xMin = m_Reader.Receive<double>(m_Stop);
            word.yMin = m_Reader.Receive<double>(m_Stop);
            word.xMax = m_Reader.Receive<double>(m_Stop);
            word.yMax = m_Reader.Receive<double>(m_Stop);
            word.rotation = m_Reader.Receive<std::int32_t>(m_Stop);
            word.fontSize = m_Reader.Receive<double>(m_Stop);
            word.spaceAfter = m_Reader.Receive<std::uint8_t>(m_Stop) != 0;
        }
        return true;
    }

private:
    static std::string Keyed(P::Command command, const char* key)
    {
        std::string request(1, static_cast<char>(command));
        AppendName(request, key);
        return request;
    }
    std::int32_t Ask(P::Command command) const
    {
        m_Reader.Send(std::string(1, static_cast<char>(command)), m_Stop);
        return m_Reader.Receive<std::int32_t>(m_Stop);
    }

    PDFReaderProcess& m_Reader;
    const std::atomic<bool>& m_Stop;
};

PDFReaderProcess& PDFReaderProcess::OfThisThread(const std::atomic<bool>& stop)
{
    // An ended reader is dropped here rather than where it failed, because a Document may still
    // have referred to it then. No Document of the old reader may be left when this runs.
    if (t_Reader != nullptr && t_Reader->m_Process < 0)
        t_Reader.reset();
    // The constructor is private, which rules out make_unique. If it throws, t_Reader stays null
    // and the next call tries again.
    if (t_Reader == nullptr)
        t_Reader.reset(new PDFReaderProcess(stop));
    return *t_Reader;
}

void PDFReaderProcess::EndThisThread() noexcept
{
    t_Reader.reset();
}

PDFReaderProcess::PDFReaderProcess(const std::atomic<bool>& stop)
{
    int ends[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray
    // copy of the reader's end would hide its exit from recv. The copies made by dup2 below do not
    // carry the flag.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        ThrowNotLoaded(SystemReason(errno));
    m_Socket = ends[0];
    const std::string program = PDFLibraryFolder() + P::READER_PROGRAM;
    const std::string parent = std::to_string(::getpid());
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The signals the starter blocks or handles (its stop signals, its
    // pipes) are the reader's defaults.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals, unlike handled ones, stay ignored across exec, so they have to be reset by
    // name. The two sets take effect only through the flags given below.
    for (const int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
        sigaddset(&defaults, number);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    // posix_spawn returns its error number instead of setting errno. This side's copy of the
    // reader's end is closed by now in either case: left open, it would keep recv from ever seeing
    // the end of the stream.
    if (failed != 0) {
        ::close(m_Socket);
        ThrowNotLoaded(SystemReason(failed));
    }
    m_Process = child;
    // Needed before the first Receive: with an empty buffer recv would return 0, which Fill takes
    // for a closed connection.
    m_Buffer.resize(BUFFER_BYTES);
    // The hello: the module loaded, or why not.
    if (Receive<std::uint8_t>(stop) == 0) {
        // The reason is read before End closes the socket. End is called here because a
        // constructor that throws does not run the destructor.
        const std::u16string reason = ReceiveText(stop);
        End();
        ThrowNotLoaded(reason);
    }
}

PDFReaderProcess::~PDFReaderProcess()
{
    End();
}

// A null result leaves the reader running for the next document. Requests do not name a document,
// so one Document at a time may be open in a reader.
std::unique_ptr<PDFReaderDocument> PDFReaderProcess::Open(const std::string& path, const std::atomic<bool>& stop)
{
    std::string request(1, static_cast<char>(P::OPEN));
    AppendName(request, path);
    Send(request, stop);
    if (Receive<std::uint8_t>(stop) == 0)
        return nullptr;
    return std::make_unique<Document>(*this, stop);
}

void PDFReaderProcess::Send(const std::string& request, const std::atomic<bool>& stop)
{
    if (m_Process < 0)
        Fail(u"ended");
    // The flag is looked at once, before the first byte, so a stop never leaves half a request
    // with a living reader.
    if (stop.load()) {
        End();
        throw StopException();
    }
    const char* bytes = request.data();
    std::size_t size = request.size();
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a reader that has gone into an error, where SIGPIPE could
        // end the converting process. A send may take only part of the bytes, hence the loop.
        const ssize_t put = ::send(m_Socket, bytes, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            FailEnded();
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

void PDFReaderProcess::Receive(void* data, std::size_t size, const std::atomic<bool>& stop)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // A value may straddle two fills: with 3 bytes of a double left, those are copied, Fill
        // runs, and the other 5 follow. A size of 0, as for an empty text, returns without
        // waiting.
        if (m_Taken == m_Received) {
            Fill(stop);
            continue;
        }
        const std::size_t taken = std::min(size, m_Received - m_Taken);
        std::memcpy(bytes, m_Buffer.data() + m_Taken, taken);
        m_Taken += taken;
        bytes += taken;
        size -= taken;
    }
}

void PDFReaderProcess::Fill(const std::atomic<bool>& stop)
{
    // Discards the buffer, so it may be called only once everything in it has been taken.
    m_Taken = m_Received = 0;
    for (;;) {
        if (m_Process < 0)
            Fail(u"ended");
        if (stop.load()) {
            End();
            throw StopException();
        }
        pollfd ready{m_Socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, STOP_LOOK_MILLISECONDS);
        if (polled < 0 && errno != EINTR)
            FailEnded();
        // A timeout or an interrupted poll goes round again, which is what brings the stop flag
        // back into view.
        if (polled <= 0)
            continue;
        const ssize_t got = ::recv(m_Socket, m_Buffer.data(), m_Buffer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A closed connection also wakes poll, and recv then returns 0.
        if (got <= 0)
            FailEnded();
        m_Received = static_cast<std::size_t>(got);
        return;
    }
}

template <typename T>
T PDFReaderProcess::Receive(const std::atomic<bool>& stop)
{
    // The bytes are copied straight into the value, so T must be a plain number type of the same
    // size in the reader.
    T value{};
    Receive(&value, sizeof value, stop);
    return value;
}

std::u16string PDFReaderProcess::ReceiveText(const std::atomic<bool>& stop)
{
    const auto units = Receive<std::uint32_t>(stop);
    // Tested before allocating; the largest count accepted, 1 << 26 units, is already 128 MiB.
    if (units > P::MAX_TEXT)
        Fail(u"out of step");
    std::u16string text(units, u'\0');
    Receive(text.data(), units * sizeof(char16_t), stop);
    return text;
}

bool PDFReaderProcess::End(int* status) noexcept
{
    if (m_Process < 0)
        return false;
    int ended = 0;
    // Looking without waiting first tells a reader that had already exited from one killed here.
    // Until it is reaped its process id cannot be reused, so the kill cannot hit another process.
    bool byItself = ::waitpid(m_Process, &ended, WNOHANG) == m_Process;
    if (!byItself) {
        ::kill(m_Process, SIGKILL);
        while (::waitpid(m_Process, &ended, 0) < 0 && errno == EINTR) {
        }
    }
    if (status != nullptr)
        *status = ended;
    ::close(m_Socket);
    m_Socket = -1;
    // Marks the reader as ended, which makes a second End, such as the destructor's, do nothing.
    m_Process = -1;
    return byItself;
}

void PDFReaderProcess::Fail(const std::u16string& reason)
{
    End();
    throw CannotConvertException(VORSK_MESSAGE(Messages::MODULE, Messages::PDF_READER_ENDED, ReaderPath(), reason));
}

void PDFReaderProcess::FailEnded()
{
    // A reader whose end of the socket closed is ending: its status says
    // how (a fault of the reader is the document's).
    int status = 0;
    bool byItself = false;
    // The socket can close shortly before the exit status is available, so up to 20 looks are made
    // 10 ms apart, about 200 ms in all.
    for (int look = 0; look < 20 && !byItself; ++look) {
        if (::waitpid(m_Process, &status, WNOHANG) == m_Process) {
            byItself = true;
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    // The loop has already reaped the process, so the fields are reset here instead of through
    // End, which would wait for and signal an id no longer ours.
    if (byItself) {
        ::close(m_Socket);
        m_Socket = -1;
        m_Process = -1;
        throw CannotConvertException(
            VORSK_MESSAGE(Messages::MODULE, Messages::PDF_READER_ENDED, ReaderPath(), EndText(status)));
    }
    // Still running after the wait: Fail kills it.
    Fail(u"its connection broke");
}

} // namespace ZorvoConvertersNS
