/*
 * Drives expat over a byte buffer and replays its callbacks on a SAXInterface. Run creates and
 * configures the parser, Feed pushes the bytes in, and the static callbacks recover the object
 * from expat's user data and reach the target through Dispatch. Character data gathers in m_Text
 * and goes out before the next content event. A refusal, an exception or an exceeded limit is
 * recorded in m_Stop and stops expat; Fail turns that record into a throw once expat has returned.
 * External entities are read by a nested parser, with m_Current and m_CurrentSystemId switched for
 * that time.
 */
#include "VorskMSXMLSAXHandler.h"

#include "VorskExpatEncoding.h"
#include "VorskExternalEntityPath.h"
#include "VorskXMLText.h"

#include <VorskXML/VorskMSXMLParser.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <Platform/Utf8.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace VorskXML {

namespace SAXHandlerDetail {

// Separates namespace URI, local name and prefix in the names expat gives;
// a control character that XML 1.0 documents cannot hold.
constexpr XML_Char NAME_SEPARATOR = '\x01';
constexpr int CHUNK_SIZE = 64 * 1024;
// The largest document handed to expat in one piece.
constexpr std::uint32_t WHOLE_DOCUMENT_SIZE = 16 * 1024 * 1024;

// XML_Size is unsigned, so only the upper bound needs a check: 3000000000 becomes 2147483647
// instead of wrapping to a negative number.
std::int32_t Clamp(XML_Size value)
{
    constexpr auto most = static_cast<XML_Size>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value < most ? value : most);
}

// The part of a name as expat gives it ("uri\1local\1prefix" with
// namespaces) that starts at `at`: up to the next separator or the end.
std::string_view NamePart(const XML_Char* at)
{
    const XML_Char* end = at;
    while (*end != '\0' && *end != NAME_SEPARATOR)
        ++end;
    // The view points into expat's own string, so it must not outlive the callback that received
    // the name.
    return std::string_view(at, static_cast<std::size_t>(end - at));
}

// Whether a part is the name's last.
bool IsLastPart(std::string_view part)
{
    // Reads the character just past the view, which is valid only for parts cut from a
    // NUL-terminated name. In "u\1a", the part "u" is followed by the separator and "a" by the
    // terminator.
    return part.data()[part.size()] == '\0';
}

std::u16string WidenOrEmpty(const XML_Char* text)
{
    // expat passes null for an absent text, such as a missing public identifier; the target sees
    // it as an empty string.
    return text != nullptr ? Detail::Widen(text) : std::u16string();
}

const char* QuantifierText(XML_Content_Quant quantifier)
{
    switch (quantifier) {
    case XML_CQUANT_OPT:
        return "?";
    case XML_CQUANT_REP:
        return "*";
    case XML_CQUANT_PLUS:
        return "+";
    default:
        return "";
    }
}

// The content model as a declaration writes it: "EMPTY", "ANY",
// "(#PCDATA|a)*", "(a,(b|c)+)?". Built without recursion: a model may nest
// groups as deeply as the document likes.
std::string RenderModel(const XML_Content& model)
{
    // EMPTY and ANY can only be a whole model, so they are settled here and the loop meets just
    // names and groups.
    if (model.type == XML_CTYPE_EMPTY)
        return "EMPTY";
    if (model.type == XML_CTYPE_ANY)
        return "ANY";
    // A node being written and the index of its next child; for a group, index 0 also means that
    // its parenthesis is not open yet.
    struct Frame {
        const XML_Content* node;
        unsigned next;
    };
    std::string text;
    std::vector<Frame> stack{{&model, 0}};
    while (!stack.empty()) {
        // Copied out of the frame because the push_back below may move the stack's storage.
        const XML_Content* node = stack.back().node;
        const unsigned next = stack.back().next;
        if (node->type == XML_CTYPE_NAME) {
            text += node->name != nullptr ? node->name : "";
            text += QuantifierText(node->quant);
            stack.pop_back();
            continue;
        }
        // A group comes back to the top once per child and once more to close; only the first
        // visit opens it. The bar after #PCDATA is written here, so the first child of a mixed
        // group needs no separator.
        if (next == 0) {
            text += '(';
            if (node->type == XML_CTYPE_MIXED)
                text += node->numchildren > 0 ? "#PCDATA|" : "#PCDATA";
        }
        if (next < node->numchildren) {
            if (next > 0)
                text += node->type == XML_CTYPE_SEQ ? ',' : '|';
            // The parent's index advances before the child is pushed, while back() is still the
            // parent. For "(a,b)?" the first visit writes "(" and pushes a, the second writes ","
            // and pushes b, the third writes ")?" and pops.
            stack.back().next = next + 1;
            stack.push_back({&node->children[next], 0});
            continue;
        }
        text += ')';
        text += QuantifierText(node->quant);
        stack.pop_back();
    }
    return text;
}

