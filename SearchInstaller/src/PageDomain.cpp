#include "PageDomain.h"

#include "MachineRegistry.h"

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComObjectSite.h>
#include <Platform/ComString.h>

namespace ZorvoSearchInstaller {

namespace {

// One reference to an interface, released when it goes.
template <class I>
class Held {
public:
    Held() = default;
    ~Held()
    {
        if (m_Pointer != nullptr)
            m_Pointer->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    I* Get() const { return m_Pointer; }
    I* operator->() const { return m_Pointer; }
    void** Slot() { return reinterpret_cast<void**>(&m_Pointer); }
    I** Out() { return &m_Pointer; }

private:
    I* m_Pointer = nullptr;
};

char16_t FoldAscii(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

bool EqualNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

bool IsBlank(char16_t unit)
{
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

} // namespace

std::optional<std::u16string> PageDomainOf(Platform::IUnknown* site)
{
    if (site == nullptr)
        return std::nullopt;
    Held<Platform::IServiceProvider> services;
    if (Platform::FAILED(site->QueryInterface(Platform::IID_IServiceProvider, services.Slot())) ||
        services.Get() == nullptr)
        return std::nullopt;
    Held<Platform::IWebBrowser2> browser;
    if (Platform::FAILED(services->QueryService(Platform::SID_SWebBrowserApp, Platform::IID_IWebBrowser2,
                                                browser.Slot())) ||
        browser.Get() == nullptr)
        return std::nullopt;
    Held<Platform::IDispatch> document;
    if (Platform::FAILED(browser->get_Document(document.Out())) || document.Get() == nullptr)
        return std::nullopt;
    Held<Platform::IHTMLDocument2> page;
    if (Platform::FAILED(document->QueryInterface(Platform::IID_IHTMLDocument2, page.Slot())) ||
        page.Get() == nullptr)
        return std::nullopt;
    Platform::BSTR domain = nullptr;
    if (Platform::FAILED(page->get_domain(&domain))) {
        Platform::SysFreeString(domain);
        return std::nullopt;
    }
    std::u16string text(domain != nullptr ? domain : u"", Platform::SysStringLen(domain));
    Platform::SysFreeString(domain);
    return text;
}

std::vector<std::u16string> SplitDomainList(const std::u16string& text)
{
    std::vector<std::u16string> domains;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u';', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && IsBlank(text[first]))
            ++first;
        while (last > first && IsBlank(text[last - 1]))
            --last;
        if (last > first)
            domains.push_back(text.substr(first, last - first));
        start = end + 1;
    }
    return domains;
}

bool IsAllowedDomain(const std::u16string& domain)
{
    if (domain.empty())
        return false;
    for (const std::u16string& allowed : SplitDomainList(ReadMachineString(ALLOWED_DOMAINS_KEY, ALLOWED_DOMAINS_VALUE)))
        if (EqualNoCase(allowed, domain))
            return true;
    return false;
}

bool IsAllowedSite(Platform::IUnknown* site)
{
    const std::optional<std::u16string> domain = PageDomainOf(site);
    return domain.has_value() && IsAllowedDomain(*domain);
}

} // namespace ZorvoSearchInstaller
