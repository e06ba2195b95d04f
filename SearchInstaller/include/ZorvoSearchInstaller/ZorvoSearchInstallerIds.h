#pragma once
// The identifiers of the installer server: the co-class of the installer
// object (whose `uuid` is its class id), its dual interface, the library id
// its class key names under "TypeLib", its ProgIDs and the dispatch
// identifiers of its members. There are no type libraries on this
// platform: dispatch names come from the class's dispatch table.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

namespace ZorvoSearchInstaller {

// The library "ZORVOSEARCHINSTALLERLib", version 1.0.
// {2C2DF0BF-0B9C-48F2-A74A-5A699F14419A}
inline constexpr Platform::GUID LIBID_ZORVOSEARCHINSTALLERLib = {
    0x2C2DF0BF, 0x0B9C, 0x48F2, {0xA7, 0x4A, 0x5A, 0x69, 0x9F, 0x14, 0x41, 0x9A}};
inline constexpr unsigned TYPE_LIBRARY_MAJOR = 1;
inline constexpr unsigned TYPE_LIBRARY_MINOR = 0;

// The installer object, co-class ZorvoSearchInstallerObject.
struct ZORVOSEARCHINSTALLER_EXPORT ZorvoSearchInstallerObject {
    // {4B86BA3B-73BA-422D-B20D-05F31681157C}
    static constexpr Platform::CLSID uuid = {0x4B86BA3B, 0x73BA, 0x422D,
                                             {0xB2, 0x0D, 0x05, 0xF3, 0x16, 0x81, 0x15, 0x7C}};
};

// {DA0C35BC-76D5-45E3-85EE-47A3CB191A81}
inline constexpr Platform::IID IID_IZorvoSearchInstallerObject = {
    0xDA0C35BC, 0x76D5, 0x45E3, {0x85, 0xEE, 0x47, 0xA3, 0xCB, 0x19, 0x1A, 0x81}};

inline constexpr char16_t INSTALLER_PROGID[] = u"ZorvoSearchInstaller.ZorvoSearchInstallerObject.1";
inline constexpr char16_t INSTALLER_VERSION_INDEPENDENT_PROGID[] = u"ZorvoSearchInstaller.ZorvoSearchInstallerObject";
// The description of the class and of both ProgIDs.
inline constexpr char16_t INSTALLER_DESCRIPTION[] = u"ZorvoSearchInstallerObject Class";

// Dispatch identifiers, in slot order.
inline constexpr Platform::DISPID DISPID_INSTALL = 0x60020000;
inline constexpr Platform::DISPID DISPID_UNINSTALL = 0x60020001;
inline constexpr Platform::DISPID DISPID_IS_INSTALLED = 0x60020002;
inline constexpr Platform::DISPID DISPID_IS_ANOTHER_EDITION_INSTALLED = 0x60020003;

} // namespace ZorvoSearchInstaller
