// A page for the installer object's scripted tests, as a COM server of its
// own ("ZorvoExplorerToolbarTest.Page"): a script hands it the installer
// object, and it hosts the object as a browser would, in a site whose
// browser (the headless test browser) shows a page of a chosen address.
// The same module serves the browser host's application class, so that the
// windows the object opens are test browsers the page can list.
//
//   Host(object, url)        sites the object in a page of `url`
//   Leave(object)            takes its site away
//   Load(object, text)       IPersistPropertyBag::Load from "name=value"
//                            lines; the result code
//   InitNew(object)          IPersistPropertyBag::InitNew; the result code
//   Windows()                the windows opened, one "url visible|hidden"
//                            line each, then "quits N bars M" of the pages

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComObjectSite.h>
#include <Platform/Utf8.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ToolbarTestPage {

using namespace Platform;
using PavexTestBrowser::TestBrowser;

// {0C0E3B6A-6A2D-4F0B-9B37-52C1C7A9E811}
inline constexpr IID IID_IToolbarTestPage = {0x0C0E3B6A, 0x6A2D, 0x4F0B,
                                              {0x9B, 0x37, 0x52, 0xC1, 0xC7, 0xA9, 0xE8, 0x11}};
// {6F3D9E51-2C84-4A6B-A1D0-93B0E5F47C22}
inline constexpr CLSID CLSID_ToolbarTestPage = {0x6F3D9E51, 0x2C84, 0x4A6B,
                                                 {0xA1, 0xD0, 0x93, 0xB0, 0xE5, 0xF4, 0x7C, 0x22}};

// Lets a script drive an installer object inside test browsers and read back, as text, what it
// did. Host and Leave reach the object through SiteOf, Load and InitNew through Persist, and both
// helpers ask it for the interface they need. Hosted pages and opened windows collect in two
// module-wide lists, filled by Host and by CreateWindowObject, and Windows reports from both.
// DllGetClassObject chooses between the page class and the browser class by class id.
struct IToolbarTestPage : IDispatch {
    static constexpr IID uuid = IID_IToolbarTestPage;
    virtual HRESULT Host(IDispatch* object, BSTR url) = 0;
    virtual HRESULT Leave(IDispatch* object) = 0;
    virtual HRESULT Load(IDispatch* object, BSTR text, std::int32_t* result) = 0;
    virtual HRESULT InitNew(IDispatch* object, std::int32_t* result) = 0;
    virtual HRESULT Windows(BSTR* text) = 0;

protected:
    // Protected and not virtual, so no one can delete an object through the interface; its
    // lifetime goes by reference counts.
    ~IToolbarTestPage() = default;
};

struct TestPageClass {
    static constexpr GUID uuid = CLSID_ToolbarTestPage;
};

// The pages hosted and the windows opened, for the module's life.
std::vector<Pavex::TComPtr<TestBrowser>>& Pages()
{
    // The list holds references, so a page's counters can still be read after the object has left
    // it.
    static std::vector<Pavex::TComPtr<TestBrowser>> pages;
    return pages;
}
std::vector<Pavex::TComPtr<TestBrowser>>& NewWindows()
{
    static std::vector<Pavex::TComPtr<TestBrowser>> windows;
    return windows;
}

// The page's site: its browser.
class PageSite final : public IServiceProvider {
public:
    explicit PageSite(TestBrowser* browser) : m_Browser(browser) {}
    // Success hands the caller a reference of its own to release; a refusal clears the pointer.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IServiceProvider) {
            *object = static_cast<IServiceProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        // The count is copied out first, because the member is gone once the object deletes
        // itself.
        const std::uint32_t left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    // Answers for the web browser service alone and passes the interface request on to the browser
    // of the page.
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        if (service != SID_SWebBrowserApp)
            return E_NOINTERFACE;
        return m_Browser->QueryInterface(iid, object);
    }

private:
    // Private, so that Release is the one way to destroy a site and it cannot be put on the stack.
    ~PageSite() = default;
    Pavex::TComPtr<TestBrowser> m_Browser;
    // Starts at one, the creator's reference, which Host releases after siting.
    std::uint32_t m_References = 1;
};

