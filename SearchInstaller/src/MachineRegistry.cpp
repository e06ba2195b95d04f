#include "MachineRegistry.h"

#include <Platform/Registry.h>

#include <cstring>
#include <vector>

namespace ZorvoSearchInstaller {

namespace {

// An opened key, closed when it goes.
class OpenedKey {
public:
    OpenedKey() = default;
    ~OpenedKey()
    {
        if (m_Opened)
            Platform::RegCloseKey(m_Key);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    bool Open(Platform::HKEY root, const char16_t* key)
    {
        m_Opened = Platform::RegOpenKeyExW(root, key, 0, Platform::KEY_QUERY_VALUE, &m_Key) == 0;
        return m_Opened;
    }
    bool Create(Platform::HKEY root, const char16_t* key)
    {
        m_Opened = Platform::RegCreateKeyExW(root, key, Platform::REG_OPTION_NON_VOLATILE, Platform::KEY_WRITE,
                                             &m_Key, nullptr) == 0;
        return m_Opened;
    }
    Platform::HKEY Get() const { return m_Key; }

private:
    Platform::HKEY m_Key{};
    bool m_Opened = false;
};

} // namespace

std::u16string ReadMachineString(const char16_t* key, const char16_t* name)
{
    OpenedKey opened;
    if (!opened.Open(Platform::HKEY_LOCAL_MACHINE, key))
        return {};
    // Ask the size, then read; a value that grew in between is asked again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        if (Platform::RegQueryValueExW(opened.Get(), name, &type, nullptr, &size) != 0)
            return {};
        if (type != Platform::REG_SZ && type != Platform::REG_EXPAND_SZ)
            return {};
        std::vector<std::uint8_t> data(size);
        const Platform::LSTATUS read = Platform::RegQueryValueExW(opened.Get(), name, &type, data.data(), &size);
        if (read == ERANGE)
            continue;
        if (read != 0 || (type != Platform::REG_SZ && type != Platform::REG_EXPAND_SZ))
            return {};
        std::u16string text(size / sizeof(char16_t), u'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
        // Up to the first null unit (a text stored with or without one).
        const std::size_t end = text.find(u'\0');
        if (end != std::u16string::npos)
            text.resize(end);
        return text;
    }
    return {};
}

std::int32_t ReadMachineNumber(const char16_t* key, const char16_t* name)
{
    OpenedKey opened;
    if (!opened.Open(Platform::HKEY_LOCAL_MACHINE, key))
        return -1;
    std::uint32_t type = 0;
    std::uint32_t number = 0;
    std::uint32_t size = sizeof number;
    if (Platform::RegQueryValueExW(opened.Get(), name, &type, reinterpret_cast<std::uint8_t*>(&number), &size) != 0 ||
        type != Platform::REG_DWORD || size != sizeof number)
        return -1;
    return static_cast<std::int32_t>(number);
}

bool WriteUserString(const char16_t* key, const char16_t* name, const std::u16string& text)
{
    OpenedKey opened;
    if (!opened.Create(Platform::HKEY_CURRENT_USER, key))
        return false;
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    return Platform::RegSetValueExW(opened.Get(), name, Platform::REG_SZ,
                                    reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                    static_cast<std::uint32_t>(bytes)) == 0;
}

} // namespace ZorvoSearchInstaller
