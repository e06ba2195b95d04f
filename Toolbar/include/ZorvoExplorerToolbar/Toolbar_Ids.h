#pragma once
// The toolbar server's identities: its two classes (the band and the
// installer object), the installer's interface and the library's id, their
// ProgIDs (the library name "MarivellExplorerToolbar", a point and the class
// name) and the installer's dispatch ids.

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

namespace Toolbar {

// {B7C1E2A4-5D36-4F8B-A1C9-3E2D4F6A7B81}
inline constexpr Platform::CLSID CLSID_ExplorerToolbar = {0xB7C1E2A4, 0x5D36, 0x4F8B,
                                                          {0xA1, 0xC9, 0x3E, 0x2D, 0x4F, 0x6A, 0x7B, 0x81}};
// {C4D2F3B5-6E47-4A9C-B2DA-4F3E5A7B8C92}
inline constexpr Platform::CLSID CLSID_ToolbarInstaller = {0xC4D2F3B5, 0x6E47, 0x4A9C,
                                                           {0xB2, 0xDA, 0x4F, 0x3E, 0x5A, 0x7B, 0x8C, 0x92}};
// {D5E3A4C6-7F58-4BAD-83EB-5A4F6B8C9DA3}
inline constexpr Platform::IID IID_IToolbarInstaller = {0xD5E3A4C6, 0x7F58, 0x4BAD,
                                                        {0x83, 0xEB, 0x5A, 0x4F, 0x6B, 0x8C, 0x9D, 0xA3}};
// {E6F4B5D7-8A69-4CBE-94FC-6B5A7C9DAEB4}
inline constexpr Platform::GUID LIBID_MarivellExplorerToolbar = {0xE6F4B5D7, 0x8A69, 0x4CBE,
                                                                 {0x94, 0xFC, 0x6B, 0x5A, 0x7C, 0x9D, 0xAE, 0xB4}};

inline constexpr const char16_t* BAND_PROGID = u"MarivellExplorerToolbar.ExplorerToolbar";
inline constexpr const char16_t* INSTALLER_PROGID = u"MarivellExplorerToolbar.Installer";

inline constexpr Platform::DISPID DISPID_TOOLBAR_INSTALL = 1;
inline constexpr Platform::DISPID DISPID_TOOLBAR_SHOWTOOLBAR = 2;
inline constexpr Platform::DISPID DISPID_TOOLBAR_UNINSTALL = 3;
inline constexpr Platform::DISPID DISPID_TOOLBAR_INSTALLED = 7;
inline constexpr Platform::DISPID DISPID_TOOLBAR_BUILDNUMBER = 10;

} // namespace Toolbar
