#pragma once
// The one callback interface of XML parse events.
//
// A consumer derives from SAXInterface and overrides the callbacks it
// needs. Every callback answers true to let the parse go on and false to
// stop it; a stop ends Parser::Parse with XMLParsingException. The base
// class keeps the errors, fatal errors and warnings the reader reports, in
// arrival order, for the caller to inspect after the parse; it never clears
// them, so an object used for a second parse keeps the reports of the first.
//
// The locator given to DocumentLocator stays valid until the parse call
// returns; the locator given to an error callback and the attributes given
// to StartElement are valid during that call only. An object serves one
// parse at a time, on the thread that calls Parse.

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskXML {

class SAXInterface {
public:
    // One report of the reader.
    struct ErrorDefinition : public Vorsk::RefCounted {
        std::int32_t Code = 0;  // the reader's status code
        std::u16string Message; // the reader's text
        std::int32_t ColumnNumber = 0;
        std::int32_t LineNumber = 0;
        std::u16string PublicId;
        std::u16string SystemId;
    };
    using ErrorList = Vorsk::RefCountVector<ErrorDefinition, Vorsk::SmartPtrToConst<ErrorDefinition>>;

    // Where the reader is. Lines and columns are 1-based. PublicId and
    // SystemId leave the string unchanged when the reader has none.
    class Locator {
    public:
        virtual std::int32_t ColumnNumber() const = 0;
        virtual std::int32_t LineNumber() const = 0;
        virtual void PublicId(std::u16string& id) const = 0;
        virtual void SystemId(std::u16string& id) const = 0;

    protected:
        ~Locator() = default;
    };

    struct AttributeInfo {
        std::u16string NamespaceURI;
        std::u16string LocalName;
        std::u16string QName;
        std::u16string Type;
        std::u16string Value;
    };

    // The attributes of one start tag.
    class Attributes {
    public:
        virtual std::int32_t Length() const = 0;
        // Fills the five fields for the attribute at a zero-based index.
        virtual void Item(std::int32_t index, AttributeInfo& info) const = 0;
        // The QName, or the Value, that Item gives, alone: for a reader
        // that looks at the name before it wants the value.
        virtual void QualifiedName(std::int32_t index, std::u16string& name) const;
        virtual void Value(std::int32_t index, std::u16string& value) const;

    protected:
        ~Attributes() = default;
    };

    SAXInterface() = default;
    SAXInterface(const SAXInterface&) = default;
    SAXInterface& operator=(const SAXInterface&) = default;
    virtual ~SAXInterface();

    virtual bool DocumentLocator(const Locator& locator);
    virtual bool StartDocument();
    virtual bool EndDocument();
    virtual bool StartPrefixMapping(const std::u16string& prefix, const std::u16string& namespaceURI);
    virtual bool EndPrefixMapping(const std::u16string& prefix);
    virtual bool StartElement(const std::u16string& namespaceURI, const std::u16string& localName,
                              const std::u16string& qualifiedName, const Attributes& attributes);
    virtual bool EndElement(const std::u16string& namespaceURI, const std::u16string& localName,
                            const std::u16string& qualifiedName);
    // Character data may arrive in several pieces.
    virtual bool Characters(const std::u16string& text);
    virtual bool IgnorableWhitespace(const std::u16string& text);
    virtual bool ProcessingInstruction(const std::u16string& target, const std::u16string& data);
    virtual bool SkippedEntity(const std::u16string& name);
    virtual bool elementDecl(const std::u16string& name, const std::u16string& model);
    virtual bool attributeDecl(const std::u16string& elementName, const std::u16string& attributeName,
                               const std::u16string& type, const std::u16string& valueDefault,
                               const std::u16string& value);
    virtual bool internalEntityDecl(const std::u16string& name, const std::u16string& value);
    virtual bool externalEntityDecl(const std::u16string& name, const std::u16string& publicId,
                                    const std::u16string& systemId);
    virtual bool notationDecl(const std::u16string& name, const std::u16string& publicId,
                              const std::u16string& systemId);
    virtual bool unparsedEntityDecl(const std::u16string& name, const std::u16string& publicId,
                                    const std::u16string& systemId, const std::u16string& notationName);
    // The base keeps the report (PushError and its twins); FatalError then
    // answers false, the two others true.
    virtual bool Error(const Locator& locator, const std::u16string& message, std::int32_t code);
    virtual bool FatalError(const Locator& locator, const std::u16string& message, std::int32_t code);
    virtual bool IgnorableWarning(const Locator& locator, const std::u16string& message, std::int32_t code);
    virtual bool startDTD(const std::u16string& name, const std::u16string& publicId,
                          const std::u16string& systemId);
    virtual bool endDTD();
    virtual bool startEntity(const std::u16string& name);
    virtual bool endEntity(const std::u16string& name);
    virtual bool startCDATA();
    virtual bool endCDATA();
    virtual bool comment(const std::u16string& text);

    const ErrorList& Errors() const { return m_Errors; }
    const ErrorList& FatalErrors() const { return m_FatalErrors; }
    const ErrorList& IgnorableWarnings() const { return m_IgnorableWarnings; }

protected:
    // Append one report, its position read from the locator.
    void PushError(const Locator& locator, const std::u16string& message, std::int32_t code);
    void PushFatalError(const Locator& locator, const std::u16string& message, std::int32_t code);
    void PushIgnorableWarning(const Locator& locator, const std::u16string& message, std::int32_t code);

private:
    ErrorList m_Errors;
    ErrorList m_FatalErrors;
    ErrorList m_IgnorableWarnings;
};

} // namespace VorskXML