// Frees a content model that expat handed over.
struct ModelOwner {
    // expat releases a model with the memory functions of a parser, so the parser is kept beside
    // it.
    XML_Parser parser;
    XML_Content* model;
    ~ModelOwner() { XML_FreeContentModel(parser, model); }
};

// Closes a file descriptor.
struct FileCloser {
    // Has to be an open descriptor, held by one FileCloser only, since a copy would close it a
    // second time.
    int file;
    ~FileCloser() { ::close(file); }
};

} // namespace SAXHandlerDetail

namespace SD = SAXHandlerDetail;

// ---- Positions and attributes ----------------------------------------------------

std::int32_t MSXMLSAXHandler::Locator::ColumnNumber() const
{
    // expat counts columns from 0 and the target is given columns from 1. Going through m_Current
    // makes the position that of the external entity while one is being read.
    return SD::Clamp(XML_GetCurrentColumnNumber(m_Owner.m_Current) + 1);
}

std::int32_t MSXMLSAXHandler::Locator::LineNumber() const
{
    // Needs no adjustment, as expat already counts lines from 1.
    return SD::Clamp(XML_GetCurrentLineNumber(m_Owner.m_Current));
}

// Leaves the caller's string as it was.
void MSXMLSAXHandler::Locator::PublicId(std::u16string&) const {}

void MSXMLSAXHandler::Locator::SystemId(std::u16string& id) const
{
    // With no system identifier known, the caller's string keeps its content instead of being
    // cleared.
    if (!m_Owner.m_CurrentSystemId.empty())
        id = m_Owner.m_CurrentSystemId;
}

void MSXMLSAXHandler::FixedLocator::SystemId(std::u16string& id) const
{
    if (!m_SystemId.empty())
        id = m_SystemId;
}

void MSXMLSAXHandler::Attributes::Reset(const XML_Char** attributes)
{
    // expat's array alternates names and values and ends with a null name: {"a", "1", "b", "2",
    // null} gives a count of 2. The array belongs to expat and is valid only during the start
    // tag's callback, so the target must not read attributes later.
    m_Attributes = attributes;
    m_Count = 0;
    while (attributes[m_Count * 2] != nullptr)
        ++m_Count;
}

void MSXMLSAXHandler::Attributes::Item(std::int32_t index, SAXInterface::AttributeInfo& info) const
{
    // An index out of range resets the result instead of throwing, so values from an earlier call
    // cannot linger in it.
    if (index < 0 || index >= m_Count) {
        info = SAXInterface::AttributeInfo();
        return;
    }
    m_Owner.SplitName(m_Attributes[index * 2], info.NamespaceURI, info.LocalName, info.QName);
    // expat's start tag callback carries no attribute types, so a type declared in the DTD does
    // not show here.
    info.Type = u"CDATA";
    Detail::WidenInto(m_Attributes[index * 2 + 1], info.Value);
}

void MSXMLSAXHandler::Attributes::QualifiedName(std::int32_t index, std::u16string& name) const
{
    if (index < 0 || index >= m_Count) {
        name.clear();
        return;
    }
    // Converts the qualified name alone, which spares the widening of the URI that Item does.
    m_Owner.QualifiedNameOf(m_Attributes[index * 2], name);
}

void MSXMLSAXHandler::Attributes::Value(std::int32_t index, std::u16string& value) const
{
    if (index < 0 || index >= m_Count) {
        value.clear();
        return;
    }
    Detail::WidenInto(m_Attributes[index * 2 + 1], value);
}

// ---- The parse ---------------------------------------------------------------------

MSXMLSAXHandler::MSXMLSAXHandler(SAXInterface& target, const std::u16string& baseURL, std::int32_t features)
    : m_Target(target), m_BaseURL(baseURL), m_Features(features), m_Locator(*this), m_Attributes(*this),
      m_Nesting(MSXMLParser::MAX_ENTITY_NESTING)
{
}

MSXMLSAXHandler::~MSXMLSAXHandler() = default;

// Decides both how the parser is created and how names are taken apart; the two have to agree, or
// separators would end up inside names.
bool MSXMLSAXHandler::Namespaces() const { return (m_Features & MSXMLParser::FEATURE_NAMESPACES) != 0; }

