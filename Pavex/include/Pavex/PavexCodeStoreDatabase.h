#pragma once
// One entry (a distribution unit) of the browser's record of downloaded
// components: HKEY_LOCAL_MACHINE "\Software\Microsoft\Code Store
// Database\Distribution Units\<id>", read when made, and deletable.
//
// Layout read, K being the unit's key:
//   K                        "Installer", "SystemComponent"
//   K\DownloadInformation    "CODEBASE", "INF", "OSD"
//   K\InstalledVersion       the default value (the version), "LastModified"
//   K\Contains\Files         value names: the files the unit holds
//   K\Contains\Java          value names: its Java classes
// A missing key reads as empty fields. "LastModified" ("Tue, 12 Dec 2000
// 23:49:58 GMT") is also read as a date-time, without time-zone shift; a
// text that does not read gives 0.

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/TimeUtils.h>

#include <memory>
#include <string>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(ECodeStoreDatabaseException, EPavexException);
PAVEX_DECLARE_EXCEPTION(ECSDDistributionUnitException, ECodeStoreDatabaseException);
PAVEX_DECLARE_EXCEPTION(ECSDDistributionUnitWindowsError, ECSDDistributionUnitException);

// A registry error while reading: "ECSDDistributionUnitWindowsError (Error
// code: %d)".
class PAVEX_EXPORT ECSDDistributionUnitReadError : public ECSDDistributionUnitWindowsError {
public:
    explicit ECSDDistributionUnitReadError(std::int32_t error);
    ~ECSDDistributionUnitReadError() override;
    const char* ClassName() const noexcept override;
    std::int32_t Error() const noexcept { return m_Error; }

private:
    std::int32_t m_Error;
};

// The key of the browser's record of downloaded components.
PAVEX_EXPORT extern const char* const DISTRIBUTION_UNITS_KEY;

class PAVEX_EXPORT TDistributionUnit {
public:
    // Precondition "PRE: AID <> ''". Reads the entry.
    explicit TDistributionUnit(const std::string& id);
    TDistributionUnit(const TDistributionUnit&) = delete;
    TDistributionUnit& operator=(const TDistributionUnit&) = delete;
    ~TDistributionUnit();

    const std::string& ID() const noexcept { return m_ID; }
    bool Dirty() const noexcept { return m_Dirty; }

    const std::string& Installer() const noexcept { return m_Installer; }
    void SetInstaller(const std::string& value);
    bool SystemComponent() const noexcept { return m_SystemComponent; }
    void SetSystemComponent(bool value);
    const std::string& Codebase() const noexcept { return m_Codebase; }
    void SetCodebase(const std::string& value);
    const std::string& INFPath() const noexcept { return m_INFPath; }
    void SetINFPath(const std::string& value);
    const std::string& OSDPath() const noexcept { return m_OSDPath; }
    void SetOSDPath(const std::string& value);
    const std::string& Version() const noexcept { return m_Version; }
    void SetVersion(const std::string& value);
    const std::string& LastModified() const noexcept { return m_LastModified; }
    // Also sets LastModifiedDate from the text (0 when empty or unreadable).
    void SetLastModified(const std::string& value);
    TDateTime LastModifiedDate() const noexcept { return m_LastModifiedDate; }

    // Any change of either list marks the unit dirty.
    TStringList* ContentFiles();
    TStringList* ContentJavaClasses();

    // Whether the entry's key exists.
    bool Exists();
    // Deletes the entry with its whole subtree (postcondition "POST: not
    // Exists"); registry failures raise the wrapper's errors.
    void Delete();

    // The entry's key below the root.
    std::string KeyName() const;

private:
    void Read();
    void CheckInvariant() const;

    std::unique_ptr<TPavexRegistry> m_Reg;
    bool m_Dirty = false;
    std::string m_ID;
    std::string m_Installer;
    bool m_SystemComponent = false;
    std::string m_Codebase;
    std::string m_INFPath;
    std::string m_OSDPath;
    std::string m_Version;
    std::string m_LastModified;
    TDateTime m_LastModifiedDate = 0;
    std::unique_ptr<TStringList> m_ContentFiles;
    std::unique_ptr<TStringList> m_ContentJavaClasses;
};

} // namespace Pavex
