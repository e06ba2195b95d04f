#pragma once
// The COM values the entry points handle: interface references, strings and
// the partitions they build from browser documents.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaPartitions.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>
#include <string_view>

namespace KestrovaNS {

// The interface `iid` of an object, held; null when it does not offer it.
template <class Interface>
Vorsk::SmartPtr<Interface> QueryFor(Platform::IUnknown* object, const Platform::IID& iid)
{
    void* found = nullptr;
    if (object == nullptr || Platform::FAILED(object->QueryInterface(iid, &found)) || found == nullptr)
        return {};
    return Vorsk::SmartPtr<Interface>(static_cast<Interface*>(found), false);
}

// A string received from a COM call, freed with the holder.
class KESTROVA_EXPORT ReceivedString {
public:
    ReceivedString() = default;
    ~ReceivedString() { Platform::SysFreeString(m_Text); }
    ReceivedString(const ReceivedString&) = delete;
    ReceivedString& operator=(const ReceivedString&) = delete;

    Platform::BSTR* Out() { return &m_Text; }
    // The text; a null string is empty.
    std::u16string_view View() const
    {
        return m_Text != nullptr ? std::u16string_view(m_Text, Platform::SysStringLen(m_Text))
                                 : std::u16string_view();
    }

private:
    Platform::BSTR m_Text = nullptr;
};

// A new partition stream (a memory buffer of 16384-byte blocks) holding the
// UTF-8 form of `text`.
KESTROVA_EXPORT HtmlDocPartitions::Stream Utf8Stream(std::u16string_view text);
// A new empty partition stream.
KESTROVA_EXPORT HtmlDocPartitions::Stream NewPartitionStream();

// Replaces the variant's value with a copy of `text` as a string: nothing
// when the old value cannot be cleared; the error E_OUTOFMEMORY in place of
// a string that cannot be allocated.
KESTROVA_EXPORT void StoreString(Platform::VARIANT& variant, const std::u16string& text);

// Fills `root` from the browser document and, depth first, its frames:
// each embedded browser showing an HTML document becomes a child partition
// (kept also when it cannot be read). The result is that of reading the
// root document.
KESTROVA_EXPORT Platform::HRESULT ReadBrowserFrames(Platform::IHTMLDocument2& document, HtmlDocPartitions& root);
// Fills one partition from one document: its content type, and its bytes as
// the document saves them (with their detected charset), or else the markup
// of its body in UTF-8.
KESTROVA_EXPORT Platform::HRESULT ReadBrowserDocument(Platform::IHTMLDocument2& document, HtmlDocPartitions& partition);

} // namespace KestrovaNS
