/*
 * Declares the object that carries a document's values to a script and the script's changes back.
 * It is made either empty by the class object or filled by the factory, and from then on its state
 * changes only through the put_ methods. These, like the getters, take the lock through Guard in
 * their bodies, so the members need no locking of their own but must not be read outside it.
 */
#pragma once
// The document-information object ("KytoCustomConverter.DocumentInfo").

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <cstdint>
#include <string>
#include <vector>

namespace COMZorvoConvertersWrappersNS {

class CDocumentInfo : public VorskCOM::DispatchObject<CDocumentInfo, DocumentInfo, IDocumentInfo, 1, 0> {
public:
    // Empty, as the class object makes it.
    CDocumentInfo() = default;
    // The factory's object; the file extension is derived from `uri`.
    CDocumentInfo(const std::u16string& uri, const std::u16string& title, const std::u16string& author,
                  const Vorsk::DateTime& date, const std::u16string& collection, const std::u16string& source,
                  const std::vector<std::u16string>& summarySentences, const std::vector<std::u16string>& concepts,
                  const DocumentFields& fields);

    static const VorskCOM::DispatchTable& Table();

    // The extension of the last name of `uri` (see CreateDocumentInfoSP).
    static std::u16string FileExtensionOf(const std::u16string& uri);

    // Has no setter, like the extension, collection and source, so no modified bit exists for it.
    Platform::HRESULT get_URI(Platform::BSTR* uri) override;
    Platform::HRESULT get_FileExtension(Platform::BSTR* extension) override;
    Platform::HRESULT put_Title(Platform::BSTR title) override;
    Platform::HRESULT get_Title(Platform::BSTR* title) override;
    Platform::HRESULT put_Author(Platform::BSTR author) override;
    Platform::HRESULT get_Author(Platform::BSTR* author) override;
    Platform::HRESULT put_Date(Platform::DATE date) override;
    Platform::HRESULT get_Date(Platform::DATE* date) override;
    // A null pointer answers E_POINTER here, where the other getters answer E_INVALIDARG.
    Platform::HRESULT get_Accepted(Platform::VARIANT_BOOL* accepted) override;
    Platform::HRESULT put_Accepted(Platform::VARIANT_BOOL accepted) override;
    Platform::HRESULT get_Collection(Platform::BSTR* collection) override;
    Platform::HRESULT get_Source(Platform::BSTR* source) override;
    Platform::HRESULT get_SummarySentences(Platform::VARIANT* sentences) override;
    Platform::HRESULT put_SummarySentences(Platform::VARIANT sentences) override;
    Platform::HRESULT get_Concepts(Platform::VARIANT* concepts) override;
    Platform::HRESULT put_Concepts(Platform::VARIANT concepts) override;
    Platform::HRESULT get_FieldNames(Platform::SAFEARRAY** names) override;
    Platform::HRESULT get_Field(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT put_Field(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT get_ModifiedFlags(std::int32_t* flags) override;

private:
    // The bodies shared by the text getters, the text setters and the lists.
    Platform::HRESULT GetText(const std::u16string& text, Platform::BSTR* result) const;
    // `text` must be a member of this object, since the lock that Guard takes covers nothing else.
    // `flag` has to be the bit of that same member.
    Platform::HRESULT PutText(std::u16string& text, Platform::BSTR value, ModifiedFlag flag);
    Platform::HRESULT GetList(const std::vector<std::u16string>& list, Platform::VARIANT* result) const;
    // Sets `flag` before it reads `value`, while PutText sets its flag only after a successful
    // write.
    Platform::HRESULT PutList(std::vector<std::u16string>& list, const Platform::VARIANT& value, ModifiedFlag flag);

    std::u16string m_URI;
    // Computed once from the URI at construction; it stays valid because nothing changes m_URI
    // later.
    std::u16string m_FileExtension;
    std::u16string m_Title;
    std::u16string m_Author;
    Vorsk::DateTime m_Date;
    // Starts true, so a script that never touches Accepted lets the document through.
    bool m_Accepted = true;
    std::u16string m_Collection;
    std::u16string m_Source;
    std::vector<std::u16string> m_SummarySentences;
    std::vector<std::u16string> m_Concepts;
    // Keys keep their first spelling but compare without letter case: writing "AUTHOR" over
    // "Author" changes the value of the one entry.
    DocumentFields m_Fields;
    // ModifiedFlag bits, only ever added with |= by the setters, so they cover the whole life of
    // the object and not just the last call.
    std::uint32_t m_ModifiedFlags = 0;
};

} // namespace COMZorvoConvertersWrappersNS
