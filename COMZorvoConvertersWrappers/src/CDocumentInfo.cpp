/*
 * Holds one document's values for a script and records which of them the script wrote. Calls
 * arrive through the dispatch table or directly on the interface; the text and list properties
 * pass to four shared bodies, and the others do their work in place. Each body runs inside Guard,
 * where a failed check or allocation is thrown and comes out as the method's result. Setters
 * convert the incoming value before they store it, so a failed conversion leaves the old value
 * standing. The modified bits gather in one mask, which is read back after the script has run.
 */
#include "CDocumentInfo.h"

#include <VorskCOMHelper/VorskSafeArray.h>

#include <cmath>

namespace COMZorvoConvertersWrappersNS {

namespace DocumentInfoDetail {

// A BSTR argument's text up to its first NUL unit.
std::u16string TextToZero(Platform::BSTR text)
{
    // The length comes from the BSTR and not from a search for a terminator. Callers rule out a
    // null `text` before they get here.
    const std::u16string_view all(text, Platform::SysStringLen(text));
    // Without a NUL, find gives npos and substr keeps the whole text. With units a, b, NUL, c the
    // result is "ab".
    return std::u16string(all.substr(0, all.find(u'\0')));
}

// A new BSTR of `text` up to its first NUL unit.
Platform::BSTR NewText(std::u16string_view text)
{
    // Cut before the allocation, so that the length of the new BSTR matches the text a reader up
    // to the NUL would see.
    text = text.substr(0, text.find(u'\0'));
    Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    // Thrown rather than returned, because the result is the BSTR itself; the caller's Guard turns
    // it into the failure code.
    if (copy == nullptr)
        throw VorskCOM::Exception(Platform::E_OUTOFMEMORY, nullptr);
    return copy;
}

// An array of VT_BSTR variants, owned by the caller.
Platform::SAFEARRAY* NewArray(const std::vector<std::u16string>& strings)
{
    VorskCOM::BSTRSafeArray array(strings);
    // The array object reports a failed build as a null array, which must not reach a script as a
    // success.
    if (array.GetSafeArray() == nullptr)
        throw VorskCOM::Exception(Platform::E_OUTOFMEMORY, nullptr);
    // Ownership passes on here; without the release, the local `array` would still own what the
    // caller is given.
    return array.GetSafeArrayAndRelease();
}

} // namespace DocumentInfoDetail

// The extension is taken from the `uri` parameter and not from m_URI, so it does not depend on the
// order of the members. Accepted and the modified bits keep their defaults from the class, so the
// framework's own values do not count as changes.
CDocumentInfo::CDocumentInfo(const std::u16string& uri, const std::u16string& title, const std::u16string& author,
                             const Vorsk::DateTime& date, const std::u16string& collection,
                             const std::u16string& source, const std::vector<std::u16string>& summarySentences,
                             const std::vector<std::u16string>& concepts, const DocumentFields& fields)
    : m_URI(uri), m_FileExtension(FileExtensionOf(uri)), m_Title(title), m_Author(author), m_Date(date),
      m_Collection(collection), m_Source(source), m_SummarySentences(summarySentences), m_Concepts(concepts),
      m_Fields(fields)
{
}

const VorskCOM::DispatchTable& CDocumentInfo::Table()
{
    using namespace VorskCOM;
    // Built once, on the first call, and shared by all objects of the class. A getter and a setter
    // of one property carry the same name and the same id. In COM a DATE is a double and a
    // VARIANT_BOOL a short, so the C++ type alone does not tell them from plain numbers; Param and
    // Returns name the variant type where that matters.
    static const DispatchTable table{
        DispatchGet<&IDocumentInfo::get_URI>(u"URI", 1),
        DispatchGet<&IDocumentInfo::get_FileExtension>(u"FileExtension", 2),
        DispatchPut<&IDocumentInfo::put_Title>(u"Title", 3),
        DispatchGet<&IDocumentInfo::get_Title>(u"Title", 3),
        DispatchPut<&IDocumentInfo::put_Author>(u"Author", 4),
        DispatchGet<&IDocumentInfo::get_Author>(u"Author", 4),
        DispatchPut<&IDocumentInfo::put_Date>(u"Date", 5).Param(0, Platform::VT_DATE),
        DispatchGet<&IDocumentInfo::get_Date>(u"Date", 5).Returns(Platform::VT_DATE),
        DispatchGet<&IDocumentInfo::get_Accepted>(u"Accepted", 6).Returns(Platform::VT_BOOL),
        // The value as given, not made a boolean first: only VARIANT_TRUE
        // (a script's true) accepts, a script's 1 does not.
        DispatchPut<&IDocumentInfo::put_Accepted>(u"Accepted", 6),
        DispatchGet<&IDocumentInfo::get_Collection>(u"Collection", 7),
        DispatchGet<&IDocumentInfo::get_Source>(u"Source", 8),
        DispatchGet<&IDocumentInfo::get_SummarySentences>(u"SummarySentences", 9),
        DispatchPut<&IDocumentInfo::put_SummarySentences>(u"SummarySentences", 9),
        DispatchGet<&IDocumentInfo::get_Concepts>(u"Concepts", 10),
        DispatchPut<&IDocumentInfo::put_Concepts>(u"Concepts", 10),
        DispatchGet<&IDocumentInfo::get_FieldNames>(u"FieldNames", 11),
        DispatchGet<&IDocumentInfo::get_Field>(u"Field", 12),
        DispatchPut<&IDocumentInfo::put_Field>(u"Field", 12),
        DispatchGet<&IDocumentInfo::get_ModifiedFlags>(u"ModifiedFlags", 13),
    };
    return table;
}

std::u16string CDocumentInfo::FileExtensionOf(const std::u16string& uri)
{
    // The query mark counts as a separator too, so one backward search finds either the start of
    // the name or its end.
    constexpr std::u16string_view SEPARATORS = u"/\\?";
    const std::u16string_view text(uri);
    std::size_t begin = 0;
    std::size_t end = text.size();
    const std::size_t last = text.find_last_of(SEPARATORS);
    if (last != std::u16string_view::npos) {
        if (text[last] == u'?') {
            // The name is the path's last one, before the query.
            end = last;
            // With '?' at index 0, `last - 1` would wrap round to the largest index and the search
            // would find the '?' again. The test makes the name empty instead.
            const std::size_t before = last > 0 ? text.find_last_of(SEPARATORS, last - 1) : std::u16string_view::npos;
            begin = before != std::u16string_view::npos ? before + 1 : 0;
        } else {
            begin = last + 1;
        }
    }
    // For "/docs/report.pdf?x=1" the last separator is '?' at 16 and the one before it is '/' at
    // 5, so the name is the 10 units from 6, "report.pdf".
    const std::u16string_view name = text.substr(begin, end - begin);
    const std::size_t dot = name.rfind(u'.');
    // Only the text after the last dot counts: "a.tar.gz" gives "gz" and ".profile" gives
    // "profile". A name that ends in a dot gives the empty text, since substr accepts a start
    // equal to the size.
    return dot != std::u16string_view::npos ? std::u16string(name.substr(dot + 1)) : std::u16string();
}

// `text` is a reference to a member, so it is first read inside Guard, under the lock. Passing it
// by value would copy it before the lock is held.
Platform::HRESULT CDocumentInfo::GetText(const std::u16string& text, Platform::BSTR* result) const
{
    return Guard([&] {
        VorskCOM::CheckArgument(result != nullptr);
        *result = DocumentInfoDetail::NewText(text);
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::PutText(std::u16string& text, Platform::BSTR value, ModifiedFlag flag)
{
    return Guard([&] {
        VorskCOM::CheckArgument(value != nullptr);
        // May throw for lack of memory; the old text and the modified bits are then both
        // unchanged, because the bit is set only afterwards.
        text = DocumentInfoDetail::TextToZero(value);
        // Set even when the new text equals the old one: the bit tells of a write, not of a
        // difference.
        m_ModifiedFlags |= flag;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::GetList(const std::vector<std::u16string>& list, Platform::VARIANT* result) const
{
    return Guard([&] {
        VorskCOM::CheckArgument(result != nullptr);
        // The array is made before the type is set, so a failure leaves `result` as it came. Old
        // contents are overwritten without being freed, so the caller must pass a variant that
        // owns nothing.
        result->parray = DocumentInfoDetail::NewArray(list);
        result->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::PutList(std::vector<std::u16string>& list, const Platform::VARIANT& value,
                                         ModifiedFlag flag)
{
    return Guard([&] {
        // The bit first: a failed write still counts as one.
        m_ModifiedFlags |= flag;
        // Read into a list of its own, so that a failed write changes
        // nothing and an empty array empties the list.
        std::vector<std::u16string> read;
        // For example, a plain number given as Concepts fails here: the old concepts stay, yet
        // MODIFIED_CONCEPTS is already set.
        const Platform::HRESULT result = VorskCOM::SetWStringVFromVariant(value, read);
        if (Platform::SUCCEEDED(result))
            list = std::move(read);
        return result;
    });
}

Platform::HRESULT CDocumentInfo::get_URI(Platform::BSTR* uri)
{
    return GetText(m_URI, uri);
}

Platform::HRESULT CDocumentInfo::get_FileExtension(Platform::BSTR* extension)
{
    return GetText(m_FileExtension, extension);
}

Platform::HRESULT CDocumentInfo::put_Title(Platform::BSTR title)
{
    return PutText(m_Title, title, MODIFIED_TITLE);
}

Platform::HRESULT CDocumentInfo::get_Title(Platform::BSTR* title)
{
    return GetText(m_Title, title);
}

Platform::HRESULT CDocumentInfo::put_Author(Platform::BSTR author)
{
    return PutText(m_Author, author, MODIFIED_AUTHOR);
}

Platform::HRESULT CDocumentInfo::get_Author(Platform::BSTR* author)
{
    return GetText(m_Author, author);
}

Platform::HRESULT CDocumentInfo::put_Date(Platform::DATE date)
{
    return Guard([&] {
        // A NaN or infinite day count is no date at all: refused, as a date
        // the conversion throws on is.
        if (!std::isfinite(date))
            return Platform::E_UNEXPECTED;
        // Should the conversion throw, the assignment does not happen and the bit below stays
        // unset, unlike in PutList.
        m_Date = Vorsk::DateTime(date);
        m_ModifiedFlags |= MODIFIED_DATE;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::get_Date(Platform::DATE* date)
{
    return Guard([&] {
        VorskCOM::CheckArgument(date != nullptr);
        *date = m_Date.AsVariantTimeLocal();
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::get_Accepted(Platform::VARIANT_BOOL* accepted)
{
    return Guard([&] {
        VorskCOM::CheckPointer(accepted);
        *accepted = m_Accepted ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::put_Accepted(Platform::VARIANT_BOOL accepted)
{
    return Guard([&] {
        // VARIANT_TRUE is -1, so a 1 compares unequal and rejects. No modified bit is set, so the
        // verdict has to be read whatever ModifiedFlags says.
        m_Accepted = accepted == Platform::VARIANT_TRUE;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::get_Collection(Platform::BSTR* collection)
{
    return GetText(m_Collection, collection);
}

Platform::HRESULT CDocumentInfo::get_Source(Platform::BSTR* source)
{
    return GetText(m_Source, source);
}

Platform::HRESULT CDocumentInfo::get_SummarySentences(Platform::VARIANT* sentences)
{
    return GetList(m_SummarySentences, sentences);
}

Platform::HRESULT CDocumentInfo::put_SummarySentences(Platform::VARIANT sentences)
{
    return PutList(m_SummarySentences, sentences, MODIFIED_SUMMARY_SENTENCES);
}

Platform::HRESULT CDocumentInfo::get_Concepts(Platform::VARIANT* concepts)
{
    return GetList(m_Concepts, concepts);
}

Platform::HRESULT CDocumentInfo::put_Concepts(Platform::VARIANT concepts)
{
    return PutList(m_Concepts, concepts, MODIFIED_CONCEPTS);
}

Platform::HRESULT CDocumentInfo::get_FieldNames(Platform::SAFEARRAY** names)
{
    return Guard([&] {
        VorskCOM::CheckArgument(names != nullptr);
        std::vector<std::u16string> list;
        list.reserve(m_Fields.size());
        // The map's own order is the order of the names, so it follows WNoCase and not the order
        // in which fields were added.
        for (const auto& field : m_Fields)
            list.push_back(field.first);
        *names = DocumentInfoDetail::NewArray(list);
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::get_Field(Platform::BSTR name, Platform::VARIANT* value)
{
    return Guard([&] {
        VorskCOM::CheckArgument(value != nullptr);
        // A null name becomes an empty key, and so does a name that starts with a NUL; the check
        // below refuses them alike.
        const std::u16string key = name != nullptr ? DocumentInfoDetail::TextToZero(name) : std::u16string();
        VorskCOM::CheckArgument(!key.empty());
        // Uses find and not operator[], which would add an empty field under an unknown name
        // merely by reading it.
        const auto found = m_Fields.find(key);
        VorskCOM::CheckArgument(found != m_Fields.end());
        *value = found->second.AsWindowsVariant();
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::put_Field(Platform::BSTR name, Platform::VARIANT value)
{
    return Guard([&] {
        const std::u16string key = name != nullptr ? DocumentInfoDetail::TextToZero(name) : std::u16string();
        VorskCOM::CheckArgument(!key.empty());
        // Converted before the map is touched: if this throws, operator[] has not yet added an
        // empty field under the new name.
        Vorsk::Variant converted(value);
        // A name already there keeps the spelling it was first written in.
        m_Fields[key] = std::move(converted);
        // One bit stands for all fields, so a reader learns that some field was written but not
        // which one.
        m_ModifiedFlags |= MODIFIED_FIELDS;
        return Platform::S_OK;
    });
}

Platform::HRESULT CDocumentInfo::get_ModifiedFlags(std::int32_t* flags)
{
    return Guard([&] {
        // The bits add up: a script that wrote the title and a field reads 0x1 | 0x8 = 9.
        VorskCOM::CheckArgument(flags != nullptr);
        *flags = static_cast<std::int32_t>(m_ModifiedFlags);
        return Platform::S_OK;
    });
}

} // namespace COMZorvoConvertersWrappersNS
