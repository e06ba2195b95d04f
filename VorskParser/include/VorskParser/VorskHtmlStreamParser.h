#pragma once
// HtmlStreamParserT: the streaming HTML tokenizer. It cuts an HTML byte
// stream into a flat sequence of elements (VorskHtmlStreamParserCallback.h:
// tags, comments, text, script and style content, server and marked
// sections), each with its byte offsets and its text, without building a
// tree.
//
// It is tolerant: a "<" that opens no complete element is text; quotes
// inside a tag are honoured, so a quoted ">" does not close it; the content
// of script and style elements passes untouched until the matching end
// tag (any case), apart from the comments and server sections in it; all
// input after a plaintext start tag is text. An element's text holds at
// most MAX_ELEMENT_UNITS units: longer text comes in pieces of that size,
// longer tags, comments and sections are cut and keep their closing
// characters. A NUL unit is read as a space.
//
// T is the input unit, as for the base class (VorskHtmlStreamParserBase.h):
// char for byte charsets, char16_t for 16-bit ones (1201, or 1210 whose
// units are byte-swapped). Offsets are in bytes from where the stream stood
// when it was attached (twice the unit index for 16-bit units).
//
// The tokenizer reads its stream through a window of WINDOW_UNITS units;
// an element that does not fit needs a stream that can seek back. When the
// stream is released (ReleaseBuffer, SetBuffer, destruction), the bytes
// read ahead but not tokenized are handed back to it as its look-ahead
// block, so that the next Get starts right after the last unit tokenized.
// A trailing odd byte of 16-bit input is dropped with the last window.
//
// Work is linear in the input: where the closing part of an element never
// comes, the tokenizer remembers how far its failed search reached and does
// not search the same stretch again. This assumes that the data of an
// attached stream does not grow while it is attached.
//
// Use: construct (with the stream, or later SetBuffer), optionally
// ParseSections, then Parse once with a callback, or GetNext while
// EndOfFile is false. One thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskParser/VorskHtmlStreamParserBase.h>
#include <VorskParser/VorskHtmlStreamParserCallback.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskParser {

template <class T>
class HtmlStreamParserT : public HtmlStreamParserBaseT<T> {
public:
    using String = typename HtmlStreamParserBaseT<T>::String;

    static constexpr std::uint32_t WINDOW_UNITS = 4096;
    static constexpr std::uint32_t MAX_ELEMENT_UNITS = 102400;

    // Charset 0 (not known) is read as US-ASCII (20127).
    HtmlStreamParserT(Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& stream);
    // Without a stream: EndOfFile is true until SetBuffer.
    explicit HtmlStreamParserT(Vorsk::CHARSET charset);
    // Releases the stream as ReleaseBuffer does; never deletes it.
    ~HtmlStreamParserT() override;

    HtmlStreamParserT(const HtmlStreamParserT&) = delete;
    HtmlStreamParserT& operator=(const HtmlStreamParserT&) = delete;

    // Releases the previous stream and attaches `stream`; offsets restart
    // at 0. An open script, style or plaintext element stays open, so that
    // a page can be fed in chunks.
    void SetBuffer(Vorsk::BinaryStreamBuf& stream);
    // Gives the stream back, positioned right after the last unit read.
    void ReleaseBuffer();

    // Whether "<![" ... "]>" is a marked section (off at construction).
    void ParseSections(bool on) { m_ParseSections = on; }

    bool EndOfFile() const { return m_Position == m_Count; }

    // Reads the next element into `text` (cleared first), in the units of
    // the charset. At the end of the input: an empty element with
    // start == end.
    ElementType GetNext(unsigned int& start, unsigned int& end, String& text);

    // Drives the whole input through `callback`, element texts converted
    // into UTF-16. A byte-order mark at the start (EF BB BF for UTF-8,
    // U+FEFF or U+FFFE for UTF-16 little-endian) is skipped; it counts in
    // the offsets. Returns true when the input was used up, false when the
    // callback stopped it.
    bool Parse(HtmlStreamParserCallback& callback);

private:
    using Base = HtmlStreamParserBaseT<T>;

