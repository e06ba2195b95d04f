#pragma once
// The identifiers of the administration server: the co-class of the root
// object (whose `uuid` is its class id), its interface id, and the library
// id its class key names under "TypeLib". There are no type libraries on
// this platform: dispatch names come from each class's dispatch table.
// The other classes of the object model carry their own ids beside their
// interfaces; none of them is registered.

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>

namespace KytoAdmin {

// {7B5A54B2-F3B1-4036-AA1F-B01C854A610D}
inline constexpr Platform::GUID LIBID_KytoAdmin = {
    0x7B5A54B2, 0xF3B1, 0x4036, {0xAA, 0x1F, 0xB0, 0x1C, 0x85, 0x4A, 0x61, 0x0D}};

// The root administration object, "KytoAdmin.Admin.3.0".
struct KYTOADMIN_EXPORT Admin {
    // {3764AA1E-497B-4652-ABCB-012D0AD76005}
    static constexpr Platform::CLSID uuid = {0x3764AA1E, 0x497B, 0x4652, {0xAB, 0xCB, 0x01, 0x2D, 0x0A, 0xD7, 0x60, 0x05}};
};

// {5BA246C6-B993-480C-8A8C-16457A1F94C2}
inline constexpr Platform::IID IID_IAdmin = {0x5BA246C6, 0xB993, 0x480C, {0x8A, 0x8C, 0x16, 0x45, 0x7A, 0x1F, 0x94, 0xC2}};

// The ProgID of the root object; it has no version-independent name.
inline constexpr char16_t ADMIN_PROGID[] = u"KytoAdmin.Admin.3.0";

} // namespace KytoAdmin
