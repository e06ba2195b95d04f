/*
 * Lets scripts read and change the two texts of a mapping's section. Both getters go through
 * ReadValue, which checks section, value and connection, and then through HandOut, which makes the
 * BSTR for the caller. Both setters end in PutConfigValue, which gets the section and the pending
 * changes; the URI path has to pass a trial parse first. Escapes are decoded only on reading, so a
 * URI path can read back differently from the text that was written.
 */
#include "COMURIToFileMapping.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMURIToFileMappingDetail {

// A stored URI path as a script reads it: its escapes decoded; a text the
// parser refuses as it is stored.
std::u16string Readable(const std::u16string& stored)
{
    // An empty text is answered here and never reaches the parser.
    if (stored.empty())
        return stored;
    try {
        return VorskNetwork::URI(stored, false, true).GetUnescapedURI();
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return stored;
    }
}

} // namespace COMURIToFileMappingDetail

const VorskCOM::DispatchTable& COMURIToFileMapping::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // The getter and setter of a property share one ID, as COM automation expects: the caller's
    // invoke flags tell a read from a write.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IURIToFileMapping::get_ID>(u"ID", 1),
        DispatchGet<&IURIToFileMapping::get_FilePath>(u"FilePath", 2),
        DispatchPut<&IURIToFileMapping::put_FilePath>(u"FilePath", 2),
        DispatchGet<&IURIToFileMapping::get_URIPath>(u"URIPath", 3),
        DispatchPut<&IURIToFileMapping::put_URIPath>(u"URIPath", 3),
        DispatchMethod<&IURIToFileMapping::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 4),
    };
    return table;
}

std::u16string COMURIToFileMapping::ReadValue(const std::u16string& name)
{
    const SectionPtr& section = Section();
    if (section.IsNull())
        ThrowError(Platform::E_FAIL);
    if (!section->ValueExists(name, true))
        KytoAdmin::ReportError<COMURIToFileMapping>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name),
                                                    KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    // Tested last although the value comes from the section: without a connection, a missing value
    // is still reported as missing, and only an existing one gives the not-connected error.
    if (Connection().IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    return section->GetConstValue(name)->WSValue();
}

namespace COMURIToFileMappingDetail {

// Copies by counted length, so a null character inside the text survives. `out` is written only
// once the allocation has succeeded, and the new BSTR then belongs to the caller.
void HandOut(const std::u16string& text, Platform::BSTR* out)
{
    const Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    *out = copy;
}

} // namespace COMURIToFileMappingDetail

Platform::HRESULT COMURIToFileMapping::get_FilePath(Platform::BSTR* path)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(path);
        COMURIToFileMappingDetail::HandOut(ReadValue(ConfigHelpers::FILE_PATH_NAME), path);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMURIToFileMapping::put_FilePath(Platform::BSTR path)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(path);
        // Unlike put_URIPath, nothing is parsed here: whether the text is accepted is left to
        // PutConfigValue.
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::FILE_PATH_NAME, this, path);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMURIToFileMapping::get_URIPath(Platform::BSTR* path)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(path);
        // Decoding works on the copy ReadValue returned, so the section keeps its escapes: a
        // stored "/a%20b" is read as "/a b" and stays "/a%20b" in the section.
        COMURIToFileMappingDetail::HandOut(
            COMURIToFileMappingDetail::Readable(ReadValue(ConfigHelpers::URI_PATH_NAME)), path);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMURIToFileMapping::put_URIPath(Platform::BSTR path)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        VorskCOM::CheckPointer(path);
        const std::u16string given(path, Platform::SysStringLen(path));
        try {
            // Constructed only for the exception it may throw; the parsed object itself is
            // dropped. This has to come before PutConfigValue, so that a refused text touches
            // neither the section nor the pending changes.
            const VorskNetwork::URI parsed(given, false, true);
            static_cast<void>(parsed);
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
            KytoAdmin::ReportError<COMURIToFileMapping>(KYTOADMIN_MESSAGE(Messages::INVALID_ADDRESS, given),
                                                        KYTOADMIN_E_INVALID_ADDRESS);
        }
        // Stored as given, not as parsed.
        PutConfigValue(Section(), PendingChanges(), ConfigHelpers::URI_PATH_NAME, this, path);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMURIToFileMapping::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(*this, [&] {
        // The connection comes before the validity check here, the reverse of the other accessors,
        // so an element that is both invalid and disconnected reports the missing connection.
        if (Connection().IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        CheckValid();
        GetDefaultConfigValue(Section(), Connection(), name, this, value);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
