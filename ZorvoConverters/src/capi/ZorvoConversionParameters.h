#pragma once
// The process-wide parameters of the plain entry points: the factory
// configuration and the temporary directory later conversions use, and the
// content types they know.
//
// The store is made once, on first use, and lives until the process ends.
// One lock guards the configuration and the directory: a conversion takes
// both at its start (Snapshot), and a change builds a new configuration
// aside and installs it only when the whole change succeeded, so a failed
// change leaves the store as it was and a running conversion keeps the
// configuration it took (counted).

#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskDetection/VorskFileDetection.h>

#include <Platform/ComResult.h>
#include <Platform/ComVariant.h>

#include <map>
#include <mutex>
#include <string>

namespace ZorvoConvertersNS::EntryPoints {

class ConversionParameters {
public:
    static ConversionParameters& Instance();

    // The document type of a content type, compared exactly; DOC_UNKNOWN
    // for one the table lacks.
    VorskDetection::DocumentTypes DocumentType(const std::u16string& contentType) const;

    // The configuration and directory a conversion starting now uses.
    void Snapshot(Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config, std::string& temporaryDirectory) const;

    // Sets one parameter (see SetConversionParameter); exceptions other
    // than the value's refused conversion pass to the caller.
    Platform::HRESULT Set(const std::u16string& name, const Platform::VARIANT& value);

    // The first existing directory among TMPDIR, TMP and TEMP, else /tmp.
    static std::string DefaultTemporaryDirectory();
    static bool IsDirectory(const std::string& path);

private:
    ConversionParameters();

    Platform::HRESULT SetStyleSheet(const Platform::VARIANT& value, ConvertersFactoryConfig& config) const;

    const std::map<std::u16string, VorskDetection::DocumentTypes> m_ContentTypes;
    mutable std::mutex m_Lock;
    Vorsk::SmartPtrToConst<ConvertersFactoryConfig> m_Config;
    std::string m_TemporaryDirectory;
};

} // namespace ZorvoConvertersNS::EntryPoints
