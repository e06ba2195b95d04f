#pragma once
// The dispatch interfaces of the conversion side that the root hands out,
// in slot order after IDispatch's, with the ids of their classes: the
// converters (IAdmin::get_Converters) and the custom converters
// (IAdmin::get_CustomConverters), and what a source holds of this side:
// its document types with their extensions and content types lists, and
// its XML-indexing settings with their document, record and metadata-field
// definitions. None of these classes is registered: their errors name
// "unknown class".

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace KytoAdmin {

struct KYTOADMIN_EXPORT IConverter : Platform::IDispatch {
    // {6B2D8F01-3E4C-4A7B-9CAD-1E2F3A4B5C01}
    static constexpr Platform::IID uuid = {0x6B2D8F01, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x01}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    virtual Platform::HRESULT get_HostName(Platform::BSTR* host) = 0;
    virtual Platform::HRESULT put_HostName(Platform::BSTR host) = 0;
    virtual Platform::HRESULT get_TempPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_TempPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_NumberOfThreads(std::int32_t* count) = 0;
    virtual Platform::HRESULT put_NumberOfThreads(std::int32_t count) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IConverter() = default;
};

struct KYTOADMIN_EXPORT IConverters : Platform::IDispatch {
    // {6B2D8F02-3E4C-4A7B-9CAD-1E2F3A4B5C02}
    static constexpr Platform::IID uuid = {0x6B2D8F02, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x02}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR hostName, Platform::BSTR tempPath,
                                  IConverter** converter) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IConverters() = default;
};

struct KYTOADMIN_EXPORT ICustomConverter : Platform::IDispatch {
    // {6B2D8F03-3E4C-4A7B-9CAD-1E2F3A4B5C03}
    static constexpr Platform::IID uuid = {0x6B2D8F03, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x03}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_ScriptPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_ScriptPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT get_ScriptLanguage(Platform::BSTR* language) = 0;
    virtual Platform::HRESULT put_ScriptLanguage(Platform::BSTR language) = 0;
    virtual Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ICustomConverter() = default;
};

struct KYTOADMIN_EXPORT ICustomConverters : Platform::IDispatch {
    // {6B2D8F04-3E4C-4A7B-9CAD-1E2F3A4B5C04}
    static constexpr Platform::IID uuid = {0x6B2D8F04, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x04}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR scriptPath, Platform::BSTR scriptLanguage,
                                  ICustomConverter** converter) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ICustomConverters() = default;
};

// The extensions of a document type: texts, counted from 1.
struct KYTOADMIN_EXPORT IExtensions : Platform::IDispatch {
    // {6B2D8F05-3E4C-4A7B-9CAD-1E2F3A4B5C05}
    static constexpr Platform::IID uuid = {0x6B2D8F05, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x05}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // The new count: the new text's position.
    virtual Platform::HRESULT Add(Platform::BSTR extension, std::int32_t* count) = 0;
    virtual Platform::HRESULT Remove(std::int32_t position) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IExtensions() = default;
};

// The content types of a document type: texts, counted from 1.
struct KYTOADMIN_EXPORT IContentTypes : Platform::IDispatch {
    // {6B2D8F09-3E4C-4A7B-9CAD-1E2F3A4B5C09}
    static constexpr Platform::IID uuid = {0x6B2D8F09, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x09}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // The new count: the new text's position.
    virtual Platform::HRESULT Add(Platform::BSTR contentType, std::int32_t* count) = 0;
    virtual Platform::HRESULT Remove(std::int32_t position) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IContentTypes() = default;
};

// One document type of a source.
struct KYTOADMIN_EXPORT IDocumentType : Platform::IDispatch {
    // {6B2D8F06-3E4C-4A7B-9CAD-1E2F3A4B5C06}
    static constexpr Platform::IID uuid = {0x6B2D8F06, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x06}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Action(Platform::BSTR* action) = 0;
    virtual Platform::HRESULT put_Action(Platform::BSTR action) = 0;
    virtual Platform::HRESULT get_ActionOnError(Platform::BSTR* action) = 0;
    virtual Platform::HRESULT put_ActionOnError(Platform::BSTR action) = 0;
    virtual Platform::HRESULT get_BindToConverter(Platform::BSTR* converter) = 0;
    virtual Platform::HRESULT put_BindToConverter(Platform::BSTR converter) = 0;
    virtual Platform::HRESULT get_CustomConverter(std::int32_t* converter) = 0;
    virtual Platform::HRESULT put_CustomConverter(std::int32_t converter) = 0;
    virtual Platform::HRESULT get_Extensions(IExtensions** extensions) = 0;
    virtual Platform::HRESULT get_ContentTypes(IContentTypes** types) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IDocumentType() = default;
};