// The target hears DocumentLocator, StartDocument, the content and EndDocument in this order. A
// stop at any stage leaves through Fail, which throws, so a normal return means that the target
// accepted everything.
void MSXMLSAXHandler::Run(Vorsk::BinaryStreamBuf& buffer, const std::string& encoding)
{
    // Null lets expat detect the encoding from the document; a given name overrides the document's
    // own declaration.
    const XML_Char* charset = encoding.empty() ? nullptr : encoding.c_str();
    m_Parser.reset(Namespaces() ? XML_ParserCreateNS(charset, SD::NAME_SEPARATOR) : XML_ParserCreate(charset));
    if (m_Parser == nullptr)
        throw XMLMSXMLCreationException(
            Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::READER_NOT_INSTALLED, "VorskXMLMSXMLParser", 1101));
    XML_Parser parser = m_Parser.get();
    // Makes expat append the prefix as a third part of a name. Without it the prefix would be lost
    // and no qualified name could be rebuilt.
    if (Namespaces())
        XML_SetReturnNSTriplet(parser, 1);
    Install(parser);
    XML_SetUnknownEncodingHandler(parser, &Detail::FillUnknownEncoding, nullptr);
    // expat copies the base, so the temporary string may die at the end of this statement.
    if (!m_BaseURL.empty())
        XML_SetBase(parser, Platform::NarrowToUtf8(m_BaseURL).c_str());
    const bool general = (m_Features & MSXMLParser::FEATURE_EXTERNAL_GENERAL_ENTITIES) != 0;
    const bool parameter = (m_Features & MSXMLParser::FEATURE_EXTERNAL_PARAMETER_ENTITIES) != 0;
    // With neither feature on, no handler is set and expat passes over external entities by
    // itself. ReadExternalEntity checks the two features again, because one handler serves both
    // kinds.
    if (general || parameter) {
        XML_SetExternalEntityRefHandler(parser, &MSXMLSAXHandler::OnExternalEntity);
        // Unless standalone means that a document declaring standalone="yes" does not get its
        // external subset read.
        XML_SetParamEntityParsing(parser, parameter ? XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE
                                                    : XML_PARAM_ENTITY_PARSING_NEVER);
    }
    // Has to be set before the first Dispatch: the locator asks m_Current for positions and Stop
    // hands it to expat.
    m_Current = parser;
    m_CurrentSystemId = m_BaseURL;

    Dispatch([&] { return m_Target.DocumentLocator(m_Locator); });
    // Does nothing if DocumentLocator has already stopped the parse; the one check below covers
    // both calls.
    Dispatch([&] { return m_Target.StartDocument(); });
    if (m_Stop != StopReason::NONE)
        Fail(parser);
    // The whole buffer, from its first byte.
    buffer.DropLookAhead();
    buffer.SeekG(0, Vorsk::BinaryStreamBuf::BEGIN, Vorsk::BinaryStreamBuf::FORWARD);
    // A recorded stop counts as a failure whatever expat answered.
    if (!Feed(parser, buffer) || m_Stop != StopReason::NONE)
        Fail(parser);
    // Pending text has to go out before EndDocument, as no later event would send it.
    FlushText();
    Dispatch([&] { return m_Target.EndDocument(); });
    if (m_Stop != StopReason::NONE)
        Fail(parser);
}

// Needed for the document's parser only: a parser created for an external entity inherits the
// handlers and the user data from its parent.
void MSXMLSAXHandler::Install(XML_Parser parser)
{
    // Each static callback casts this pointer back to MSXMLSAXHandler, so it must be the object
    // itself.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &MSXMLSAXHandler::OnStartElement, &MSXMLSAXHandler::OnEndElement);
    XML_SetCharacterDataHandler(parser, &MSXMLSAXHandler::OnCharacters);
    XML_SetProcessingInstructionHandler(parser, &MSXMLSAXHandler::OnProcessingInstruction);
    XML_SetCommentHandler(parser, &MSXMLSAXHandler::OnComment);
    XML_SetCdataSectionHandler(parser, &MSXMLSAXHandler::OnStartCDATA, &MSXMLSAXHandler::OnEndCDATA);
    // expat calls these only on a parser created with namespaces, and reports an element's
    // declarations before its start tag.
    XML_SetNamespaceDeclHandler(parser, &MSXMLSAXHandler::OnStartNamespace, &MSXMLSAXHandler::OnEndNamespace);
    XML_SetSkippedEntityHandler(parser, &MSXMLSAXHandler::OnSkippedEntity);
    XML_SetDoctypeDeclHandler(parser, &MSXMLSAXHandler::OnStartDoctype, &MSXMLSAXHandler::OnEndDoctype);
    XML_SetElementDeclHandler(parser, &MSXMLSAXHandler::OnElementDecl);
    XML_SetAttlistDeclHandler(parser, &MSXMLSAXHandler::OnAttlistDecl);
    XML_SetEntityDeclHandler(parser, &MSXMLSAXHandler::OnEntityDecl);
    XML_SetNotationDeclHandler(parser, &MSXMLSAXHandler::OnNotationDecl);
}

