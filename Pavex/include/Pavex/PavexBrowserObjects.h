#pragma once
// The building blocks of a browser's object model (the interfaces of
// Platform/ComBrowser.h), shared by every model the toolbar talks to: the
// headless test browser and the browser host over a real web engine.
//
//   TNoTypeInfo<I>          IDispatch of I without type information: the
//                           toolbar calls these objects through their
//                           vtables only, never by name
//   TBrowserObject<D, I...> an object counted on its own (deleted at 0),
//                           answering the interfaces I... in
//                           QueryInterface (IUnknown and IDispatch with
//                           the first)
//   TBrowserObjectPart<I...> a part of another object (a document's
//                           window, body or selection, a browser's
//                           document): counted as its owner
//   TCharacterRange<D>      a text range over the characters of a visible
//                           text: collapse, move/moveStart/moveEnd by
//                           characters, compareEndPoints and findText; the
//                           model gives the text and the rest
//   TBrowserEnumerator      IEnumUnknown over browsers (a document's
//                           frames)
//
// And the arguments every browser reads the same way: Navigate's flags,
// ShowBrowserBar's class id and show flag.

#include <Pavex/PavexComPtr.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComConnectionPoints.h>
#include <Platform/ComNoTypeInfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Pavex {

// ---- interface ids -------------------------------------------------------------------

// The ids QueryInterface answers with an interface of the model.
template <class I>
struct TBrowserInterfaceIds;

#define PAVEX_BROWSER_INTERFACE_IDS(Interface, ...)                                                                   \
    template <>                                                                                                        \
    struct TBrowserInterfaceIds<Platform::Interface> {                                                                 \
        static bool Matches(Platform::REFIID iid) noexcept                                                             \
        {                                                                                                              \
            for (const Platform::IID& id : {__VA_ARGS__})                                                              \
                if (iid == id)                                                                                         \
                    return true;                                                                                       \
            return false;                                                                                              \
        }                                                                                                              \
    };
PAVEX_BROWSER_INTERFACE_IDS(IWebBrowser2, Platform::IID_IWebBrowser2, Platform::IID_IWebBrowserApp)
PAVEX_BROWSER_INTERFACE_IDS(IConnectionPointContainer, Platform::IID_IConnectionPointContainer)
PAVEX_BROWSER_INTERFACE_IDS(IServiceProvider, Platform::IID_IServiceProvider)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLDocument2, Platform::IID_IHTMLDocument2)
PAVEX_BROWSER_INTERFACE_IDS(IOleContainer, Platform::IID_IOleContainer)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLWindow2, Platform::IID_IHTMLWindow2)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLElement, Platform::IID_IHTMLElement)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLBodyElement, Platform::IID_IHTMLBodyElement)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLSelectionObject, Platform::IID_IHTMLSelectionObject)
PAVEX_BROWSER_INTERFACE_IDS(IHTMLTxtRange, Platform::IID_IHTMLTxtRange)
PAVEX_BROWSER_INTERFACE_IDS(IEnumUnknown, Platform::IID_IEnumUnknown)
#undef PAVEX_BROWSER_INTERFACE_IDS

// ---- dispatch without type information ---------------------------------------------------

template <class I>
using TNoTypeInfo = Platform::NoTypeInfo<I>;

namespace BrowserObjectsDetail {

template <class I>
using Face = std::conditional_t<std::is_base_of_v<Platform::IDispatch, I>, TNoTypeInfo<I>, I>;

template <class First, class...>
struct FirstOf {
    using Type = First;
};

// The interfaces of an object: the face of each, and their lookup.
template <class... Interfaces>
class Faces : public Face<Interfaces>... {
protected:
    using First = typename FirstOf<Interfaces...>::Type;

    void* FindFace(Platform::REFIID iid) noexcept
    {
        if (iid == Platform::IID_IUnknown || (std::is_base_of_v<Platform::IDispatch, First> && iid == Platform::IID_IDispatch))
            return static_cast<First*>(this);
        void* found = nullptr;
        static_cast<void>(
            ((TBrowserInterfaceIds<Interfaces>::Matches(iid) ? (found = static_cast<Interfaces*>(this), true) : false) ||
             ...));
        return found;
    }
    Platform::HRESULT Answer(Platform::REFIID iid, void** object) noexcept
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        *object = FindFace(iid);
        if (*object == nullptr)
            return Platform::E_NOINTERFACE;
        static_cast<First*>(this)->AddRef();
        return Platform::S_OK;
    }
};

} // namespace BrowserObjectsDetail

// ---- counted objects and parts ---------------------------------------------------------

template <class Derived, class... Interfaces>
class TBrowserObject : public BrowserObjectsDetail::Faces<Interfaces...> {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override { return this->Answer(iid, object); }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return count;
    }
    // The object as IUnknown.
    Platform::IUnknown* Unknown() noexcept { return static_cast<typename TBrowserObject::First*>(this); }

protected:
    TBrowserObject() = default;
    ~TBrowserObject() = default;

private:
    std::atomic<std::uint32_t> m_References{0};
};