struct KYTOADMIN_EXPORT IDocumentTypes : Platform::IDispatch {
    // {6B2D8F07-3E4C-4A7B-9CAD-1E2F3A4B5C07}
    static constexpr Platform::IID uuid = {0x6B2D8F07, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x07}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, IDocumentType** type) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IDocumentTypes() = default;
};

// One metadata field of an XML record definition.
struct KYTOADMIN_EXPORT IXMLMetaField : Platform::IDispatch {
    // {6B2D8F0F-3E4C-4A7B-9CAD-1E2F3A4B5C0F}
    static constexpr Platform::IID uuid = {0x6B2D8F0F, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0F}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_MetaName(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_MetaName(Platform::BSTR name) = 0;
    virtual Platform::HRESULT get_MetaValue(Platform::BSTR* value) = 0;
    virtual Platform::HRESULT put_MetaValue(Platform::BSTR value) = 0;

protected:
    ~IXMLMetaField() = default;
};

// The collections of the XML definitions share one order: items by ID,
// then the additions and removals, then items by name.
struct KYTOADMIN_EXPORT IXMLMetaFields : Platform::IDispatch {
    // {6B2D8F0E-3E4C-4A7B-9CAD-1E2F3A4B5C0E}
    static constexpr Platform::IID uuid = {0x6B2D8F0E, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0E}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR metaName, Platform::BSTR metaValue, IXMLMetaField** field) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IXMLMetaFields() = default;
};