template <class Read>
bool MSXMLSAXHandler::FeedChunks(XML_Parser parser, Read&& read)
{
    for (;;) {
        // The chunk is expat's own buffer, filled in place to save a copy; it must be requested
        // anew for each round.
        void* chunk = XML_GetBuffer(parser, SD::CHUNK_SIZE);
        // Lack of memory is thrown; other refusals stay in the parser as its error code, for the
        // caller to report.
        if (chunk == nullptr) {
            if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            return false;
        }
        const std::uint32_t got = read(chunk);
        // A read of 0 bytes is still passed on, flagged as final: only then can expat notice a
        // document that breaks off early. If reads fill the chunk, 100000 bytes go in as 65536,
        // 34464 and 0.
        if (XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK)
            return false;
        if (got == 0)
            return true;
    }
}

bool MSXMLSAXHandler::Feed(XML_Parser parser, Vorsk::BinaryStreamBuf& buffer)
{
    // A document of known and moderate size goes to expat in one piece,
    // marked as the last: expat then skips the pass over every piece that
    // keeps its line count between pieces (a sixth of its time). One byte
    // more is asked for, so that a buffer holding more than it said goes
    // on in pieces.
    const std::uint32_t size = buffer.Size();
    // A size of 0 goes straight to the chunks, which do not depend on it. The upper limit also
    // keeps size + 1 within the int that expat takes.
    if (size > 0 && size <= SD::WHOLE_DOCUMENT_SIZE) {
        auto* whole = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(size + 1)));
        if (whole == nullptr) {
            if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY)
                throw std::bad_alloc();
            return false;
        }
        std::uint32_t got = 0;
        // Get may deliver less than asked, so the loop goes on until it answers 0 or the extra
        // byte has arrived.
        while (got <= size) {
            const std::uint32_t read = buffer.Get(whole + got, size + 1 - got);
            if (read == 0)
                break;
            got += read;
        }
        // For a stated size of 100, up to 101 bytes are requested. Getting 100 or fewer proves the
        // end was reached; getting 101 means more may follow, so this piece is not marked final.
        const bool last = got <= size;
        if (XML_ParseBuffer(parser, static_cast<int>(got), last) != XML_STATUS_OK)
            return false;
        if (last)
            return true;
    }
    // Carries on where the reads above ended, with the same parser, so nothing is fed twice.
    return FeedChunks(parser, [&](void* chunk) { return buffer.Get(chunk, SD::CHUNK_SIZE); });
}

bool MSXMLSAXHandler::FeedFile(XML_Parser parser, int file)
{
    return FeedChunks(parser, [&](void* chunk) {
        ssize_t got;
        // A signal may interrupt the read before any data came; that is no failure, and the read
        // is repeated.
        do {
            got = ::read(file, chunk, SD::CHUNK_SIZE);
        } while (got < 0 && errno == EINTR);
        // Thrown between two calls into the entity's parser and caught in ReadExternalEntity, so
        // it does not unwind through the outer parser's frames.
        if (got < 0)
            throw XMLException(VORSK_SYSTEM_ERROR_MESSAGE(errno));
        return static_cast<std::uint32_t>(got);
    });
}

template <class Call>
void MSXMLSAXHandler::Event(void* data, Call&& call)
{
    // Flushing first keeps document order: for "x<b/>" the target gets the text "x" before the
    // start of b. If the flush stops the parse, the Dispatch after it does nothing.
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.FlushText();
    self.Dispatch([&] { return call(self); });
}

template <class Call>
void MSXMLSAXHandler::Dispatch(Call&& call)
{
    // expat may still deliver a few callbacks after it was told to stop, such as the end of an
    // empty element; the target must not see them.
    if (m_Stop != StopReason::NONE)
        return;
    try {
        if (!call())
            Stop(StopReason::CALLBACK);
    } catch (...) {
        // An exception must not unwind through expat's C frames, so it is kept here and rethrown
        // by Fail.
        m_Exception = std::current_exception();
        Stop(StopReason::EXCEPTION);
    }
}

