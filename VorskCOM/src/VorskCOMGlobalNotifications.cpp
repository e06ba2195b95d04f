#include <VorskCOM/VorskCOMGlobalNotifications.h>

#include <VorskCOM/VorskBinaryStreamObject.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskFile/VorskMemoryBuffer.h>

namespace VorskCOM {

namespace NotificationsDetail {

constexpr std::uint32_t SEND_BLOCK_SIZE = 1024;

// Writes with `write` into a memory stream, then calls `call` with a
// binary stream object over it.
template <class Write, class Call>
void SendThroughStream(Write&& write, Call&& call)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> buffer(new VorskFile::MemoryBuffer(SEND_BLOCK_SIZE));
    Vorsk::BinaryStream stream(*buffer);
    write(stream);
    Vorsk::SmartPtr<IVorskBinaryStream> object = CreateBinaryStream(&stream);
    call(object.Get());
    // The object may outlive the call in a careless receiver: it must not
    // reach the stream any more.
    static_cast<CVorskBinaryStream*>(object.Get())->SetBinaryStream(nullptr);
}

} // namespace NotificationsDetail

GlobalNotifications::GlobalNotifications(const Vorsk::SmartPtr<IVorskGlobalNotifications>& notifications)
    : m_Notifications(notifications)
{
}

GlobalNotifications::~GlobalNotifications() = default;

void GlobalNotifications::Send(ContextMethod method, const Vorsk::NotificationContext& context)
{
    NotificationsDetail::SendThroughStream([&](Vorsk::BinaryStream& stream) { stream << context; },
                                           [&](IVorskBinaryStream* object) { (m_Notifications.Get()->*method)(object); });
}

void GlobalNotifications::UnhandledException(const Vorsk::NotificationContext& context)
{
    Send(&IVorskGlobalNotifications::UnhandledException, context);
}

void GlobalNotifications::UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers)
{
    Vorsk::NotificationContext context;
    context.ExceptionPointers(pointers);
    Send(&IVorskGlobalNotifications::UnhandledExceptionInfo, context);
}

void GlobalNotifications::UnexpectedException()
{
    m_Notifications->UnexpectedException();
}

void GlobalNotifications::Terminate()
{
    m_Notifications->Terminate();
}

void GlobalNotifications::AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context)
{
    Send(&IVorskGlobalNotifications::AvailableDiskSpaceIsGettingLow, context);
}

void GlobalNotifications::NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& context)
{
    Send(&IVorskGlobalNotifications::NoMoreAvailableDiskSpace, context);
}

void GlobalNotifications::NoMoreAvailableMemory(const Vorsk::NotificationContext& context)
{
    Send(&IVorskGlobalNotifications::NoMoreAvailableMemory, context);
}

void GlobalNotifications::ForceShutdown(const std::u16string& reason)
{
    NotificationsDetail::SendThroughStream([&](Vorsk::BinaryStream& stream) { stream << reason; },
                                           [&](IVorskBinaryStream* object) { m_Notifications->ForceShutdown(object); });
}

void COMGlobalNotifications::Initialize(const Vorsk::SmartPtr<Vorsk::GlobalNotifications>& notifications)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Notifications = notifications;
}

Vorsk::SmartPtr<Vorsk::GlobalNotifications> COMGlobalNotifications::Sink()
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    if (m_Notifications.IsNull())
        throw Exception(Platform::E_UNEXPECTED, nullptr);
    return m_Notifications;
}

Platform::HRESULT COMGlobalNotifications::Receive(IVorskBinaryStream* stream, ContextOperation operation)
{
    if (stream == nullptr)
        return Platform::E_POINTER;
    return UnlockedGuard([&] {
        Vorsk::SmartPtr<Vorsk::GlobalNotifications> sink = Sink();
        Vorsk::NotificationContext context;
        {
            Vorsk::SmartPtr<Buffer> buffer(new Buffer(Vorsk::SmartPtr<IVorskBinaryStream>(stream)));
            Vorsk::BinaryStream binary(*buffer);
            binary >> context;
        }
        if (operation != nullptr)
            (sink.Get()->*operation)(context);
        else
            sink->UnhandledExceptionInfo(context.ExceptionPointers());
        return Platform::S_OK;
    });
}

Platform::HRESULT COMGlobalNotifications::UnhandledException(IVorskBinaryStream* context)
{
    return Receive(context, &Vorsk::GlobalNotifications::UnhandledException);
}

Platform::HRESULT COMGlobalNotifications::UnhandledExceptionInfo(IVorskBinaryStream* context)
{
    return Receive(context, nullptr);
}

Platform::HRESULT COMGlobalNotifications::UnexpectedException()
{
    return UnlockedGuard([&] {
        Sink()->UnexpectedException();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMGlobalNotifications::Terminate()
{
    return UnlockedGuard([&] {
        Sink()->Terminate();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMGlobalNotifications::AvailableDiskSpaceIsGettingLow(IVorskBinaryStream* context)
{
    return Receive(context, &Vorsk::GlobalNotifications::AvailableDiskSpaceIsGettingLow);
}

Platform::HRESULT COMGlobalNotifications::NoMoreAvailableDiskSpace(IVorskBinaryStream* context)
{
    return Receive(context, &Vorsk::GlobalNotifications::NoMoreAvailableDiskSpace);
}

Platform::HRESULT COMGlobalNotifications::NoMoreAvailableMemory(IVorskBinaryStream* context)
{
    return Receive(context, &Vorsk::GlobalNotifications::NoMoreAvailableMemory);
}

Platform::HRESULT COMGlobalNotifications::ForceShutdown(IVorskBinaryStream* reason)
{
    if (reason == nullptr)
        return Platform::E_POINTER;
    return UnlockedGuard([&] {
        Vorsk::SmartPtr<Vorsk::GlobalNotifications> sink = Sink();
        std::u16string text;
        {
            Vorsk::SmartPtr<Buffer> buffer(new Buffer(Vorsk::SmartPtr<IVorskBinaryStream>(reason)));
            Vorsk::BinaryStream binary(*buffer);
            binary >> text;
        }
        sink->ForceShutdown(text);
        return Platform::S_OK;
    });
}

} // namespace VorskCOM
