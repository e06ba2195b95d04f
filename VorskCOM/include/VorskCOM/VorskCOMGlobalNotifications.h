#pragma once
// Process notifications across COM, both ways.
//
// GlobalNotifications is a library notification sink that forwards to an
// IVorskGlobalNotifications; COMGlobalNotifications is the COM object that
// forwards to a library sink. A notification's context (and the shutdown
// reason, in the binary string form) travels in a binary stream object.
// The sending side ignores the COM result codes; the receiving side runs
// in the method guard: a null stream answers E_POINTER, a stream that ends
// early or a library exception E_UNEXPECTED, and then no library call is
// made (or it failed).

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskSmartPtr.h>

namespace VorskCOM {

class VORSKCOM_EXPORT GlobalNotifications : public Vorsk::GlobalNotifications {
public:
    explicit GlobalNotifications(const Vorsk::SmartPtr<IVorskGlobalNotifications>& notifications);
    ~GlobalNotifications() override;

    void UnhandledException(const Vorsk::NotificationContext& context) override;
    // Sends a fresh context of the calling thread; the record does not travel.
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override;
    void UnexpectedException() override;
    void Terminate() override;
    void AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableMemory(const Vorsk::NotificationContext& context) override;
    void ForceShutdown(const std::u16string& reason) override;

private:
    using ContextMethod = Platform::HRESULT (IVorskGlobalNotifications::*)(IVorskBinaryStream*);
    void Send(ContextMethod method, const Vorsk::NotificationContext& context);

    Vorsk::SmartPtr<IVorskGlobalNotifications> m_Notifications;
};

class VORSKCOM_EXPORT COMGlobalNotifications
    : public Object<COMGlobalNotifications, VorskGlobalNotifications, IVorskGlobalNotifications> {
public:
    void Initialize(const Vorsk::SmartPtr<Vorsk::GlobalNotifications>& notifications);

    Platform::HRESULT UnhandledException(IVorskBinaryStream* context) override;
    // The library sink receives no record (none travels).
    Platform::HRESULT UnhandledExceptionInfo(IVorskBinaryStream* context) override;
    Platform::HRESULT UnexpectedException() override;
    Platform::HRESULT Terminate() override;
    Platform::HRESULT AvailableDiskSpaceIsGettingLow(IVorskBinaryStream* context) override;
    Platform::HRESULT NoMoreAvailableDiskSpace(IVorskBinaryStream* context) override;
    Platform::HRESULT NoMoreAvailableMemory(IVorskBinaryStream* context) override;
    Platform::HRESULT ForceShutdown(IVorskBinaryStream* reason) override;

private:
    using ContextOperation = void (Vorsk::GlobalNotifications::*)(const Vorsk::NotificationContext&);
    Platform::HRESULT Receive(IVorskBinaryStream* stream, ContextOperation operation);
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> Sink();

    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Notifications;
};

} // namespace VorskCOM