void MSXMLSAXHandler::Stop(StopReason reason)
{
    m_Stop = reason;
    // XML_FALSE makes the stop final, not a pause to resume from. Inside an external entity this
    // stops the entity's parser only; the outer one ends through the error status that
    // ReadExternalEntity returns.
    XML_StopParser(m_Current, XML_FALSE);
}

void MSXMLSAXHandler::FlushText()
{
    // Spares the target calls with empty text, since nearly every event flushes.
    if (m_Text.empty())
        return;
    Dispatch([&] {
        // The answer is kept until the text is cleared, so the same text cannot go out twice.
        // clear() usually leaves the capacity for the next run of text.
        const bool goOn = m_Target.Characters(m_Text);
        m_Text.clear();
        return goOn;
    });
}

MSXMLSAXHandler::FatalReport MSXMLSAXHandler::ReportOf(XML_Parser parser, const std::u16string& systemId) const
{
    // Copies everything out of the parser, because an entity's parser is freed before the report
    // is used.
    FatalReport report;
    const XML_Error code = XML_GetErrorCode(parser);
    report.code = static_cast<std::int32_t>(code);
    report.message = SD::WidenOrEmpty(XML_ErrorString(code));
    report.line = SD::Clamp(XML_GetErrorLineNumber(parser));
    report.column = SD::Clamp(XML_GetErrorColumnNumber(parser) + 1);
    report.systemId = systemId;
    return report;
}

void MSXMLSAXHandler::Fail(XML_Parser parser)
{
    // Text read before a fatal error of the reader still reaches the handler.
    if (m_Stop == StopReason::NONE)
        FlushText();
    // Read only after the flush above, which can itself set a stop through a refusal or an
    // exception; that stop then takes precedence over the parser's error.
    switch (m_Stop) {
    case StopReason::EXCEPTION:
        std::rethrow_exception(m_Exception);
    case StopReason::CALLBACK:
        // The target ended the parse by its own choice, so FatalError is not called; the exception
        // carries just the position.
        throw XMLParsingException(std::u16string(), SD::Clamp(XML_GetCurrentLineNumber(parser)),
                                  SD::Clamp(XML_GetCurrentColumnNumber(parser) + 1));
    default:
        break;
    }
    // A fatal error: one of the reader, of an external entity's reader, or
    // one of our own limits.
    const FatalReport report = m_Fatal ? *m_Fatal : ReportOf(parser, m_BaseURL);
    // The position comes from the report, not from the live locator, as the parser that failed may
    // no longer exist.
    const FixedLocator locator(report.line, report.column, report.systemId);
    // The answer of FatalError does not matter: the parse cannot go on, and the throw below
    // follows once it returns.
    m_Target.FatalError(locator, report.message, report.code);
    throw XMLParsingException(std::u16string(), report.line, report.column);
}

void MSXMLSAXHandler::SplitName(const XML_Char* name, std::u16string& uri, std::u16string& local,
                                std::u16string& qualified) const
{
    const std::string_view first = Namespaces() ? SD::NamePart(name) : std::string_view(name);
    // A single part means no namespace: "a" gives an empty URI and "a" for both other names.
    if (SD::IsLastPart(first)) {
        uri.clear();
        Detail::WidenInto(first, local);
        qualified = local;
        return;
    }
    const std::string_view localName = SD::NamePart(first.data() + first.size() + 1);
    Detail::WidenInto(first, uri);
    Detail::WidenInto(localName, local);
    // Two parts mean a namespace without a prefix, so the qualified name equals the local one.
    if (SD::IsLastPart(localName)) {
        qualified = local;
        return;
    }
    // The prefix is the rest of the string up to its terminator. "urn:x\1b\1p" gives the URI
    // "urn:x", the local name "b" and the qualified name "p:b".
    Detail::WidenInto(localName.data() + localName.size() + 1, qualified);
    qualified += u':';
    qualified += local;
}

