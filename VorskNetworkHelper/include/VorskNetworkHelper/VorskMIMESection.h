#pragma once
// MIMEMessage::Section: one node of a MIME message: a header of named
// fields, and a body (its bytes still in their transfer encoding) or
// sub-sections, or both.
//
// A parsed section reads its byte range of the message text: the header
// (as MailHeader::ParseFields reads it: names lower-cased, the first
// occurrence of a field wins, folded lines unfolded), the boundary and type from Content-Type, and then either
// the ranges of the parts of a multipart body or a plain body, with its
// file name and transfer encoding. A plain body is also searched for a
// multipart boundary it did not declare, for an embedded message (a line
// starting with "From: ") and for uuencoded files that follow it. The
// section hands the ranges of its parts and of embedded text back to its
// message, which builds them (VorskMIMEMessage.h).
//
// Sections are counted objects shared through Vorsk::SmartPtr; their
// content windows keep the message text alive. One thread at a time uses a
// section, its content and the message text.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>
#include <VorskNetworkHelper/VorskContentType.h>
#include <VorskNetworkHelper/VorskMIMEMessage.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace VorskFile {
class BinaryStreamParser;
}

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT MIMEMessage::Section {
public:
    // The transfer encoding of a section's content, and the form in which
    // GetContent delivers it.
    enum FORMAT : std::int32_t {
        RAW = 0,              // no transfer encoding / the decoded bytes
        BASE64 = 1,           // Base64 / Base64 text
        QUOTED_PRINTABLE = 2, // quoted-printable / (nothing is delivered)
        UUENCODE = 3,         // uuencode / (nothing is delivered)
        UNICODE_TEXT = 4,     // (not an encoding) / decoded, as UTF-16LE
    };

    // A byte range [first, second) of the message text.
    using Range = std::pair<std::uint32_t, std::uint32_t>;

    // Where a parsed section's range lies, which decides how its header
    // begins and what type it has without a Content-Type field.
    enum class Placement : std::int32_t {
        // A whole text (the message, an embedded message, text after a
        // section): empty lines before its header are skipped.
        TEXT,
        // A part of a multipart body: the range starts with the rest of
        // its delimiter line, and an empty line right after that is an
        // empty header (no fields, the body follows; RFC 2046 5.1.1).
        PART,
        // A part of a multipart/digest body: as PART, and its type is
        // "message/rfc822" when it has no Content-Type (RFC 2046 5.1.5).
        DIGEST_PART,
    };

    // What the sections of one message share while it is parsed.
    struct ParseContext {
        Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> text;
        FileNameRegister& fileNames;
        // Sections this message may still build.
        std::uint32_t sectionsLeft;
        // Boundary candidates this message may still try.
        std::uint32_t candidatesLeft;
        // Set when a limit above refused the text.
        bool limitReached = false;
        // Sections whose header passed the bounds of a header block.
        std::uint32_t headersCut = 0;
    };

    static const std::string MULTIPART;             // "multipart"
    static const std::string MULTIPART_ALTERNATIVE; // "multipart/alternative"

    // Boundary candidates one body may try.
    static constexpr std::uint32_t MAX_BODY_CANDIDATES = 16;
    // Boundary candidates one message may try.
    static constexpr std::uint32_t MAX_MESSAGE_CANDIDATES = 128;

    // An empty section: no content, RAW, no name, type text/plain (0).
    Section();
    // A section of the caller's data, shared: the composer's attachments.
    Section(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& content, const std::string& name,
            VorskNetwork::ContentType::CONTENT_TYPE contentType, FORMAT encoding);
    // Parses the section that occupies `range` of the context's text; may
    // lower the range's end. Appends to `subRanges`, in text order, the
    // ranges that are to become its sub-sections, and adds the sections of
    // its uuencoded files itself. A message/rfc822 section keeps its whole
    // body as content: the embedded message is not searched for
    // boundaries, embedded messages or uuencoded files. Raises
    // InvalidMessageHeaderException (no header, or no field in it, an empty
    // header of a part excepted) or InvalidMessageBodyException (a
    // multipart body without its delimiters, a plain section with neither
    // content nor files nor an embedded message, a limit of the context
    // passed).
    Section(Range& range, ParseContext& context, std::vector<Range>& subRanges,
            Placement placement = Placement::TEXT);
    ~Section();

    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    const std::string& Name() const { return m_Name; }
    // The name of the content type's identifier; empty for -1.
    const std::string& ContentType() const;
    VorskNetwork::ContentType::CONTENT_TYPE ContentTypeID() const { return m_ContentType; }
    const std::string& ContentTypeStr() const { return m_ContentTypeText; }
    void ContentTypeStr(const std::string& text) { m_ContentTypeText = text; }
    const std::string& Boundary() const { return m_Boundary; }
    FORMAT Encoding() const { return m_Encoding; }
    bool HasContent() const { return !m_Content.IsNull(); }
    // Bytes of the content as stored (not decoded); 0 without content.
    std::uint32_t Size() const;
    bool IsMultipart() const;
    bool IsMultipartAlternative() const;
    // True when the content-type text, lower-cased, begins with
    // "multipart/digest".
    bool IsMultipartDigest() const;
    // True when it begins with "message/rfc822": the content is a whole
    // message.
    bool IsEmbeddedMessage() const;

    void AddSubSection(const Vorsk::SmartPtr<Section>& section) { m_SubSections.push_back(section); }
    std::uint32_t GetNbSubSections() const { return static_cast<std::uint32_t>(m_SubSections.size()); }
    // `index` must be below GetNbSubSections (std::out_of_range otherwise).
    Vorsk::SmartPtr<Section> GetSubSection(std::uint32_t index) const { return m_SubSections.at(index); }

    // The field's value; a name that is not there reads as empty and is
    // entered with an empty value. Parsed names are lower case.
    void GetField(const std::string& name, std::string& value);
    // Sets the field, entering it when new; the name is used unchanged.
    void SetField(const std::string& name, const std::string& value);

    // Appends the content to `target` in the form asked: RAW the decoded
    // bytes; BASE64 Base64 text (from RAW content, in lines of 60
    // characters each followed by one LF, the last line without it; Base64
    // content copied as it is; nothing from other encodings);
    // UNICODE_TEXT the decoded bytes converted to UTF-16LE from the
    // content type's quoted charset (ISO-8859-1 when it names none or an
    // unknown one); nothing for the other forms. Nothing without content.
    void GetContent(Vorsk::BinaryStreamBuf& target, FORMAT form) const;
    // "base64", "quoted-printable" or "uuencode"; `text` unchanged for RAW.
    void EncodingStr(std::string& text) const;

    // The encoding a Content-Transfer-Encoding text names (any case);
    // RAW for any other text.
    static FORMAT GetEncodeType(const std::string& text);

    // The line of `text` from `position` up to the first CR or LF (or the
    // end); returns the offset after the run of CR and LF bytes that ends
    // it, or npos when nothing follows. `position` must not pass the end.
    static std::uint32_t ExtractLine(const std::string& text, std::uint32_t position, std::string& line);
    // Fetches 2 bytes: true (standing after them) when there are fewer or
    // they are "--"; otherwise goes back and gives false.
    static bool IsEndOfSection(VorskFile::BinaryStreamParser& parser);

private:
    using Fields = std::map<std::string, std::string>;

    void GetAndParseHeader(VorskFile::BinaryStreamParser& parser, ParseContext& context, Placement placement);
    std::uint32_t FindBoundary(VorskFile::BinaryStreamParser& parser, ParseContext& context);
    bool FindUUEncodeBeginning(VorskFile::BinaryStreamParser& parser);
    void ProcessMultipartSections(const Range& range, VorskFile::BinaryStreamParser& parser, ParseContext& context,
                                  std::vector<Range>& subRanges) const;
    void ProcessUUEncodeSections(const Range& range, VorskFile::BinaryStreamParser& parser, ParseContext& context,
                                 Vorsk::BinaryStreamBuf& window);

    // Reads the header lines, keeping those within the bounds of a header
    // block (MailHeader::HeaderBound; `cut` says whether any was left out);
    // false for the empty header of a part.
    static bool GetHeader(VorskFile::BinaryStreamParser& parser, std::string& header, Placement placement, bool& cut);
    static void ParseHeader(const std::string& header, Fields& fields);
    static void ExtractValueFromField(const std::string& name, const std::string& key, const Fields& fields,
                                      std::string& value);
    static void GetFileName(const Fields& fields, std::string& name, VorskNetwork::ContentType::CONTENT_TYPE contentType,
                            FileNameRegister& fileNames);
    static void MakeFileNameUnique(std::string& name, FileNameRegister& fileNames);

    Vorsk::SPRefCounter m_RefCount;
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> m_Content;
    FORMAT m_Encoding = RAW;
    std::string m_Name;
    VorskNetwork::ContentType::CONTENT_TYPE m_ContentType = VorskNetwork::ContentType::TEXT_PLAIN;
    std::string m_ContentTypeText;
    std::string m_Boundary;
    Fields m_Fields;
    std::vector<Vorsk::SmartPtr<Section>> m_SubSections;
    // Set once a search for LF LF "begin " has failed: it fails from any
    // later offset too.
    bool m_NoBareBegin = false;
};

} // namespace VorskNetwork
