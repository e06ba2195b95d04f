#pragma once
// A page as a browser hosts it, for the installer object's tests: the site
// handed to the object offers the browser service, whose document tells
// the page's domain. Each link of the chain can be left out, to stand for a
// host that lacks it.

#include <Platform/ComBrowser.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComNoTypeInfo.h>
#include <Platform/ComObjectSite.h>
#include <Platform/ComString.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace ZorvoSearchInstaller::Testing {

// Counting, and the interfaces the derived class finds.
template <class Derived, class Interface>
class FakeObject : public Interface {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = static_cast<Derived*>(this)->Find(iid);
        if (*object == nullptr)
            return Platform::E_NOINTERFACE;
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return count;
    }

protected:
    virtual ~FakeObject() = default;

private:
    std::atomic<std::uint32_t> m_References{1};
};

// A counted object whose IDispatch members nobody calls here.
template <class Derived, class Interface>
using FakeDispatch = FakeObject<Derived, Platform::NoTypeInfo<Interface>>;

// The page's document; `domain` empty of value: get_domain fails.
class FakeDocument final : public FakeDispatch<FakeDocument, Platform::IHTMLDocument2> {
public:
    explicit FakeDocument(std::optional<std::u16string> domain) : m_Domain(std::move(domain)) {}

    void* Find(Platform::REFIID iid)
    {
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IDispatch || iid == Platform::IID_IHTMLDocument2)
            return static_cast<Platform::IHTMLDocument2*>(this);
        return nullptr;
    }
    Platform::HRESULT get_mimeType(Platform::BSTR* description) override
    {
        *description = Platform::SysAllocString(u"HTML Document");
        return Platform::S_OK;
    }
    Platform::HRESULT get_body(Platform::IHTMLElement** body) override
    {
        *body = nullptr;
        return Platform::S_OK;
    }
    Platform::HRESULT get_domain(Platform::BSTR* domain) override
    {
        if (!m_Domain.has_value()) {
            *domain = nullptr;
            return Platform::E_FAIL;
        }
        *domain = Platform::SysAllocStringLen(m_Domain->data(), static_cast<std::uint32_t>(m_Domain->size()));
        return Platform::S_OK;
    }
    // The toolbar's slots, which the installer object never calls.
    Platform::HRESULT get_selection(Platform::IHTMLSelectionObject** selection) override
    {
        *selection = nullptr;
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT get_parentWindow(Platform::IHTMLWindow2** window) override
    {
        *window = nullptr;
        return Platform::E_NOTIMPL;
    }

private:
    std::optional<std::u16string> m_Domain;
};

// The browser showing the page; without a document, get_Document gives null.
class FakeBrowser final : public FakeDispatch<FakeBrowser, Platform::IWebBrowser2> {
public:
    explicit FakeBrowser(Platform::IDispatch* document) : m_Document(document) {}
    ~FakeBrowser() override
    {
        if (m_Document != nullptr)
            m_Document->Release();
    }

    void* Find(Platform::REFIID iid)
    {
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IDispatch || iid == Platform::IID_IWebBrowser2)
            return static_cast<Platform::IWebBrowser2*>(this);
        return nullptr;
    }
    Platform::HRESULT get_Document(Platform::IDispatch** document) override
    {
        *document = m_Document;
        if (m_Document != nullptr)
            m_Document->AddRef();
        return Platform::S_OK;
    }
    // The toolbar's slots, which the installer object never calls.
    Platform::HRESULT Navigate(Platform::BSTR, Platform::VARIANT*, Platform::VARIANT*, Platform::VARIANT*,
                               Platform::VARIANT*) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT get_Visible(Platform::VARIANT_BOOL*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT put_Visible(Platform::VARIANT_BOOL) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT get_Busy(Platform::VARIANT_BOOL*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT get_ReadyState(std::int32_t*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT get_LocationURL(Platform::BSTR*) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT Quit() override { return Platform::E_NOTIMPL; }
    Platform::HRESULT ShowBrowserBar(Platform::VARIANT*, Platform::VARIANT*, Platform::VARIANT*) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT get_HWND(std::intptr_t*) override { return Platform::E_NOTIMPL; }

private:
    Platform::IDispatch* m_Document;
};

// The site: the browser service when it has a browser; with `services`
// false it offers no IServiceProvider at all.
class FakeSite final : public FakeObject<FakeSite, Platform::IServiceProvider> {
public:
    FakeSite(Platform::IWebBrowser2* browser, bool services) : m_Browser(browser), m_Services(services) {}
    ~FakeSite() override
    {
        if (m_Browser != nullptr)
            m_Browser->Release();
    }

    void* Find(Platform::REFIID iid)
    {
        if (iid == Platform::IID_IUnknown || (m_Services && iid == Platform::IID_IServiceProvider))
            return static_cast<Platform::IServiceProvider*>(this);
        return nullptr;
    }
    Platform::HRESULT QueryService(Platform::REFGUID service, Platform::REFIID iid, void** object) override
    {
        *object = nullptr;
        if (service != Platform::SID_SWebBrowserApp || m_Browser == nullptr)
            return Platform::E_NOINTERFACE;
        return m_Browser->QueryInterface(iid, object);
    }

private:
    Platform::IWebBrowser2* m_Browser;
    bool m_Services;
};

// What a test's site lacks, if anything.
enum class SiteShape { WHOLE, NO_SERVICES, NO_BROWSER, NO_DOCUMENT, DOMAIN_FAILS };

// A site whose page has `domain`, with one reference for the caller.
inline Platform::IUnknown* MakePageSite(const std::u16string& domain, SiteShape shape = SiteShape::WHOLE)
{
    Platform::IWebBrowser2* browser = nullptr;
    if (shape != SiteShape::NO_BROWSER) {
        Platform::IDispatch* document = nullptr;
        if (shape != SiteShape::NO_DOCUMENT)
            document = new FakeDocument(shape == SiteShape::DOMAIN_FAILS ? std::nullopt
                                                                         : std::optional<std::u16string>(domain));
        browser = new FakeBrowser(document);
    }
    return new FakeSite(browser, shape != SiteShape::NO_SERVICES);
}

} // namespace ZorvoSearchInstaller::Testing