void MSXMLSAXHandler::QualifiedNameOf(const XML_Char* name, std::u16string& qualified) const
{
    const std::string_view first = Namespaces() ? SD::NamePart(name) : std::string_view(name);
    if (SD::IsLastPart(first)) {
        Detail::WidenInto(first, qualified);
        return;
    }
    const std::string_view localName = SD::NamePart(first.data() + first.size() + 1);
    if (SD::IsLastPart(localName)) {
        Detail::WidenInto(localName, qualified);
        return;
    }
    const std::string_view prefix(localName.data() + localName.size() + 1);
    // Sized by UTF-8 bytes, an upper bound, since a character never takes more UTF-16 units than
    // bytes. For the prefix "é" and the local name "b" that is 2 + 1 + 1 = 4; the units end at 3
    // and the last resize trims the rest.
    qualified.resize(prefix.size() + 1 + localName.size());
    std::size_t at = Detail::WidenAt(prefix, qualified, 0);
    qualified[at++] = u':';
    qualified.resize(Detail::WidenAt(localName, qualified, at));
}

// ---- expat's callbacks ---------------------------------------------------------------

void XMLCALL MSXMLSAXHandler::OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Event(data, [&](MSXMLSAXHandler& self) {
        // Grows only when the depth exceeds every earlier one; otherwise the strings of a closed
        // element are used again.
        if (self.m_Depth == self.m_Open.size())
            self.m_Open.emplace_back();
        // Taken after the growth above, which may move the entries.
        ElementName& element = self.m_Open[self.m_Depth];
        self.SplitName(name, element.uri, element.local, element.qualified);
        ++self.m_Depth;
        self.m_Attributes.Reset(attributes);
        return self.m_Target.StartElement(element.uri, element.local, element.qualified, self.m_Attributes);
    });
}

void XMLCALL MSXMLSAXHandler::OnEndElement(void* data, const XML_Char* name)
{
    Event(data, [&](MSXMLSAXHandler& self) {
        // The names of the start tag, which this end tag repeats.
        if (self.m_Depth == 0) {
            // With no start tag on record, the name is split afresh into the scratch strings.
            self.SplitName(name, self.m_Uri, self.m_Local, self.m_Qualified);
            return self.m_Target.EndElement(self.m_Uri, self.m_Local, self.m_Qualified);
        }
        // The entry is given up but not erased, so its names stay intact while the target reads
        // them.
        const ElementName& element = self.m_Open[--self.m_Depth];
        return self.m_Target.EndElement(element.uri, element.local, element.qualified);
    });
}

void XMLCALL MSXMLSAXHandler::OnCharacters(void* data, const XML_Char* text, int length)
{
    // Does not go through Event, which would flush after each piece: expat may cut one run of text
    // into several calls, and they are joined here.
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.Dispatch([&] {
        // Each piece holds whole characters: it widens on its own.
        const std::size_t at = self.m_Text.size();
        // Grows by the byte count and then trims to the units written: "€" adds 3 places and keeps
        // 1. The text has no terminator, so its length must be passed along.
        self.m_Text.resize(at + static_cast<std::size_t>(length));
        self.m_Text.resize(Detail::WidenAt(std::string_view(text, static_cast<std::size_t>(length)), self.m_Text, at));
        return true;
    });
}

void XMLCALL MSXMLSAXHandler::OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text)
{
    Event(data, [&](MSXMLSAXHandler& self) {
        return self.m_Target.ProcessingInstruction(SD::WidenOrEmpty(target), SD::WidenOrEmpty(text));
    });
}

void XMLCALL MSXMLSAXHandler::OnComment(void* data, const XML_Char* text)
{
    Event(data, [&](MSXMLSAXHandler& self) { return self.m_Target.comment(SD::WidenOrEmpty(text)); });
}

void XMLCALL MSXMLSAXHandler::OnStartCDATA(void* data)
{
    // The flush at both ends of a section keeps its text apart: "a<![CDATA[b]]>c" reaches the
    // target as three separate runs.
    Event(data, [&](MSXMLSAXHandler& self) { return self.m_Target.startCDATA(); });
}

void XMLCALL MSXMLSAXHandler::OnEndCDATA(void* data)
{
    Event(data, [&](MSXMLSAXHandler& self) { return self.m_Target.endCDATA(); });
}

void XMLCALL MSXMLSAXHandler::OnStartNamespace(void* data, const XML_Char* prefix, const XML_Char* uri)
{
    Event(data, [&](MSXMLSAXHandler& self) {
        // A null prefix stands for the default namespace and a null URI for its removal by
        // xmlns=""; both arrive as empty strings.
        return self.m_Target.StartPrefixMapping(SD::WidenOrEmpty(prefix), SD::WidenOrEmpty(uri));
    });
}

