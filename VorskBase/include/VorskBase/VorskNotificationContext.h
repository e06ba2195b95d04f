#pragma once
// The circumstances of a process-wide notification: which machine, process
// and thread, which exception, which path. Its stream form carries the
// machine, process, thread and path; the exception pointers never travel.

#include <VorskBase/VorskBaseExport.h>

#include <cstdint>
#include <exception>
#include <string>

namespace Platform {
struct ExceptionPointers;
}

namespace Vorsk {

class BaseException;
template <class SizeT>
class BinaryStreamT;
using BinaryStream = BinaryStreamT<unsigned int>;

class VORSKBASE_EXPORT NotificationContext {
public:
    // The computer's name and the calling process and thread; nothing else.
    NotificationContext();
    // The calling process and thread with the given thread name and
    // exceptions (none is owned; each may be null); machine name and path
    // stay empty.
    NotificationContext(const std::string& threadName, const BaseException* exception,
                        const std::exception* stdException, const Platform::ExceptionPointers* exceptionPointers);

    const std::u16string& MachineName() const { return m_MachineName; }
    void MachineName(const std::u16string& name) { m_MachineName = name; }
    std::uint32_t ProcessId() const { return m_ProcessId; }
    void ProcessId(std::uint32_t id) { m_ProcessId = id; }
    std::uint32_t ThreadId() const { return m_ThreadId; }
    void ThreadId(std::uint32_t id) { m_ThreadId = id; }
    const std::string& ThreadName() const { return m_ThreadName; }
    void ThreadName(const std::string& name) { m_ThreadName = name; }
    const BaseException* Exception() const { return m_Exception; }
    void Exception(const BaseException* exception) { m_Exception = exception; }
    const std::exception* StdException() const { return m_StdException; }
    void StdException(const std::exception* exception) { m_StdException = exception; }
    const Platform::ExceptionPointers* ExceptionPointers() const { return m_ExceptionPointers; }
    void ExceptionPointers(const Platform::ExceptionPointers* pointers) { m_ExceptionPointers = pointers; }
    const std::u16string& Path() const { return m_Path; }
    void Path(const std::u16string& path) { m_Path = path; }
    // A narrow path is UTF-8, as the system's paths are.
    void Path(const std::string& path);

private:
    std::u16string m_MachineName;
    std::uint32_t m_ProcessId = 0;
    std::uint32_t m_ThreadId = 0;
    std::string m_ThreadName;
    const BaseException* m_Exception = nullptr;
    const std::exception* m_StdException = nullptr;
    const Platform::ExceptionPointers* m_ExceptionPointers = nullptr;
    std::u16string m_Path;
};

// Machine name, process id, thread id, thread name, path.
VORSKBASE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const NotificationContext& context);
// Reads the same five values; the three exception pointers become null.
VORSKBASE_EXPORT BinaryStream& operator>>(BinaryStream& stream, NotificationContext& context);

} // namespace Vorsk
