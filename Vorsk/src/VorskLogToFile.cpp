#include <VorskCore/VorskLogToFile.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskUtilities.h>

#include <Platform/Utf8.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace Vorsk {

namespace {

// Log files may hold query texts: readable by the owner's group, not by
// everyone (the umask may narrow it further).
constexpr mode_t LOG_FILE_MODE = 0640;

// Attempts of a write that makes no progress before it is reported, and the
// pause between them.
constexpr int WRITE_ATTEMPTS = 3;
constexpr auto WRITE_RETRY_PAUSE = std::chrono::milliseconds(10);

const char LINE_END[] = "\r\n";

} // namespace

LogToFile::LogToFile(const std::string& fileName, bool everyChange) : BaseLog(everyChange), m_FileName(fileName)
{
    OpenLogFile();
}

LogToFile::~LogToFile()
{
    // The lock goes explicitly, for every copy of the descriptor: a process
    // started meanwhile holds one until it runs its program, and the lock
    // would stay with it and refuse the next log on this file.
    if (m_File.IsValid())
        ::flock(m_File.Ref(), LOCK_UN);
}

void LogToFile::ThrowError(int code) const
{
    throw LogException(Platform::WidenUtf8(m_FileName) + u" : " + GetLastErrorMessage(code));
}

void LogToFile::OpenLogFile()
{
    Handle file(::open(m_FileName.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, LOG_FILE_MODE));
    if (!file.IsValid())
        ThrowError(errno);
    // Other writers are shut out, readers are not: they take no lock.
    if (::flock(file.Ref(), LOCK_EX | LOCK_NB) != 0)
        ThrowError(errno == EWOULDBLOCK ? EBUSY : errno);
    m_File = std::move(file);
}

void LogToFile::vOutputLine(const std::u16string& line, const SmartPtr<LogEntryCallInterface>&)
{
    std::string bytes;
    if (m_LineCut)
        bytes = LINE_END;
    std::string converted;
    VorskCharset::Conv::ConvertFromWide(CHARSET_CP1252, line, converted);
    bytes += converted;
    bytes += LINE_END;

    const char* next = bytes.data();
    std::size_t left = bytes.size();
    int attempts = 0;
    while (left > 0) {
        const ssize_t written = ::write(m_File.Ref(), next, left);
        if (written > 0) {
            next += written;
            left -= static_cast<std::size_t>(written);
            attempts = 0;
            m_LineCut = left > 0;
            continue;
        }
        const int error = written < 0 ? errno : EIO;
        if (error == EINTR)
            continue;
        if (++attempts >= WRITE_ATTEMPTS) {
            m_LineCut = m_LineCut || left < bytes.size();
            ThrowError(error);
        }
        std::this_thread::sleep_for(WRITE_RETRY_PAUSE);
    }
}

} // namespace Vorsk
