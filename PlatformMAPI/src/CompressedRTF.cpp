// Compressed RTF.

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

namespace Platform {

extern "C" HRESULT WrapCompressedRTFStream(IStream* compressed, std::uint32_t, IStream** uncompressed)
{
    if (compressed == nullptr || uncompressed == nullptr)
        return E_INVALIDARG;
    *uncompressed = nullptr;
    return MAPI_E_NO_SUPPORT;
}

} // namespace Platform
