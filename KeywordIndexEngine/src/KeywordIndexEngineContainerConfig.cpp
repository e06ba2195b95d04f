/*
 * Holds the settings of an engine container: the configuration path, the index files path and
 * three sizes for the URI store. The size setters take KiB, store bytes capped at a maximum, and
 * then validate the configuration as a whole, not just the value they set. A configuration that
 * breaks the rules is reported by an exception. The class takes no lock of its own.
 */
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <algorithm>

namespace Tolvan {

namespace {

// KiB to bytes in 64 bits, so that a huge value reaches the bound instead
// of wrapping to a small size.
std::uint32_t ContainerSizeFromKiB(std::uint32_t kib, std::uint32_t bound)
{
    // For example, 4194305 KiB would wrap to 1024 bytes in 32 bits; here the product stays
    // 4294968320 and the bound is taken.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(kib) * 1024, bound));
}

} // namespace

// Copies are written out field by field. A new setting has to be added here, in operator= and in
// ValidRunningModifications, or it is silently lost or ignored.
KeywordIndexEngineContainerConfig::KeywordIndexEngineContainerConfig(const KeywordIndexEngineContainerConfig& other)
    : m_ConfigPath(other.m_ConfigPath),
      m_IndexFilesPath(other.m_IndexFilesPath),
      m_URICacheSize(other.m_URICacheSize),
      m_URIInfoGrowSize(other.m_URIInfoGrowSize),
      m_URIInfoCacheSize(other.m_URIInfoCacheSize)
{
}

KeywordIndexEngineContainerConfig& KeywordIndexEngineContainerConfig::operator=(
    const KeywordIndexEngineContainerConfig& other)
{
    if (this != &other) {
        m_ConfigPath = other.m_ConfigPath;
        m_IndexFilesPath = other.m_IndexFilesPath;
        m_URICacheSize = other.m_URICacheSize;
        m_URIInfoGrowSize = other.m_URIInfoGrowSize;
        m_URIInfoCacheSize = other.m_URIInfoCacheSize;
    }
    return *this;
}

std::string KeywordIndexEngineContainerConfig::GetConfigPathAsString() const
{
    return Platform::NarrowToUtf8(m_ConfigPath);
}

void KeywordIndexEngineContainerConfig::SetIndexFilesPath(const std::u16string& path)
{
    m_IndexFilesPath = path;
    if (VorskFile::PathT<char>(Platform::NarrowToUtf8(path)).IsFile())
        throw KIEInvalidIndexPath(KIE_MESSAGE(KIEMessages::INVALID_INDEX_PATH, path));
}

std::string KeywordIndexEngineContainerConfig::GetIndexFilesPathAsString() const
{
    return Platform::NarrowToUtf8(m_IndexFilesPath);
}

// Zero KiB stays zero and makes ValidateConfig throw. It also throws while either path is empty,
// so both paths have to be set before any size setter is called.
void KeywordIndexEngineContainerConfig::SetURICacheSize(std::uint32_t kib)
{
    m_URICacheSize = ContainerSizeFromKiB(kib, MAX_URI_CACHE_SIZE);
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetURIInfoGrowSize(std::uint32_t kib)
{
    m_URIInfoGrowSize = ContainerSizeFromKiB(kib, MAX_URI_INFO_GROW_SIZE);
    ValidateConfig();
}

void KeywordIndexEngineContainerConfig::SetURIInfoCacheSize(std::uint32_t kib)
{
    m_URIInfoCacheSize = ContainerSizeFromKiB(kib, MAX_URI_INFO_CACHE_SIZE);
    ValidateConfig();
}

// True only when all five settings are equal, so a difference in any of them makes the result
// false.
bool KeywordIndexEngineContainerConfig::ValidRunningModifications(
    const KeywordIndexEngineContainerConfig& other) const
{
    return m_ConfigPath == other.m_ConfigPath && m_IndexFilesPath == other.m_IndexFilesPath &&
           m_URICacheSize == other.m_URICacheSize && m_URIInfoGrowSize == other.m_URIInfoGrowSize &&
           m_URIInfoCacheSize == other.m_URIInfoCacheSize;
}

void KeywordIndexEngineContainerConfig::ValidateConfig()
{
    m_URICacheSize = std::min(m_URICacheSize, MAX_URI_CACHE_SIZE);
    m_URIInfoGrowSize = std::min(m_URIInfoGrowSize, MAX_URI_INFO_GROW_SIZE);
    m_URIInfoCacheSize = std::min(m_URIInfoCacheSize, MAX_URI_INFO_CACHE_SIZE);
    // The caps above never raise a value, so a zero size reaches this test and is refused.
    if (m_ConfigPath.empty() || m_IndexFilesPath.empty() || m_URICacheSize == 0 || m_URIInfoGrowSize == 0 ||
        m_URIInfoCacheSize == 0)
        throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::INVALID_CONFIGURATION));
}

} // namespace Tolvan
