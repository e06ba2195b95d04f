#pragma once
// The converter host's process notifications: the first processor fault,
// or the first call of the terminate handler, leaves one core file and one
// text crash report, "KytoCOMConverter_<yymmdd_HHMMSS>.dmp" and ".txt"
// (0600, created exclusively, never through a link), in the dump folder
// (created with its parents when the object is made, and again at the
// crash when it went meanwhile). A process writes at most one pair, however many
// of its threads fail and however many notification objects it made. A
// worker thread's exception, and the disk and memory notifications, write
// nothing.

#include <COMConverter/COMConverterExport.h>

#include <VorskBase/VorskGlobalNotifications.h>

#include <atomic>
#include <string>

namespace Tolvan {

class COMCONVERTER_EXPORT Notifications : public Vorsk::GlobalNotifications {
public:
    // `folder`: the dump folder (a final "/" is added when missing), made
    // 0700 with its missing parents.
    explicit Notifications(const std::string& folder);
    ~Notifications() override;

    void UnhandledException(const Vorsk::NotificationContext& context) override;
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override;
    // Both write the files without a failure record; the caller aborts.
    void UnexpectedException() override;
    void Terminate() override;
    void AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& context) override;
    void NoMoreAvailableMemory(const Vorsk::NotificationContext& context) override;

    const char* DumpFolder() const noexcept { return m_Folder; }

private:
    // Allocates nothing: it runs on the crash path.
    void WriteDumps(const Platform::ExceptionPointers* pointers) noexcept;

    static constexpr std::size_t PATH_SIZE = 4096;
    std::atomic<bool> m_Armed{true};
    char m_Folder[PATH_SIZE] = {};
};

} // namespace Tolvan
