#include "InstallerImage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace ZorvoSearchInstaller {

bool Sha256Of(std::span<const std::uint8_t> bytes, std::array<std::uint8_t, 32>& digest) noexcept
{
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    return context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
           EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == digest.size();
}

bool InstallerImage::Verify() const noexcept
{
    std::array<std::uint8_t, 32> digest{};
    return !bytes.empty() && Sha256Of(bytes, digest) && digest == sha256;
}

InstallerImage EmbeddedInstallerImage() noexcept
{
    InstallerImage image;
    image.bytes = std::span<const std::uint8_t>(ZorvoSearchInstaller_ImageBytes, ZorvoSearchInstaller_ImageSize);
    std::copy_n(ZorvoSearchInstaller_ImageSha256, image.sha256.size(), image.sha256.begin());
    return image;
}

} // namespace ZorvoSearchInstaller
