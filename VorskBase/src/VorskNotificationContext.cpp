/*
 * Builds the context handed to notifications and moves its transferable part through a
 * BinaryStream. Both constructors record the calling process and thread, so a context has to be
 * created on the thread it describes. The two stream operators must stay in step: what one writes,
 * the other reads back in the same order.
 */
#include <VorskBase/VorskNotificationContext.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/ComputerName.h>
#include <Platform/ThreadIdentity.h>
#include <Platform/Utf8.h>

namespace Vorsk {

NotificationContext::NotificationContext()
    : m_MachineName(Platform::ComputerName()),
      m_ProcessId(Platform::CurrentProcessId()),
      m_ThreadId(Platform::CurrentThreadId())
{
}

// The computer name is not looked up here, and the three pointers are stored as given.
NotificationContext::NotificationContext(const std::string& threadName, const BaseException* exception,
                                         const std::exception* stdException,
                                         const Platform::ExceptionPointers* exceptionPointers)
    : m_ProcessId(Platform::CurrentProcessId()),
      m_ThreadId(Platform::CurrentThreadId()),
      m_ThreadName(threadName),
      m_Exception(exception),
      m_StdException(stdException),
      m_ExceptionPointers(exceptionPointers)
{
}

void NotificationContext::Path(const std::string& path)
{
    m_Path = Platform::WidenUtf8(path);
}

BinaryStream& operator<<(BinaryStream& stream, const NotificationContext& context)
{
    // The exception pointers are left out, as addresses mean nothing to another process.
    return stream << context.MachineName() << context.ProcessId() << context.ThreadId() << context.ThreadName()
                  << context.Path();
}

BinaryStream& operator>>(BinaryStream& stream, NotificationContext& context)
{
    std::u16string machineName;
    std::uint32_t processId;
    std::uint32_t threadId;
    std::string threadName;
    std::u16string path;
    stream >> machineName >> processId >> threadId >> threadName >> path;
    context.MachineName(machineName);
    context.ProcessId(processId);
    context.ThreadId(threadId);
    context.ThreadName(threadName);
    context.Path(path);
    // Nothing in the stream replaces these pointers, so ones left from the context's earlier use
    // are cleared.
    context.Exception(nullptr);
    context.StdException(nullptr);
    context.ExceptionPointers(nullptr);
    return stream;
}

} // namespace Vorsk
