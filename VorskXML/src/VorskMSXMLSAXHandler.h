#pragma once
// The adapter between expat and a SAXInterface for one parse: it owns the
// expat parser, turns every expat callback into the SAXInterface call of
// the same meaning (texts widened to UTF-16), reads external entities, and
// carries a stop or an exception of a callback out of expat.

#include "VorskEntityNesting.h"

#include <VorskXML/VorskSAXInterface.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <expat.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VorskXML {

class MSXMLSAXHandler {
public:
    MSXMLSAXHandler(SAXInterface& target, const std::u16string& baseURL, std::int32_t features);
    ~MSXMLSAXHandler();

    MSXMLSAXHandler(const MSXMLSAXHandler&) = delete;
    MSXMLSAXHandler& operator=(const MSXMLSAXHandler&) = delete;

    // Parses the whole buffer; raises as MSXMLParser::Parse describes.
    void Run(Vorsk::BinaryStreamBuf& buffer, const std::string& encoding);

private:
    // The position of the parser currently reading.
    class Locator : public SAXInterface::Locator {
    public:
        explicit Locator(const MSXMLSAXHandler& owner) : m_Owner(owner) {}
        std::int32_t ColumnNumber() const override;
        std::int32_t LineNumber() const override;
        void PublicId(std::u16string& id) const override;
        void SystemId(std::u16string& id) const override;

    private:
        const MSXMLSAXHandler& m_Owner;
    };

    // A position taken at one moment, for error reports.
    class FixedLocator : public SAXInterface::Locator {
    public:
        FixedLocator(std::int32_t line, std::int32_t column, const std::u16string& systemId)
            : m_Line(line), m_Column(column), m_SystemId(systemId)
        {
        }
        std::int32_t ColumnNumber() const override { return m_Column; }
        std::int32_t LineNumber() const override { return m_Line; }
        void PublicId(std::u16string&) const override {}
        void SystemId(std::u16string& id) const override;

    private:
        std::int32_t m_Line;
        std::int32_t m_Column;
        std::u16string m_SystemId;
    };

    // The attributes of the start tag being reported, widened on demand.
    class Attributes : public SAXInterface::Attributes {
    public:
        explicit Attributes(const MSXMLSAXHandler& owner) : m_Owner(owner) {}
        void Reset(const XML_Char** attributes);
        std::int32_t Length() const override { return m_Count; }
        void Item(std::int32_t index, SAXInterface::AttributeInfo& info) const override;
        void QualifiedName(std::int32_t index, std::u16string& name) const override;
        void Value(std::int32_t index, std::u16string& value) const override;

    private:
        const MSXMLSAXHandler& m_Owner;
        const XML_Char** m_Attributes = nullptr;
        std::int32_t m_Count = 0;
    };

    // A fatal error to hand to FatalError once expat has returned.
    struct FatalReport {
        std::int32_t code = 0;
        std::u16string message;
        std::int32_t line = 0;
        std::int32_t column = 0;
        std::u16string systemId;
    };

    enum class StopReason { NONE, CALLBACK, EXCEPTION, FATAL };

    struct ParserDeleter {
        void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
    };
    using ParserHolder = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

    bool Namespaces() const;
    void Install(XML_Parser parser);
    // Feeds the bytes of `buffer` (or a file) to `parser`; false when expat
    // failed.
    bool Feed(XML_Parser parser, Vorsk::BinaryStreamBuf& buffer);
    bool FeedFile(XML_Parser parser, int file);
    // Feeds chunks that `read` fills (answering the bytes it put in, 0 at
    // the end) until the end or a failure.
    template <class Read>
    bool FeedChunks(XML_Parser parser, Read&& read);

    // Runs one callback: a false answer or an exception stops the parse.
    template <class Call>
    void Dispatch(Call&& call);
    // An event other than character data: the pending text goes first.
    template <class Call>
    static void Event(void* data, Call&& call);
    void Stop(StopReason reason);
    void FlushText();
    FatalReport ReportOf(XML_Parser parser, const std::u16string& systemId) const;
    [[noreturn]] void Fail(XML_Parser parser);

    // Splits a name as expat gives it ("uri\1local\1prefix" with
    // namespaces) into the three names of the callbacks.
    void SplitName(const XML_Char* name, std::u16string& uri, std::u16string& local, std::u16string& qualified) const;
    // The qualified name alone ("prefix:local", or "local").
    void QualifiedNameOf(const XML_Char* name, std::u16string& qualified) const;

    static void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEndElement(void* data, const XML_Char* name);
    static void XMLCALL OnCharacters(void* data, const XML_Char* text, int length);
    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text);
    static void XMLCALL OnComment(void* data, const XML_Char* text);
    static void XMLCALL OnStartCDATA(void* data);
    static void XMLCALL OnEndCDATA(void* data);
    static void XMLCALL OnStartNamespace(void* data, const XML_Char* prefix, const XML_Char* uri);
    static void XMLCALL OnEndNamespace(void* data, const XML_Char* prefix);
    static void XMLCALL OnSkippedEntity(void* data, const XML_Char* name, int parameter);
    static void XMLCALL OnStartDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                                       const XML_Char* publicId, int hasInternalSubset);
    static void XMLCALL OnEndDoctype(void* data);
    static void XMLCALL OnElementDecl(void* data, const XML_Char* name, XML_Content* model);
    static void XMLCALL OnAttlistDecl(void* data, const XML_Char* element, const XML_Char* attribute,
                                      const XML_Char* type, const XML_Char* value, int required);
    static void XMLCALL OnEntityDecl(void* data, const XML_Char* name, int parameter, const XML_Char* value,
                                     int length, const XML_Char* base, const XML_Char* systemId,
                                     const XML_Char* publicId, const XML_Char* notation);
    static void XMLCALL OnNotationDecl(void* data, const XML_Char* name, const XML_Char* base,
                                       const XML_Char* systemId, const XML_Char* publicId);
    static int XMLCALL OnExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* base,
                                        const XML_Char* systemId, const XML_Char* publicId);
    int ReadExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* systemId);

    SAXInterface& m_Target;
    std::u16string m_BaseURL;
    std::int32_t m_Features;
    Locator m_Locator;
    Attributes m_Attributes;
    Detail::EntityNesting m_Nesting;

    ParserHolder m_Parser;
    // The parser reading now: the document's, or an external entity's.
    XML_Parser m_Current = nullptr;
    std::int32_t m_ExternalDepth = 0;
    std::u16string m_CurrentSystemId;
    // The folder external entities are read from, once looked up.
    std::optional<std::optional<std::string>> m_EntityFolder;

    StopReason m_Stop = StopReason::NONE;
    std::exception_ptr m_Exception;
    std::optional<FatalReport> m_Fatal;

    // The names of the elements open now (the first m_Depth entries; the
    // others keep their memory for the next ones): an end tag reports the
    // names its start tag was given, with no second conversion.
    struct ElementName {
        std::u16string uri;
        std::u16string local;
        std::u16string qualified;
    };
    std::vector<ElementName> m_Open;
    std::size_t m_Depth = 0;

    // Character data not delivered yet.
    std::u16string m_Text;
    // Scratch strings reused across callbacks.
    std::u16string m_Uri;
    std::u16string m_Local;
    std::u16string m_Qualified;
};

} // namespace VorskXML