// A property bag of texts.
class TextBag final : public IPropertyBag {
public:
    // The bag lives on the stack of Load, so the counts below are constants and no interface is
    // given out. An object must not keep the bag beyond the call.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    // An absent name gives E_INVALIDARG, so the object can tell a missing property from an empty
    // one. The string returned is a fresh allocation that the caller has to free.
    HRESULT Read(const OLECHAR* name, VARIANT* value, IErrorLog*) override
    {
        const auto found = values.find(name);
        if (found == values.end())
            return E_INVALIDARG;
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocStringLen(found->second.data(), static_cast<std::uint32_t>(found->second.size()));
        return S_OK;
    }
    // Accepts and discards: nothing the object writes reaches the values.
    HRESULT Write(const OLECHAR*, VARIANT*) override { return S_OK; }
    std::map<std::u16string, std::u16string> values;
};

class TestPageObject : public VorskCOM::DispatchObject<TestPageObject, TestPageClass, IToolbarTestPage> {
public:
    // The names and dispatch ids by which scripts call the methods; built once, on first use.
    static const VorskCOM::DispatchTable& Table()
    {
        static const VorskCOM::DispatchTable table{
            VorskCOM::DispatchMethod<&IToolbarTestPage::Host>(u"Host", 1),
            VorskCOM::DispatchMethod<&IToolbarTestPage::Leave>(u"Leave", 2),
            VorskCOM::DispatchMethod<&IToolbarTestPage::Load>(u"Load", 3),
            VorskCOM::DispatchMethod<&IToolbarTestPage::InitNew>(u"InitNew", 4),
            VorskCOM::DispatchMethod<&IToolbarTestPage::Windows>(u"Windows", 5),
        };
        return table;
    }

    HRESULT Host(IDispatch* object, BSTR url) override
    {
        return Guard([&] {
            // A null BSTR counts as an empty string: SysStringLen gives 0 for it, and the literal
            // stands in for the pointer.
            const std::u16string address(url != nullptr ? url : u"", SysStringLen(url));
            Pavex::TComPtr<TestBrowser> page =
                TestBrowser::OpenHtml("<html><body>Install the toolbar</body></html>", "", NarrowToUtf8(address));
            // Listed before siting, so the page is counted by Windows even when the object refuses
            // the site.
            Pages().push_back(page);
            PageSite* site = new PageSite(page.Get());
            const HRESULT result = SiteOf(object, site);
            // Drops the creator's reference. From here the site lives only as long as the object
            // holds it, and is destroyed at once if SetSite took no reference.
            site->Release();
            return result;
        });
    }
    // A null site is how COM tells an object it is no longer hosted. The page stays in the list,
    // so its quits and bars still count.
    HRESULT Leave(IDispatch* object) override
    {
        return Guard([&] { return SiteOf(object, nullptr); });
    }
    // Two results are kept apart: the return value says whether the object supports the interface,
    // and `result` carries the code of its own Load, so a script can inspect a failure.
    HRESULT Load(IDispatch* object, BSTR text, std::int32_t* result) override
    {
        return Guard([&] {
            VorskCOM::CheckPointer(result);
            TextBag bag;
            const std::u16string lines(text != nullptr ? text : u"", SysStringLen(text));
            std::size_t start = 0;
            while (start < lines.size()) {
                std::size_t end = lines.find(u'\n', start);
                // The last line needs no newline: it runs to the end of the text, and the step
                // past it ends the loop.
                if (end == std::u16string::npos)
                    end = lines.size();
                const std::u16string line = lines.substr(start, end - start);
                const std::size_t equals = line.find(u'=');
                // Only the first equals sign splits, so "a=b=c" gives the value "b=c" to the name
                // "a". Lines without one are skipped, and a repeated name keeps its last value.
                if (equals != std::u16string::npos)
                    bag.values[line.substr(0, equals)] = line.substr(equals + 1);
                start = end + 1;
            }
            Pavex::TComPtr<IPersistPropertyBag> persist = Persist(object);
            if (!persist)
                return E_NOINTERFACE;
            *result = persist->Load(&bag, nullptr);
            return S_OK;
        });
    }
    HRESULT InitNew(IDispatch* object, std::int32_t* result) override
    {
        return Guard([&] {
            VorskCOM::CheckPointer(result);
            Pavex::TComPtr<IPersistPropertyBag> persist = Persist(object);
            if (!persist)
                return E_NOINTERFACE;
            *result = persist->InitNew();
            return S_OK;
        });
    }
    HRESULT Windows(BSTR* text) override
    {
        return Guard([&] {
            VorskCOM::CheckPointer(text);
            std::u16string lines;
            for (const Pavex::TComPtr<TestBrowser>& window : NewWindows()) {
                for (const TestBrowser::Navigation& navigation : window->navigations)
                    lines += navigation.url + u" ";
                lines += window->visible ? u"visible" : u"hidden";
                lines += u" bars " + WidenUtf8(std::to_string(window->bars.size())) + u"\n";
            }
            // The totals cover the hosted pages, not the opened windows, and stand last without a
            // newline.
            int quits = 0;
            std::size_t bars = 0;
            for (const Pavex::TComPtr<TestBrowser>& page : Pages()) {
                quits += page->quits;
                bars += page->bars.size();
            }
            lines += u"quits " + WidenUtf8(std::to_string(quits)) + u" bars " + WidenUtf8(std::to_string(bars));
            *text = SysAllocStringLen(lines.data(), static_cast<std::uint32_t>(lines.size()));
            return S_OK;
        });
    }

private:
    // Shared by Host and Leave, where `site` is null. The interface is needed for this one call
    // only and released straight after; an object without it returns its own failure code.
    static HRESULT SiteOf(IDispatch* object, IUnknown* site)
    {
        VorskCOM::CheckPointer(object);
        IObjectWithSite* sited = nullptr;
        const HRESULT found = object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&sited));
        if (FAILED(found))
            return found;
        const HRESULT result = sited->SetSite(site);
        sited->Release();
        return result;
    }
    static Pavex::TComPtr<IPersistPropertyBag> Persist(IDispatch* object)
    {
        VorskCOM::CheckPointer(object);
        IPersistPropertyBag* persist = nullptr;
        if (FAILED(object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))))
            return {};
        // Attach is given the reference that QueryInterface returned, so no Release follows here.
        // On failure the empty pointer makes the callers answer E_NOINTERFACE.
        return Pavex::TComPtr<IPersistPropertyBag>::Attach(persist);
    }
};