template <class... Interfaces>
class TBrowserObjectPart : public BrowserObjectsDetail::Faces<Interfaces...> {
public:
    explicit TBrowserObjectPart(Platform::IUnknown& owner) : m_Owner(&owner) {}
    TBrowserObjectPart(const TBrowserObjectPart&) = delete;
    TBrowserObjectPart& operator=(const TBrowserObjectPart&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override { return this->Answer(iid, object); }
    std::uint32_t AddRef() override { return m_Owner->AddRef(); }
    std::uint32_t Release() override { return m_Owner->Release(); }

protected:
    ~TBrowserObjectPart() = default;

private:
    Platform::IUnknown* m_Owner;
};

// ---- texts and arguments ---------------------------------------------------------------------

// A BSTR of the text for an out parameter.
inline Platform::HRESULT GiveBrowserString(std::u16string_view text, Platform::BSTR* out)
{
    if (out == nullptr)
        return Platform::E_POINTER;
    *out = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    return Platform::S_OK;
}

// The BSTR's characters (none for null).
inline std::u16string BrowserString(Platform::BSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text, Platform::SysStringLen(text));
}

// Gives an object, counted once more, for an out parameter (null too).
template <class I, class T>
Platform::HRESULT GiveCounted(T* object, I** out)
{
    if (out == nullptr)
        return Platform::E_POINTER;
    *out = object;
    if (object != nullptr)
        object->AddRef();
    return Platform::S_OK;
}

// Lower case of ASCII and Latin-1 letters, as the browsers' case-blind
// finding compares.
inline std::u16string BrowserLowerCase(std::u16string text)
{
    for (char16_t& c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    return text;
}

// Navigate's flags as a number (0 when missing or not a number).
inline std::int32_t NavigateFlags(Platform::VARIANT* flags)
{
    if (flags == nullptr)
        return 0;
    Platform::VARIANT converted;
    Platform::VariantInit(&converted);
    if (Platform::FAILED(Platform::VariantChangeType(&converted, flags, 0, Platform::VT_I4)))
        return 0;
    return converted.lVal;
}

// ShowBrowserBar's arguments: the bar's class id as text and whether to
// show it (shown when `show` is missing or empty). E_INVALIDARG for a
// class id that is no text or a flag that is no boolean.
inline Platform::HRESULT BrowserBarArguments(Platform::VARIANT* classId, Platform::VARIANT* show,
                                             std::u16string& clsid, bool& shown)
{
    if (classId == nullptr || classId->vt != Platform::VT_BSTR || classId->bstrVal == nullptr)
        return Platform::E_INVALIDARG;
    clsid = BrowserString(classId->bstrVal);
    shown = true;
    if (show != nullptr && show->vt != Platform::VT_EMPTY) {
        Platform::VARIANT converted;
        Platform::VariantInit(&converted);
        if (Platform::FAILED(Platform::VariantChangeType(&converted, show, 0, Platform::VT_BOOL)))
            return Platform::E_INVALIDARG;
        shown = converted.boolVal != Platform::VARIANT_FALSE;
    }
    return Platform::S_OK;
}

// ---- text ranges -----------------------------------------------------------------------------

// A range [start, end) of a visible text, in characters. Derived gives the
// text (SearchText, and its Length) and the range's page side: markup,
// text, copies, pasting, selecting and scrolling.
template <class Derived>
class TCharacterRange : public TBrowserObject<Derived, Platform::IHTMLTxtRange> {
public:
    Platform::HRESULT collapse(Platform::VARIANT_BOOL start) override
    {
        if (start != Platform::VARIANT_FALSE)
            m_End = m_Start;
        else
            m_Start = m_End;
        return Platform::S_OK;
    }
    Platform::HRESULT move(Platform::BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        return MoveEnds(unit, count, moved, TEnds::Both);
    }
    Platform::HRESULT moveStart(Platform::BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        return MoveEnds(unit, count, moved, TEnds::Start);
    }
    Platform::HRESULT moveEnd(Platform::BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        return MoveEnds(unit, count, moved, TEnds::End);
    }
    Platform::HRESULT compareEndPoints(Platform::BSTR how, Platform::IHTMLTxtRange* other, std::int32_t* result) override
    {
        auto* range = dynamic_cast<Derived*>(other);
        if (how == nullptr || range == nullptr || result == nullptr)
            return Platform::E_INVALIDARG;
        const std::u16string text = BrowserString(how);
        std::size_t mine = 0;
        std::size_t theirs = 0;
        if (text == u"StartToStart") {
            mine = m_Start;
            theirs = range->m_Start;
        } else if (text == u"StartToEnd") {
            mine = m_Start;
            theirs = range->m_End;
        } else if (text == u"EndToStart") {
            mine = m_End;
            theirs = range->m_Start;
        } else if (text == u"EndToEnd") {
            mine = m_End;
            theirs = range->m_End;
        } else {
            return Platform::E_INVALIDARG;
        }
        *result = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
        return Platform::S_OK;
    }
    // Forwards from the range's start within `count` characters (every
    // one for 0 and up), backwards from its end within -count; the range
    // then covers what was found.
    Platform::HRESULT findText(Platform::BSTR text, std::int32_t count, std::int32_t flags,
                               Platform::VARIANT_BOOL* success) override
    {
        if (success == nullptr)
            return Platform::E_POINTER;
        *success = Platform::VARIANT_FALSE;
        Clamp();
        const std::u16string needle = BrowserString(text);
        if (needle.empty())
            return Platform::S_OK;
        const bool matchCase = (flags & Platform::FINDTEXT_MATCHCASE) != 0;
        const std::u16string all = static_cast<Derived*>(this)->SearchText();
        const std::u16string haystack = matchCase ? all : BrowserLowerCase(all);
        const std::u16string key = matchCase ? needle : BrowserLowerCase(needle);
        std::size_t found = std::u16string::npos;
        if (count >= 0) {
            const std::size_t limit = std::min<std::size_t>(haystack.size(), m_Start + static_cast<std::size_t>(count));
            found = haystack.find(key, m_Start);
            if (found != std::u16string::npos && found + key.size() > limit)
                found = std::u16string::npos;
        } else {
            const std::size_t span = static_cast<std::size_t>(-static_cast<std::int64_t>(count));
            const std::size_t lower = m_End > span ? m_End - span : 0;
            if (m_End >= key.size()) {
                found = haystack.rfind(key, m_End - key.size());
                if (found != std::u16string::npos && found < lower)
                    found = std::u16string::npos;
            }
        }
        if (found == std::u16string::npos)
            return Platform::S_OK;
        m_Start = found;
        m_End = found + key.size();
        *success = Platform::VARIANT_TRUE;
        return Platform::S_OK;
    }

    std::size_t Start() const noexcept { return m_Start; }
    std::size_t End() const noexcept { return m_End; }

protected:
    TCharacterRange(std::size_t start, std::size_t end) : m_Start(start), m_End(std::max(start, end)) {}
    ~TCharacterRange() = default;

    // Keeps the range inside the text (which may have become shorter).
    void Clamp()
    {
        const std::size_t length = static_cast<Derived*>(this)->Length();
        m_End = std::min(m_End, length);
        m_Start = std::min(m_Start, m_End);
    }

    std::size_t m_Start;
    std::size_t m_End;

private:
    static bool Characters(Platform::BSTR unit)
    {
        return unit != nullptr && BrowserLowerCase(BrowserString(unit)) == u"character";
    }
    enum class TEnds { Both, Start, End };
    // Moves one end (the other follows when passed) or both, as far as
    // the text goes; `moved` gets the characters moved.
    Platform::HRESULT MoveEnds(Platform::BSTR unit, std::int32_t count, std::int32_t* moved, TEnds ends)
    {
        if (!Characters(unit))
            return Platform::E_INVALIDARG;
        Clamp();
        const std::size_t from = ends == TEnds::End ? m_End : m_Start;
        const std::size_t target = Moved(from, count);
        if (moved != nullptr)
            *moved = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(from);
        if (ends != TEnds::End)
            m_Start = target;
        if (ends != TEnds::Start)
            m_End = target;
        if (ends == TEnds::Start)
            m_End = std::max(m_End, m_Start);
        else
            m_Start = std::min(m_Start, m_End);
        return Platform::S_OK;
    }
    std::size_t Moved(std::size_t from, std::int32_t count)
    {
        const std::int64_t target = static_cast<std::int64_t>(from) + count;
        const auto length = static_cast<std::int64_t>(static_cast<Derived*>(this)->Length());
        return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, length));
    }
};

