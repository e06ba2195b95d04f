#pragma once
// The identifiers of the conversion script objects: co-class tags (whose
// `uuid` is the class id), interface ids, and the application and type
// library ids the three classes are registered under.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersExport.h>

#include <Platform/ComGuid.h>

namespace COMZorvoConvertersWrappersNS {

// {65AAD815-136E-4FF2-9D31-05C7BFAE4FE5}
inline constexpr Platform::GUID LIBID_COMZorvoConvertersWrappers = {
    0x65AAD815, 0x136E, 0x4FF2, {0x9D, 0x31, 0x05, 0xC7, 0xBF, 0xAE, 0x4F, 0xE5}};
// {202D5717-B98E-47FA-BA7F-E1AA11C47A78}
inline constexpr Platform::GUID APPID_COMZorvoConvertersWrappers = {
    0x202D5717, 0xB98E, 0x47FA, {0xBA, 0x7F, 0xE1, 0xAA, 0x11, 0xC4, 0x7A, 0x78}};

// Co-classes.
struct COMZORVOCONVERTERSWRAPPERS_EXPORT DocumentInfo {
    static constexpr Platform::CLSID uuid = {0x5DE0534C, 0x9BD2, 0x47AC, {0xA3, 0x14, 0x8F, 0x79, 0x75, 0x8A, 0x2B, 0x11}};
};
struct COMZORVOCONVERTERSWRAPPERS_EXPORT PreConversion {
    static constexpr Platform::CLSID uuid = {0x7C781272, 0xA02D, 0x476D, {0xB9, 0x2D, 0xCD, 0xAF, 0x5F, 0x5C, 0x00, 0xB9}};
};
struct COMZORVOCONVERTERSWRAPPERS_EXPORT PostConversion {
    static constexpr Platform::CLSID uuid = {0xBE1BC4B2, 0x6971, 0x4DAD, {0xB9, 0x74, 0x4A, 0x71, 0x3F, 0x74, 0xB6, 0x7F}};
};

// Interfaces.
inline constexpr Platform::IID IID_IDocumentInfo = {0xC673EC01, 0x31A4, 0x40D9,
                                                    {0xA2, 0x7B, 0x82, 0x85, 0x39, 0x33, 0x21, 0x19}};
inline constexpr Platform::IID IID_IPreConversion = {0x9F95098F, 0x0319, 0x4D2B,
                                                     {0xBD, 0xD4, 0x69, 0xFE, 0x79, 0xB8, 0xF1, 0x65}};
inline constexpr Platform::IID IID_IPostConversion = {0x442A8090, 0x4AA7, 0x42C7,
                                                      {0xB8, 0x91, 0x90, 0x62, 0x23, 0x76, 0xF7, 0x9B}};

} // namespace COMZorvoConvertersWrappersNS