    struct RawTextElement {
        std::u16string name;
        String units; // the name in the charset
    };

    // ---- The window ----
    // The unit as read, and as the tokenizer sees it (NUL as a space).
    T RawUnitAt(std::uint32_t index) const;
    T UnitAt(std::uint32_t index) const;
    T Current() const { return m_Position < m_Count ? UnitAt(m_Position) : T(0); }
    // The window index of the first `unit` from `from` on, or `to`.
    std::uint32_t FindUnit(T unit, std::uint32_t from, std::uint32_t to) const;
    void Refill();
    void Advance();
    // Moves to window index `index` (not before the position) while
    // probing, refilling when the window is used up.
    void MoveTo(std::uint32_t index);
    // Makes up to `count` units from the current one readable in the
    // window; returns how many there are.
    std::uint32_t LookAhead(std::uint32_t count);
    void SeekTo(std::uint32_t offset);
    void SeekStreamBack(std::uint32_t offset);
    void AppendUnits(std::uint32_t from, std::uint32_t to, String& text) const;
    void CopyUnits(std::uint32_t count, String& text);
    void HandBack(const std::uint8_t* bytes, std::uint32_t count);

    // ---- Elements ----
    void InitConstants();
    void SkipBOM();
    bool IsTagOpener(T unit) const;
    bool FoundTagBeginning();
    bool RawTextTagBeginning();
    void ScanText(std::uint32_t start, String& text);
    bool FindClosingComment();
    bool FindClosingSection(T closing);
    bool FindClosingBracket();
    void AppendEndingTagCharacters(std::uint32_t start, std::uint32_t end, String& text);
    const RawTextElement* CheckHighPriorityTag(const String& text);

    // ---- Failed searches ----
    std::uint8_t BracketClass(T unit) const;
    std::uint8_t ClassifyForBracket(T unit) const;
    // Moves the frontier over the units at offsets from..to, the first of
    // them at window index `index`.
    void StepFrontier(std::uint32_t from, std::uint32_t to, std::uint32_t index);
    void ForgetFailures();

    Vorsk::BinaryStreamBuf* m_Stream = nullptr;
    std::uint8_t m_Bytes[WINDOW_UNITS * sizeof(T)];
    std::uint32_t m_ByteCount = 0; // bytes in the window, with an odd byte
    std::uint32_t m_Position = 0;  // window index of the current unit
    std::uint32_t m_Count = 0;     // whole units in the window
    std::uint32_t m_Offset = 0;    // offset of the current unit, in units
    bool m_StreamDry = false;      // the last read reached the end of the data
    // Offset of the element being read: kept in the window by refills.
    std::uint32_t m_KeepFrom = 0;

    bool m_ParseSections = false;
    std::vector<RawTextElement> m_RawTextElements;
    const RawTextElement* m_OpenRawText = nullptr;
    bool m_Plaintext = false;
    String m_Name;

    // Failed searches. A search for "-->", "%>" or "]>" that failed from
    // some offset fails from every later one. A search for the ">" of a
    // tag runs a small automaton (outside, in quotes, after a quote);
    // m_BracketStates holds the states from which that search is known to
    // fail, at the frontier offset, and is carried along as the tokenizer
    // passes units; a search that reaches a known state stops.
    // The class of each unit whose native value is below 256, when every
    // unit the search tests for is one of them.
    std::uint8_t m_BracketClasses[256];
    bool m_FastBracketClasses = false;
    bool m_Probing = false;
    std::uint32_t m_Frontier = 0;
    std::uint8_t m_BracketStates = 0;
    std::uint32_t m_CommentFailedFrom;
    std::uint32_t m_ServerSectionFailedFrom;
    std::uint32_t m_MarkedSectionFailedFrom;
};

extern template class VORSKPARSER_EXPORT HtmlStreamParserT<char>;
extern template class VORSKPARSER_EXPORT HtmlStreamParserT<char16_t>;

} // namespace VorskParser
