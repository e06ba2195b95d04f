#pragma once
// ActiveContentFilter: what of a crawled page the rendering given to
// clients (the highlighted page, the cached copy) may hold. A search page
// streams that rendering into its own document, so nothing of it may run
// there or change what the search page's own markup means:
//
//   - script, iframe, frame, object, embed, applet and base elements are
//     dropped (a script with its content), and so is a META refresh;
//   - every "on..." attribute is dropped, and every attribute whose value
//     holds a "javascript:" or "vbscript:" address; an address attribute
//     (href, src, action...) keeps only an address of the usual schemes
//     (http, https, ftp, file, mailto, news, nntp, irc, tel) or a relative
//     one, and a "data:" address only where an image is shown and only of
//     an image type; a value that could hide a scheme behind a reference
//     the table does not know ("&colon;") goes too;
//   - relative addresses are resolved against the page's base element
//     (the converter writes the document's own address as one), which
//     itself goes, so that links and images still lead where they led;
//   - comments, marked sections, processing instructions and server
//     sections go; a DOCTYPE stays when it is plain;
//   - every tag kept is written anew from what was parsed: its name, and
//     each attribute as key="value" with "<", ">" and quotation marks of
//     the value as references, so that a browser reads exactly the tag
//     that was checked, whatever the page's own spelling; text and the
//     raw text of a style have their "<" written as "&lt;", so that no
//     text starts a tag (not in SVG or MathML either, where a style's text
//     is markup).
//
// Text, layout (style elements and attributes, classes), images, forms
// and links stay. One page per object, one thread at a time.

#include <VorskParser/VorskHtmlStreamParserBase.h>
#include <VorskParser/VorskHtmlStreamParserCallback.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace VorskNetwork {
class URI;
}

namespace Tolvan {

class ActiveContentFilter {
public:
    ActiveContentFilter();
    ~ActiveContentFilter();
    ActiveContentFilter(const ActiveContentFilter&) = delete;
    ActiveContentFilter& operator=(const ActiveContentFilter&) = delete;

    // The name (lower case) of a tag kept, valid until the next element,
    // and whether it ends an element.
    struct TagName {
        const std::u16string* name = nullptr;
        bool endTag = false;
    };

    // Lets one element of the page into the rendering: what the rendering
    // holds of it (`text` itself, or the filter's own text, valid until the
    // next element; `tag` is set for a tag), or null when it goes. After a
    // plaintext start tag (`plainText`) every text is the caller's to
    // escape and passes as it is.
    const std::u16string* Pass(VorskParser::ElementType type, const std::u16string& text, bool plainText,
                               TagName& tag);

private:
    const std::u16string* PassTag(const std::u16string& text, TagName& tag);
    // `text`, or the filter's copy of it with its "<" escaped.
    const std::u16string* WithoutLessThan(const std::u16string& text);
    // Whether the attribute stays; `value` (as parsed, references kept)
    // may become the resolved address.
    bool KeepAttribute(const std::u16string& element, const std::u16string& key, std::u16string& value);
    // Whether an address (decoded as a browser reads it) is one the
    // rendering may hold in this attribute of this element.
    bool SafeAddress(const std::u16string& element, const std::u16string& key, const std::u16string& decoded) const;
    // `value` resolved against the base, when there is one and it is relative.
    void Resolve(std::u16string& value) const;
    void ResolveAgainstBase(std::u16string& value) const;
    void TakeBase(const std::u16string& attributes);

    VorskParser::HtmlStreamParserBaseT<char16_t> m_TagParser;
    // Inside a script element: everything up to its end tag goes.
    bool m_InScript = false;
    // The page's base address, from its first base element with one.
    std::unique_ptr<VorskNetwork::URI> m_Base;
    bool m_BaseSeen = false;
    // The addresses resolved so far, as written and resolved: at most
    // RESOLVED_KEPT of them, so that a page's size does not size it.
    static constexpr std::size_t RESOLVED_KEPT = 2048;
    mutable std::unordered_map<std::u16string, std::u16string> m_Resolved;
    // Scratch.
    std::u16string m_Name;
    std::u16string m_Attributes;
    std::u16string m_Rebuilt;
    std::u16string m_Key;
    std::u16string m_Value;
    mutable std::u16string m_Decoded;
};

} // namespace Tolvan