// The browser host's application: each object a new, hidden window.
HRESULT CreateWindowObject(REFIID iid, void** object)
{
    Pavex::TComPtr<TestBrowser> window = TestBrowser::OpenHtml("<html><body></body></html>", "", "about:blank");
    // Hidden from the start, so a window reported as visible was shown by someone later.
    window->visible = false;
    NewWindows().push_back(window);
    return window->QueryInterface(iid, object);
}

// Stateless and held in a static variable, so the reference counts are constants and
// QueryInterface needs no AddRef.
class WindowFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        // Checked first, since the next step writes through the pointer; refusing aggregation then
        // leaves it null.
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return CreateWindowObject(iid, object);
    }
    HRESULT LockServer(std::int32_t) override { return S_OK; }
};

// The registering and unregistering calls pass the length 2 by hand, so it has to change along
// with this table. The browser class has no version-independent name.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {&CLSID_ToolbarTestPage, u"ZorvoExplorerToolbarTest.Page.1", u"ZorvoExplorerToolbarTest.Page",
     u"Test page Class", u"Apartment"},
    {&CLSID_BrowserApplication, u"ZorvoExplorerToolbarTest.Browser.1", nullptr, u"Test browser application",
     u"Apartment"},
};

// An address inside this module, for its path.
[[gnu::visibility("hidden")]] void TestPageAnchor() {}

} // namespace ToolbarTestPage

// C linkage and default visibility let a loader find the entry points by their plain names.
#define TEST_PAGE_EXPORT extern "C" __attribute__((visibility("default")))

TEST_PAGE_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    if (clsid == Platform::CLSID_BrowserApplication) {
        // Static, because the pointer handed out is used after this call returns.
        static ToolbarTestPage::WindowFactory factory;
        return factory.QueryInterface(iid, object);
    }
    return VorskCOM::GetClassObjectOf<ToolbarTestPage::TestPageObject>(clsid, iid, object);
}

// The static window factory keeps no count of its users either, so there is nothing to tell when
// unloading would be possible.
TEST_PAGE_EXPORT Platform::HRESULT DllCanUnloadNow()
{
    // The pages and windows live as long as the process.
    return Platform::S_FALSE;
}

TEST_PAGE_EXPORT Platform::HRESULT DllRegisterServer()
{
    // The anchor's address leads to this module's own path; its hidden visibility keeps the name
    // from resolving to another module.
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&ToolbarTestPage::TestPageAnchor)),
        {ToolbarTestPage::REGISTRATIONS, 2});
}

TEST_PAGE_EXPORT Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses({ToolbarTestPage::REGISTRATIONS, 2});
}

#undef TEST_PAGE_EXPORT
