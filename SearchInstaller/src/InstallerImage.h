#pragma once
// The companion program's installer, carried by the module as an embedded
// executable image: its bytes in the module's read-only data, its length
// beside them as a 32-bit count, and the SHA-256 digest the build computed
// from the file it embedded. The image is run only when its bytes still
// have that digest.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <array>
#include <cstdint>
#include <span>

namespace ZorvoSearchInstaller {

struct ZORVOSEARCHINSTALLER_EXPORT InstallerImage {
    std::span<const std::uint8_t> bytes;
    std::array<std::uint8_t, 32> sha256{};

    // Whether the bytes have the recorded digest (false when the digest
    // cannot be computed).
    bool Verify() const noexcept;
};

// The image embedded in this module.
ZORVOSEARCHINSTALLER_EXPORT InstallerImage EmbeddedInstallerImage() noexcept;

// The SHA-256 digest of `bytes`; false when it cannot be computed.
ZORVOSEARCHINSTALLER_EXPORT bool Sha256Of(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& digest) noexcept;

} // namespace ZorvoSearchInstaller

// The generated data (cmake/EmbedInstallerImage.cmake).
extern "C" {
extern const std::uint8_t ZorvoSearchInstaller_ImageBytes[];
extern const std::uint32_t ZorvoSearchInstaller_ImageSize;
extern const std::uint8_t ZorvoSearchInstaller_ImageSha256[32];
}
