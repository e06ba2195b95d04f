#pragma once
// Texts crossing the COM methods of the host's calls: a BSTR made for an
// argument and freed at the end of its scope, and the text of a BSTR a
// method handed out (freed; null reads as empty).

#include <Platform/ComString.h>

#include <string>

namespace Tolvan::ConverterHostText {

class Scoped {
public:
    explicit Scoped(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
    }
    ~Scoped() { Platform::SysFreeString(m_Text); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    Platform::BSTR Get() const noexcept { return m_Text; }

private:
    Platform::BSTR m_Text;
};

inline std::u16string Take(Platform::BSTR text)
{
    std::u16string taken(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return taken;
}

// A new BSTR for an out parameter: E_OUTOFMEMORY when none can be made.
inline Platform::HRESULT Give(const std::u16string& text, Platform::BSTR* out)
{
    *out = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    return *out != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
}

} // namespace Tolvan::ConverterHostText
