#pragma once
// The dual interfaces that conversion scripts see, in slot order after
// IDispatch's. Scripts reach the members through IDispatch under the
// names of the dispatch tables (get_X and put_X are the property X).
//
// Every method holds its object's lock for its whole run and lets no
// exception out. Text results are new BSTRs holding the text up to its
// first NUL unit; the caller frees them, as it frees the arrays and the
// references of the other results.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersIds.h>

#include <VorskCOM/VorskCOMInterfaces.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace COMZorvoConvertersWrappersNS {

// Bits of IDocumentInfo's ModifiedFlags: which values a script wrote. A
// writing method sets its bit (also when the write then fails, for the
// two lists) and nothing clears it; Accepted has no bit.
enum ModifiedFlag : std::uint32_t {
    MODIFIED_TITLE = 0x1,
    MODIFIED_AUTHOR = 0x2,
    MODIFIED_DATE = 0x4,
    MODIFIED_FIELDS = 0x8,
    MODIFIED_SUMMARY_SENTENCES = 0x10,
    MODIFIED_CONCEPTS = 0x20,
};

// A document's information ("DocumentInfo" to scripts). URI, file
// extension, collection and source are read-only.
struct IDocumentInfo : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IDocumentInfo;
    // E_INVALIDARG for a null out pointer.
    virtual Platform::HRESULT get_URI(Platform::BSTR* uri) = 0;
    virtual Platform::HRESULT get_FileExtension(Platform::BSTR* extension) = 0;
    // E_INVALIDARG for a null BSTR (nothing changes); the empty text is a title.
    virtual Platform::HRESULT put_Title(Platform::BSTR title) = 0;
    virtual Platform::HRESULT get_Title(Platform::BSTR* title) = 0;
    virtual Platform::HRESULT put_Author(Platform::BSTR author) = 0;
    virtual Platform::HRESULT get_Author(Platform::BSTR* author) = 0;
    // An OLE automation date read as local time (as Vorsk::DateTime reads
    // it: a number that names no date gives the epoch). A NaN or infinite
    // date answers E_UNEXPECTED and changes nothing.
    virtual Platform::HRESULT put_Date(Platform::DATE date) = 0;
    virtual Platform::HRESULT get_Date(Platform::DATE* date) = 0;
    // E_POINTER for a null out pointer.
    virtual Platform::HRESULT get_Accepted(Platform::VARIANT_BOOL* accepted) = 0;
    // Only VARIANT_TRUE accepts: any other value, 1 included, rejects.
    virtual Platform::HRESULT put_Accepted(Platform::VARIANT_BOOL accepted) = 0;
    virtual Platform::HRESULT get_Collection(Platform::BSTR* collection) = 0;
    virtual Platform::HRESULT get_Source(Platform::BSTR* source) = 0;
    // A VT_ARRAY | VT_VARIANT value: one VT_BSTR element per sentence, from 0.
    virtual Platform::HRESULT get_SummarySentences(Platform::VARIANT* sentences) = 0;
    // An array of strings or of variants (each converted to text) replaces
    // the list, an empty array included; anything else answers
    // E_INVALIDARG (or the array's own failure) and leaves the list as it
    // was. The modified bit is set either way.
    virtual Platform::HRESULT put_SummarySentences(Platform::VARIANT sentences) = 0;
    virtual Platform::HRESULT get_Concepts(Platform::VARIANT* concepts) = 0;
    virtual Platform::HRESULT put_Concepts(Platform::VARIANT concepts) = 0;
    // The field names in their order (letter case ignored), as written
    // first, as an array of VT_BSTR variants.
    virtual Platform::HRESULT get_FieldNames(Platform::SAFEARRAY** names) = 0;
    // The field of that name, letter case ignored. E_INVALIDARG for a null
    // or empty name, a null out pointer or a name no field has (the out
    // value is then left untouched).
    virtual Platform::HRESULT get_Field(Platform::BSTR name, Platform::VARIANT* value) = 0;
    // Sets or adds the field; a value of a kind fields do not hold
    // (arrays, objects...) gives an empty field. E_INVALIDARG for a null or
    // empty name.
    virtual Platform::HRESULT put_Field(Platform::BSTR name, Platform::VARIANT value) = 0;
    // The ModifiedFlag bits.
    virtual Platform::HRESULT get_ModifiedFlags(std::int32_t* flags) = 0;

protected:
    ~IDocumentInfo() = default;
};

// What a custom conversion script converts ("PreConversion"): the
// document's bytes, and the buffer the script writes the document to
// convert next into. An object made by class id holds neither: its
// getters answer E_UNEXPECTED with a null result.
struct IPreConversion : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IPreConversion;
    // The same object on every call, with a reference for the caller.
    // E_POINTER for a null out pointer.
    virtual Platform::HRESULT get_InputData(VorskCOM::IVorskBinaryData** data) = 0;
    virtual Platform::HRESULT get_OutputData(VorskCOM::IVorskBinaryData** data) = 0;

protected:
    ~IPreConversion() = default;
};

// What a conversion produced, for a post-conversion script
// ("PostConversion"). An object made by class id holds nothing (as above).
struct IPostConversion : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IPostConversion;
    // The converted text's bytes, with a reference for the caller.
    // E_INVALIDARG for a null out pointer.
    virtual Platform::HRESULT get_ConvertedData(VorskCOM::IVorskBinaryData** data) = 0;

protected:
    ~IPostConversion() = default;
};

} // namespace COMZorvoConvertersWrappersNS