void XMLCALL MSXMLSAXHandler::OnEndNamespace(void* data, const XML_Char* prefix)
{
    Event(data, [&](MSXMLSAXHandler& self) { return self.m_Target.EndPrefixMapping(SD::WidenOrEmpty(prefix)); });
}

void XMLCALL MSXMLSAXHandler::OnSkippedEntity(void* data, const XML_Char* name, int parameter)
{
    Event(data, [&](MSXMLSAXHandler& self) {
        // A parameter entity is named with its '%', as SAX does.
        return self.m_Target.SkippedEntity((parameter != 0 ? u"%" : u"") + SD::WidenOrEmpty(name));
    });
}

void XMLCALL MSXMLSAXHandler::OnStartDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                                             const XML_Char* publicId, int /*hasInternalSubset*/)
{
    // Skips the flush that Event does, as no character data can come before or inside a document
    // type declaration.
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.Dispatch([&] {
        // The target takes the public identifier before the system one, the reverse of expat's
        // order.
        return self.m_Target.startDTD(SD::WidenOrEmpty(name), SD::WidenOrEmpty(publicId),
                                      SD::WidenOrEmpty(systemId));
    });
}

void XMLCALL MSXMLSAXHandler::OnEndDoctype(void* data)
{
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.Dispatch([&] { return self.m_Target.endDTD(); });
}

void XMLCALL MSXMLSAXHandler::OnElementDecl(void* data, const XML_Char* name, XML_Content* model)
{
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    // The handler owns the model.
    const SD::ModelOwner owner{self.m_Current, model};
    // The model is released by its owner even when a stop makes Dispatch skip this call.
    self.Dispatch([&] {
        return self.m_Target.elementDecl(SD::WidenOrEmpty(name), Detail::Widen(SD::RenderModel(*model)));
    });
}

void XMLCALL MSXMLSAXHandler::OnAttlistDecl(void* data, const XML_Char* element, const XML_Char* attribute,
                                            const XML_Char* type, const XML_Char* value, int required)
{
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.Dispatch([&] {
        // expat encodes the default in two values: no value gives #REQUIRED or #IMPLIED, a value
        // gives #FIXED or, when not required, an empty mode for a plain default.
        const char16_t* mode = value == nullptr ? (required != 0 ? u"#REQUIRED" : u"#IMPLIED")
                                                : (required != 0 ? u"#FIXED" : u"");
        return self.m_Target.attributeDecl(SD::WidenOrEmpty(element), SD::WidenOrEmpty(attribute),
                                           SD::WidenOrEmpty(type), mode, SD::WidenOrEmpty(value));
    });
}

void XMLCALL MSXMLSAXHandler::OnEntityDecl(void* data, const XML_Char* name, int parameter, const XML_Char* value,
                                           int length, const XML_Char* /*base*/, const XML_Char* systemId,
                                           const XML_Char* publicId, const XML_Char* notation)
{
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    // The value is not NUL-terminated, so its length counts; it is null for an entity that is
    // external or unparsed.
    const std::string_view text = value != nullptr ? std::string_view(value, static_cast<std::size_t>(length))
                                                   : std::string_view();
    self.Dispatch([&] {
        if (self.m_Nesting.Declare(parameter != 0, name, text))
            return true;
        FatalReport report;
        report.code = MSXMLParser::ENTITY_NESTING_ERROR;
        report.message = VORSK_MESSAGE(XMLMessages::MODULE, XMLMessages::ENTITIES_NESTED_TOO_DEEPLY,
                                       MSXMLParser::MAX_ENTITY_NESTING)
                             ->GetMsg(false);
        // Position and identifier are taken now, while the current parser still stands at the
        // declaration.
        report.line = self.m_Locator.LineNumber();
        report.column = self.m_Locator.ColumnNumber();
        report.systemId = self.m_CurrentSystemId;
        self.m_Fatal = report;
        self.Stop(StopReason::FATAL);
        // Answers true although the parse is stopped: false would make Dispatch replace FATAL with
        // CALLBACK, and Fail would then skip FatalError.
        return true;
    });
    // Skipped after the stop above, so the target does not hear of a declaration that exceeded the
    // limit.
    self.Dispatch([&] {
        const std::u16string entity = (parameter != 0 ? u"%" : u"") + SD::WidenOrEmpty(name);
        // A value marks an internal entity and a notation an unparsed one; what has neither is
        // external.
        if (value != nullptr)
            return self.m_Target.internalEntityDecl(entity, Detail::Widen(text));
        if (notation != nullptr)
            return self.m_Target.unparsedEntityDecl(entity, SD::WidenOrEmpty(publicId), SD::WidenOrEmpty(systemId),
                                                    SD::WidenOrEmpty(notation));
        return self.m_Target.externalEntityDecl(entity, SD::WidenOrEmpty(publicId), SD::WidenOrEmpty(systemId));
    });
}