// One record definition of an XML document definition.
struct KYTOADMIN_EXPORT IXMLRecordDefinition : Platform::IDispatch {
    // {6B2D8F0D-3E4C-4A7B-9CAD-1E2F3A4B5C0D}
    static constexpr Platform::IID uuid = {0x6B2D8F0D, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0D}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_XMLElement(Platform::BSTR* element) = 0;
    virtual Platform::HRESULT put_XMLElement(Platform::BSTR element) = 0;
    virtual Platform::HRESULT get_UID(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_UID(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_Body(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_Body(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_Title(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_Title(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_URI(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_URI(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_Date(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_Date(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_Excerpt(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_Excerpt(Platform::BSTR format) = 0;
    virtual Platform::HRESULT get_MetaFields(IXMLMetaFields** fields) = 0;
    virtual Platform::HRESULT get_DateFormat(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_DateFormat(Platform::BSTR format) = 0;

protected:
    ~IXMLRecordDefinition() = default;
};

struct KYTOADMIN_EXPORT IXMLRecordDefinitions : Platform::IDispatch {
    // {6B2D8F0C-3E4C-4A7B-9CAD-1E2F3A4B5C0C}
    static constexpr Platform::IID uuid = {0x6B2D8F0C, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0C}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR xmlElement, IXMLRecordDefinition** definition) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IXMLRecordDefinitions() = default;
};

// One XML document definition of a source: its record definitions.
struct KYTOADMIN_EXPORT IXMLDocumentDefinition : Platform::IDispatch {
    // {6B2D8F0B-3E4C-4A7B-9CAD-1E2F3A4B5C0B}
    static constexpr Platform::IID uuid = {0x6B2D8F0B, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0B}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_RecordDefinitions(IXMLRecordDefinitions** definitions) = 0;

protected:
    ~IXMLDocumentDefinition() = default;
};

struct KYTOADMIN_EXPORT IXMLDocumentDefinitions : Platform::IDispatch {
    // {6B2D8F0A-3E4C-4A7B-9CAD-1E2F3A4B5C0A}
    static constexpr Platform::IID uuid = {0x6B2D8F0A, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x0A}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(IXMLDocumentDefinition** definition) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IXMLDocumentDefinitions() = default;
};

// The XML-indexing settings of a source.
struct KYTOADMIN_EXPORT IXMLIndexing : Platform::IDispatch {
    // {6B2D8F08-3E4C-4A7B-9CAD-1E2F3A4B5C08}
    static constexpr Platform::IID uuid = {0x6B2D8F08, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x08}};

    virtual Platform::HRESULT get_IncludeExternalEntities(Platform::VARIANT_BOOL* include) = 0;
    virtual Platform::HRESULT put_IncludeExternalEntities(Platform::VARIANT_BOOL include) = 0;
    virtual Platform::HRESULT get_DocumentDefinitions(IXMLDocumentDefinitions** definitions) = 0;

protected:
    ~IXMLIndexing() = default;
};

// The classes (not registered).
struct KYTOADMIN_EXPORT Converters {
    // {6B2D8F11-3E4C-4A7B-9CAD-1E2F3A4B5C11}
    static constexpr Platform::CLSID uuid = {0x6B2D8F11, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x11}};
};
struct KYTOADMIN_EXPORT Converter {
    // {6B2D8F12-3E4C-4A7B-9CAD-1E2F3A4B5C12}
    static constexpr Platform::CLSID uuid = {0x6B2D8F12, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x12}};
};
struct KYTOADMIN_EXPORT CustomConverters {
    // {6B2D8F13-3E4C-4A7B-9CAD-1E2F3A4B5C13}
    static constexpr Platform::CLSID uuid = {0x6B2D8F13, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x13}};
};
struct KYTOADMIN_EXPORT CustomConverter {
    // {6B2D8F14-3E4C-4A7B-9CAD-1E2F3A4B5C14}
    static constexpr Platform::CLSID uuid = {0x6B2D8F14, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x14}};
};

struct KYTOADMIN_EXPORT Extensions {
    // {6B2D8F15-3E4C-4A7B-9CAD-1E2F3A4B5C15}
    static constexpr Platform::CLSID uuid = {0x6B2D8F15, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x15}};
};
struct KYTOADMIN_EXPORT DocumentType {
    // {6B2D8F16-3E4C-4A7B-9CAD-1E2F3A4B5C16}
    static constexpr Platform::CLSID uuid = {0x6B2D8F16, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x16}};
};
struct KYTOADMIN_EXPORT DocumentTypes {
    // {6B2D8F17-3E4C-4A7B-9CAD-1E2F3A4B5C17}
    static constexpr Platform::CLSID uuid = {0x6B2D8F17, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x17}};
};
struct KYTOADMIN_EXPORT XMLIndexing {
    // {6B2D8F18-3E4C-4A7B-9CAD-1E2F3A4B5C18}
    static constexpr Platform::CLSID uuid = {0x6B2D8F18, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x18}};
};
struct KYTOADMIN_EXPORT ContentTypes {
    // {6B2D8F19-3E4C-4A7B-9CAD-1E2F3A4B5C19}
    static constexpr Platform::CLSID uuid = {0x6B2D8F19, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x19}};
};
struct KYTOADMIN_EXPORT XMLDocumentDefinitions {
    // {6B2D8F1A-3E4C-4A7B-9CAD-1E2F3A4B5C1A}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1A, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1A}};
};
struct KYTOADMIN_EXPORT XMLDocumentDefinition {
    // {6B2D8F1B-3E4C-4A7B-9CAD-1E2F3A4B5C1B}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1B, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1B}};
};
struct KYTOADMIN_EXPORT XMLRecordDefinitions {
    // {6B2D8F1C-3E4C-4A7B-9CAD-1E2F3A4B5C1C}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1C, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1C}};
};
struct KYTOADMIN_EXPORT XMLRecordDefinition {
    // {6B2D8F1D-3E4C-4A7B-9CAD-1E2F3A4B5C1D}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1D, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1D}};
};
struct KYTOADMIN_EXPORT XMLMetaFields {
    // {6B2D8F1E-3E4C-4A7B-9CAD-1E2F3A4B5C1E}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1E, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1E}};
};
struct KYTOADMIN_EXPORT XMLMetaField {
    // {6B2D8F1F-3E4C-4A7B-9CAD-1E2F3A4B5C1F}
    static constexpr Platform::CLSID uuid = {0x6B2D8F1F, 0x3E4C, 0x4A7B, {0x9C, 0xAD, 0x1E, 0x2F, 0x3A, 0x4B, 0x5C, 0x1F}};
};

} // namespace KytoAdmin