// ---- frames ----------------------------------------------------------------------------------

class TBrowserEnumerator final : public TBrowserObject<TBrowserEnumerator, Platform::IEnumUnknown> {
public:
    explicit TBrowserEnumerator(std::vector<TComPtr<Platform::IWebBrowser2>> browsers) : m_Browsers(std::move(browsers)) {}

    Platform::HRESULT Next(std::uint32_t count, Platform::IUnknown** objects, std::uint32_t* fetched) override
    {
        std::uint32_t given = 0;
        while (given < count && m_Next < m_Browsers.size()) {
            Platform::IUnknown* browser = m_Browsers[m_Next++].Get();
            browser->AddRef();
            objects[given++] = browser;
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? Platform::S_OK : Platform::S_FALSE;
    }

    // A new enumerator, counted once, for an out parameter.
    static Platform::HRESULT Give(std::vector<TComPtr<Platform::IWebBrowser2>> browsers, Platform::IEnumUnknown** out)
    {
        if (out == nullptr)
            return Platform::E_POINTER;
        *out = new TBrowserEnumerator(std::move(browsers));
        (*out)->AddRef();
        return Platform::S_OK;
    }

private:
    friend class TBrowserObject<TBrowserEnumerator, Platform::IEnumUnknown>;
    ~TBrowserEnumerator() = default;

    std::vector<TComPtr<Platform::IWebBrowser2>> m_Browsers;
    std::size_t m_Next = 0;
};

} // namespace Pavex
