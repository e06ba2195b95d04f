#pragma once
// The browser's document interfaces, as far as the HTML essence library
// reads a loaded page through them (its MIME type description, its body's
// markup, saving it into a stream, and the browsers of its frames) and the
// objects a page hosts learn where they are (the page's domain). Only the
// slots those callers use are declared; the interface ids are the
// platform's. No browser engine exists on this platform: these serve
// callers (and tests) that provide such objects themselves.

#include <Platform/PlatformExport.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComStream.h>

#include <cstdint>

namespace Platform {

// {332C4425-26CB-11D0-B483-00C04FD90119}
inline constexpr IID IID_IHTMLDocument2 = {0x332C4425, 0x26CB, 0x11D0,
                                           {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// {3050F1FF-98B5-11CF-BB82-00AA00BDCE0B}
inline constexpr IID IID_IHTMLElement = {0x3050F1FF, 0x98B5, 0x11CF,
                                         {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// {7FD52380-4E07-101B-AE2D-08002B2EC713}
inline constexpr IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B,
                                               {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// {0000011B-0000-0000-C000-000000000046}
inline constexpr IID IID_IOleContainer = {0x0000011B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00000100-0000-0000-C000-000000000046}
inline constexpr IID IID_IEnumUnknown = {0x00000100, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}
inline constexpr IID IID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0,
                                         {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};

// EnumObjects flag: the objects embedded in the container.
inline constexpr std::uint32_t OLECONTF_EMBEDDINGS = 1;

// An element of a page.
struct PLATFORM_EXPORT IHTMLElement : IDispatch {
    // The element's markup with its own tags; the caller frees the text.
    virtual HRESULT get_outerHTML(BSTR* html) = 0;

protected:
    ~IHTMLElement() = default;
};

// A loaded page.
struct PLATFORM_EXPORT IHTMLDocument2 : IDispatch {
    // The description of the document's MIME type ("Text Document" for
    // plain text); the caller frees the text.
    virtual HRESULT get_mimeType(BSTR* description) = 0;
    // The body element, or null.
    virtual HRESULT get_body(IHTMLElement** body) = 0;
    // The host name of the page's address ("intranet.example" for
    // "http://intranet.example/setup.html"); empty for a page without one
    // (a local file). The caller frees the text.
    virtual HRESULT get_domain(BSTR* domain) = 0;

protected:
    ~IHTMLDocument2() = default;
};

// An object that saves itself into a stream.
struct PLATFORM_EXPORT IPersistStreamInit : IUnknown {
    // Writes the object at the stream's position; `clearDirty` non-zero
    // marks it saved.
    virtual HRESULT Save(IStream* stream, std::int32_t clearDirty) = 0;

protected:
    ~IPersistStreamInit() = default;
};

// Enumerates objects: Next hands out up to `count` references (the caller
// releases them) and answers S_OK when it gave all, S_FALSE when fewer.
struct PLATFORM_EXPORT IEnumUnknown : IUnknown {
    virtual HRESULT Next(std::uint32_t count, IUnknown** objects, std::uint32_t* fetched) = 0;

protected:
    ~IEnumUnknown() = default;
};

// A container of embedded objects (a page's frames).
struct PLATFORM_EXPORT IOleContainer : IUnknown {
    virtual HRESULT EnumObjects(std::uint32_t flags, IEnumUnknown** objects) = 0;

protected:
    ~IOleContainer() = default;
};

// A browser (the browser of a frame).
struct PLATFORM_EXPORT IWebBrowser2 : IDispatch {
    // The document the browser shows.
    virtual HRESULT get_Document(IDispatch** document) = 0;

protected:
    ~IWebBrowser2() = default;
};

} // namespace Platform