void XMLCALL MSXMLSAXHandler::OnNotationDecl(void* data, const XML_Char* name, const XML_Char* /*base*/,
                                             const XML_Char* systemId, const XML_Char* publicId)
{
    auto& self = *static_cast<MSXMLSAXHandler*>(data);
    self.Dispatch([&] {
        return self.m_Target.notationDecl(SD::WidenOrEmpty(name), SD::WidenOrEmpty(publicId),
                                          SD::WidenOrEmpty(systemId));
    });
}

int XMLCALL MSXMLSAXHandler::OnExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* /*base*/,
                                              const XML_Char* systemId, const XML_Char* /*publicId*/)
{
    // This callback gets the parser instead of the user data, so the object is fetched from it; an
    // entity's parser inherited the same pointer.
    auto& self = *static_cast<MSXMLSAXHandler*>(XML_GetUserData(parser));
    return self.ReadExternalEntity(parser, context, systemId);
}

int MSXMLSAXHandler::ReadExternalEntity(XML_Parser parser, const XML_Char* context, const XML_Char* systemId)
{
    // Text before the reference has to reach the target ahead of the entity's content.
    FlushText();
    if (m_Stop != StopReason::NONE)
        return XML_STATUS_ERROR;
    // The DTD subset and parameter entities come without a context.
    const std::int32_t feature = context != nullptr ? MSXMLParser::FEATURE_EXTERNAL_GENERAL_ENTITIES
                                                    : MSXMLParser::FEATURE_EXTERNAL_PARAMETER_ENTITIES;
    // A declined entity is answered with OK: the parse continues without its content instead of
    // failing.
    if ((m_Features & feature) == 0 || systemId == nullptr || m_ExternalDepth >= MSXMLParser::MAX_EXTERNAL_ENTITY_NESTING)
        return XML_STATUS_OK;
    try {
        // The outer optional tells whether the folder was looked up, the inner one whether there
        // is any; a failed lookup is thus not repeated.
        if (!m_EntityFolder)
            m_EntityFolder = Detail::DocumentFolder(m_BaseURL);
        if (!*m_EntityFolder)
            return XML_STATUS_OK;
        const std::optional<std::string> path = Detail::EntityFile(**m_EntityFolder, systemId);
        if (!path)
            return XML_STATUS_OK;
        // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; such an
        // entity is passed over like one that cannot be opened.
        const int file = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0)
            return XML_STATUS_OK;
        const SD::FileCloser closer{file};
        struct stat status {};
        // Checked on the open descriptor, so the file tested is the very one that is read.
        // Directories, pipes and devices are passed over.
        if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
            return XML_STATUS_OK;

        // The null encoding lets expat detect the entity's own, which may differ from the
        // document's.
        const ParserHolder entity(XML_ExternalEntityParserCreate(parser, context, nullptr));
        if (entity == nullptr)
            throw std::bad_alloc();
        const std::u16string entitySystemId = Detail::Widen(systemId);
        // The entity's reader is the current one while it reads.
        struct Scope {
            MSXMLSAXHandler& self;
            XML_Parser outer;
            std::u16string outerSystemId;
            ~Scope()
            {
                // Runs on every way out, including an exception from FeedFile. As scope is
                // declared after entity, m_Current is put back before the entity's parser is
                // freed.
                self.m_Current = outer;
                self.m_CurrentSystemId = outerSystemId;
                --self.m_ExternalDepth;
            }
        } scope{*this, m_Current, m_CurrentSystemId};
        m_Current = entity.get();
        m_CurrentSystemId = entitySystemId;
        ++m_ExternalDepth;
        if (FeedFile(entity.get(), file))
            return XML_STATUS_OK;
        // The first report wins: when an entity inside this one has failed, its exact position is
        // kept over the general error that follows here.
        if (m_Stop == StopReason::NONE && !m_Fatal)
            m_Fatal = ReportOf(entity.get(), entitySystemId);
        return XML_STATUS_ERROR;
    } catch (...) {
        m_Exception = std::current_exception();
        // Sets m_Stop directly, without Stop: the error status returned below already makes the
        // outer parser end.
        m_Stop = StopReason::EXCEPTION;
        return XML_STATUS_ERROR;
    }
}

} // namespace VorskXML
