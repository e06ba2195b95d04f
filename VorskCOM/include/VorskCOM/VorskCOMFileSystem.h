#pragma once
// File operations for scripts: "VorskCOM.VorskFileSystem".
//
// Text files are read and written as Windows-1252 bytes without a byte
// order mark; paths are UTF-8 on this platform. SetEveryonePermissions is
// the safe form of the design's grant of full access to everyone: it gives
// every local user read (and, on folders, search) access and the
// administrators' group (the "kyto-admin" group of the platform) read,
// write and search access, through POSIX ACL entries, with the same
// default entries on folders so that new files inherit them (mode bits
// where the file system has no ACLs). It works on the path itself: a
// symbolic link is refused (E_INVALIDARG) and nothing it points at changes.
// Every method runs in the method guard under the object lock and publishes
// no error information.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <string>

namespace VorskCOM {

class VORSKCOM_EXPORT VorskCOMFileSystem
    : public DispatchObject<VorskCOMFileSystem, VorskFileSystem, IVorskFileSystem, 1, 70> {
public:
    static const DispatchTable& Table();

    Platform::HRESULT FileExists(Platform::BSTR path, std::int16_t* exists) override;
    Platform::HRESULT DateLastModified(Platform::BSTR path, double* date) override;
    Platform::HRESULT ReadTextFile(Platform::BSTR path, Platform::BSTR* text) override;
    Platform::HRESULT WriteTextFile(Platform::BSTR path, Platform::BSTR text, std::int16_t overwrite) override;
    Platform::HRESULT GetFolderFiles(Platform::BSTR folder, Platform::VARIANT* files) override;
    Platform::HRESULT SetEveryonePermissions(Platform::BSTR path) override;

    // The group granted read and write access (tests choose another).
    static void SetAdministratorsGroup(const std::string& name);
};

} // namespace VorskCOM
