#pragma once
// HTMLConverter::OutputDeviceWrapper: the HTML converter's text goes to the
// device through this wrapper, which holds texts back until it knows what
// follows them, so that the white space between two texts is written once
// and in its normal form:
//   - a run of blanks between texts becomes one space (a tab when it holds
//     one), and blanks next to line breaks are dropped;
//   - a run that holds line feeds becomes at most three line feeds followed
//     by at most one tab (the tabs after its last line feed);
//   - white space before the first text of the page is dropped.
// Texts are cleaned as they arrive (tabs, control characters and no-break
// spaces become spaces, runs of spaces one space; line feeds stay).
//
// Invariant between calls: the pending list holds at most the last text,
// then at most one white-space chunk (consecutive white space is merged).
// The last text stays held back until the final flush, which adds two line
// feeds; a wrapper destroyed without it (a conversion that failed) writes
// nothing more.
//
// Links are resolved against the base set by SetBaseURI; a base or a link
// that is not a valid URI leaves the link as written. Each link is resolved
// once per base: a page's links come back for each text they hold and again
// when the page's links are listed.

#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace ZorvoConvertersNS {

class OutputDevice;

class HTMLConverter::OutputDeviceWrapper {
public:
    // `device` must outlive the wrapper.
    explicit OutputDeviceWrapper(OutputDevice& device);

    OutputDeviceWrapper(const OutputDeviceWrapper&) = delete;
    OutputDeviceWrapper& operator=(const OutputDeviceWrapper&) = delete;

    // A text of the page with its attribute bits and its link as written
    // (empty for none), without its soft hyphens, word joiners and
    // zero-width no-break spaces, which join the characters around them. A
    // text made only of white space is white space.
    void AddText(const std::u16string& text, std::uint32_t attributes, const std::u16string& link);
    // White space between texts (line feeds, tabs, blanks).
    void AddWhiteSpace(const std::u16string& text);
    // Writes `alt` and a line feed at once, hidden (attributes | 0x100),
    // with the link resolved; nothing for an empty text.
    void AddAltText(std::uint32_t attributes, const std::u16string& alt, const std::u16string& link);
    // Writes what the rules allow; `final` first adds two line feeds and
    // writes everything.
    void Flush(bool final);

    void SetBaseURI(const std::u16string& base);
    // `link` resolved against the base, or as written.
    std::u16string ResolveLink(const std::u16string& link) const;

private:
    struct TextChunk {
        bool IsWhiteSpace = false;
        std::uint32_t Attributes = 0;
        std::u16string Text;
        std::u16string Link;
    };

    void Write(const std::u16string& text, std::uint32_t attributes, const std::u16string& link);
    // Removes the first chunk and strips the leading white space of the
    // chunk that then comes first.
    void PopFrontAndStripNext();

    OutputDevice& m_Device;
    std::deque<TextChunk> m_Pending;
    VorskNetwork::URI m_Base;
    bool m_HasBase = false;
    bool m_NothingWritten = true;
    // The links resolved against the present base, as written -> resolved.
    mutable std::unordered_map<std::u16string, std::u16string> m_Resolved;
};

} // namespace ZorvoConvertersNS
