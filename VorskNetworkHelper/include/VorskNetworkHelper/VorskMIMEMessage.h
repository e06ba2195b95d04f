#pragma once
// MIMEMessage: a MIME message as a tree of sections (VorskMIMESection.h),
// parsed from a whole message text or started empty for a message being
// composed.
//
// Parsing builds the sections breadth-first, level by level, and appends
// the sections of one parent from its last range to its first: the
// sub-sections of a section appear in the reverse order of their place in
// the text (the last part of a multipart body first), after the uuencoded
// files that a section finds itself. The first section built with a file
// name keeps the plain name; later ones get "[1]", "[2]"...
//
// Sections look into the message text through windows that do not copy it
// and that share its read position, so one thread at a time reads one
// message. The windows hold a counted reference to the text: a section
// stays readable for as long as anybody holds it, whatever happens to the
// message. A text handed over by plain reference is shared when counted
// holders already keep it (its count is above 0) and copied otherwise,
// since nothing could then keep it alive.
//
// Text that follows a section's own text (an epilogue after the last part,
// or quoted text that begins like an embedded message) becomes a section
// when it parses as one and is left out otherwise.
//
// A message read with LEAVE_OUT_SECTION keeps what it can read: a section
// that the parse refuses (one without a header, an empty part, a multipart
// body without its delimiters, a section past a limit) is left out with
// the sections it would have held, and counted (LeftOutSections); when the
// message's own section is refused the message has no first section.
//
// Hostile text cannot make the parse unbounded: a header keeps at most the
// lines within the bounds of a header block (VorskMailHeader.h), a message holds at most
// MAX_SECTIONS sections and nests multipart bodies at most MAX_NESTING deep
// (beyond either, InvalidMessageBodyException), and guessing the boundary
// of a body that declares none tries a bounded number of candidate lines
// per body and per message (then the body is taken as plain).

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <map>
#include <string>

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT MIMEMessage {
public:
    class Section;

    // File names given to the sections of one message, with the count of
    // their uses.
    using FileNameRegister = std::map<std::string, std::uint32_t>;

    static constexpr std::uint32_t MAX_SECTIONS = 4096;
    static constexpr std::uint32_t MAX_NESTING = 64;

    // What a parse does with a section it cannot read.
    enum class Tolerance : std::int32_t {
        REFUSE_MESSAGE,     // the constructor raises the section's error
        LEAVE_OUT_SECTION,  // the section is left out and counted
    };

    // Parses the whole text (from offset 0, whatever its read position).
    // An empty text gives a message without a first section. A malformed
    // text raises InvalidMessageHeaderException or
    // InvalidMessageBodyException (REFUSE_MESSAGE); the text must be
    // seekable.
    explicit MIMEMessage(Vorsk::BinaryStreamBuf& text, Tolerance tolerance = Tolerance::REFUSE_MESSAGE);
    explicit MIMEMessage(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text,
                         Tolerance tolerance = Tolerance::REFUSE_MESSAGE);
    virtual ~MIMEMessage();

    MIMEMessage(const MIMEMessage&) = delete;
    MIMEMessage& operator=(const MIMEMessage&) = delete;

    // The section of the whole text; null for an empty text.
    Vorsk::SmartPtr<Section> GetFirstSection() const { return m_FirstSection; }
    // The sections left out by a LEAVE_OUT_SECTION parse (each counted
    // once, whatever it would have held).
    std::uint32_t LeftOutSections() const { return m_LeftOutSections; }
    // The sections whose header passed the bounds of a header block
    // (MailHeader::HeaderBound): read without the lines past them.
    std::uint32_t CutHeaders() const { return m_CutHeaders; }

    // The character set that a Content-Type text names in its charset
    // parameter, quoted or not (charset=utf-8, charset="UTF-8"; read and
    // named as MailHeader::Parameter and MailHeader::CharsetOf read them);
    // -1 when it names none or one that is not known.
    static Vorsk::CHARSET GetCharset(const std::string& contentType);

protected:
    // A message being composed: one empty first section.
    MIMEMessage();

    // The first section's field (an absent name reads as empty and is
    // entered); without a first section `value` is left as it was.
    void GetField(const std::string& name, std::string& value) const;
    // Sets the first section's field; nothing without a first section.
    void SetField(const std::string& name, const std::string& value) const;

    Vorsk::SmartPtr<Section> m_FirstSection;
    FileNameRegister m_FileNames;
    std::uint32_t m_LeftOutSections = 0;
    std::uint32_t m_CutHeaders = 0;

private:
    void Parse(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text, Tolerance tolerance);
};

} // namespace VorskNetwork
