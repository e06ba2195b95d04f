#pragma once
// The conversion module's process notifications: the first processor
// fault, or the first call of the terminate handler, leaves one core file
// and one text crash report ("KytoConverter_<yymmdd_HHMMSS>.dmp" and
// ".txt"); an exception that only ends a worker thread leaves none.
//
// The dump folder is chosen at start-up, while allocating is still safe:
// the content of the flag file "KYTO_ENABLE_PROXY_CONVERSION_DUMP.FLAG" in
// the (trusted) flag directory (trimmed of line ends and blanks, with a final "/"
// added), else "<program folder>/../CoreDumps/". It is created (0700, with
// its missing parents) only when a crash comes; when it cannot be, the
// private temporary directory takes the files. The files are made 0600,
// exclusively, never through a link: they may hold documents and
// passwords.

#include <VorskBase/VorskGlobalNotifications.h>

#include <atomic>
#include <string>

namespace KytoConverterNS {

// The flag file that names the dump folder.
inline constexpr char DUMP_FLAG[] = "KYTO_ENABLE_PROXY_CONVERSION_DUMP.FLAG";

// The dump folder for a program at `programPath`, given the dump flag
// file's content (null: the flag is off).
std::string DumpFolder(const std::string* flagContent, const std::string& programPath);

class CrashNotifications : public Vorsk::GlobalNotifications {
public:
    // `folder` ends with "/"; `fallback` is used when it cannot be made.
    CrashNotifications(const std::string& folder, const std::string& fallback);

    // A worker thread's exception: no dump.
    void UnhandledException(const Vorsk::NotificationContext&) override {}
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override;
    // The caller aborts afterwards.
    void UnexpectedException() override;
    void Terminate() override;

    // Whether a crash has written (or begun to write) its files.
    bool Written() const noexcept { return !m_Allowed.load(); }

private:
    void WriteDumps(const Platform::ExceptionPointers* pointers) noexcept;

    static constexpr std::size_t PATH_SIZE = 4096;
    char m_Folder[PATH_SIZE] = {};
    char m_Fallback[PATH_SIZE] = {};
    std::atomic<bool> m_Allowed{true};
};

} // namespace KytoConverterNS
