#pragma once
// Finding and highlighting keywords in the page a browser shows, frames
// included, through the browser's document interfaces
// (Platform/ComBrowser.h).
//
// The documents are the top document, then the frame documents depth
// first (each at most once, at most MAX_FRAME_DEPTH frames deep). FindNext
// moves to the next (or previous) occurrence of any keyword, from the
// current selection, and selects it; Highlight wraps every occurrence in a
// span of the toolbar's colours:
//   <span style="color: #000000; background:#FFFDB2 ">art</span>
// The span holds the colours' "#RRGGBB" texts and the occurrence's own
// markup, nothing else. Keywords of one character are never found or
// marked. Errors of the document interfaces are swallowed: the operations
// then find or mark fewer occurrences.
//
// Whole words: the occurrence extended by one character at each end must
// start and end at a delimiter (or the page's start and end). The
// delimiters are bytes of the system code page (Windows-1252): 0, 8, 9,
// 10, 12, 13, space, ! " ' ( ) , . : ; ? [ ], 146, 161, 191 and 255.

#include <Pavex/PavexColors.h>
#include <Pavex/PavexComPtr.h>
#include <Pavex/PavexStrings.h>

#include <Platform/ComBrowser.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TWebBrowserFind2 {
public:
    // Search flags.
    static constexpr std::uint32_t sfBackward = 1;
    static constexpr std::uint32_t sfWholeWord = 2;
    static constexpr std::uint32_t sfMatchCase = 4;
    static constexpr std::uint32_t sfSelect = 8;
    static constexpr std::uint32_t sfWordStart = 16;
    static constexpr std::uint32_t sfKeywordWholeWord = 32;

    static constexpr int MAX_FRAME_DEPTH = 16;
    // The count findText is given: the whole page in the direction.
    static constexpr std::int32_t SEARCH_COUNT = 100000000;

    // Precondition: the browser is set ("WebBrowser property must be set.").
    explicit TWebBrowserFind2(Platform::IWebBrowser2* browser);
    TWebBrowserFind2(const TWebBrowserFind2&) = delete;
    TWebBrowserFind2& operator=(const TWebBrowserFind2&) = delete;
    ~TWebBrowserFind2();

    Platform::IWebBrowser2* WebBrowser() const noexcept { return m_WebBrowser.Get(); }
    // The keywords in order (UTF-8). An entry whose object is set must match
    // as a whole word under sfKeywordWholeWord (WholeWordMark() serves).
    TStringList& Keywords() noexcept { return m_Keywords; }
    static TObject* WholeWordMark();

    std::uint32_t SearchFlags() const noexcept { return m_SearchFlags; }
    void SetSearchFlags(std::uint32_t flags) noexcept { m_SearchFlags = flags; }

    // Rebuilds the document list; the current document becomes the first
    // (-1 when the page has no HTML document).
    void Reset();
    std::int32_t DocumentCount() const noexcept { return static_cast<std::int32_t>(m_Documents.size()); }
    std::int32_t CurrentDocument() const noexcept { return m_CurrentDocument; }
    Platform::IHTMLDocument2* Document(std::int32_t index) const { return m_Documents.at(index).Get(); }

    // The next occurrence in the search direction; with sfSelect it is
    // selected and scrolled into view. False when there is none up to the
    // page's end (or start).
    bool FindNext();
    // Marks every occurrence of every keyword (backgrounds by keyword
    // index, cycling through `colors`; text colour readable on each);
    // the number of occurrences marked.
    std::int32_t Highlight(Color textColor, const std::vector<Color>& colors, bool wholeWords, bool matchCase);

    // A readable text colour on a background: `color` when the lightness
    // differs enough, else black or white.
    static Color ContrastColor(Color color, Color backColor);
    // "#" and six upper-case hexadecimal digits, red, green, blue.
    static std::string HTMLColor(Color color);
    // The lightness (0..240) of the platform's RGB-to-HLS conversion.
    static std::int32_t Lightness(Color color);

    // Whether the occurrence (a range over it) is a whole word, or begins
    // one, by the delimiter rule above.
    static bool IsWholeWord(Platform::IHTMLTxtRange& range, const std::u16string& keyword);
    static bool IsWordStart(Platform::IHTMLTxtRange& range, const std::u16string& keyword);
    static bool IsDelimiter(unsigned char byte) noexcept;

private:
    // The page's documents, top first, frames depth first, each once.
    std::vector<TComPtr<Platform::IHTMLDocument2>> EnumerateDocuments() const;
    bool FindInDocument(Platform::IHTMLDocument2& document, bool backward);
    std::int32_t HighlightDocument(Platform::IHTMLDocument2& document, Color textColor,
                                   const std::vector<Color>& colors, bool wholeWords, bool matchCase);
    bool KeywordIsWholeWord(std::int32_t index) const;

    TComPtr<Platform::IWebBrowser2> m_WebBrowser;
    TStringList m_Keywords;
    std::uint32_t m_SearchFlags = 0;
    std::vector<TComPtr<Platform::IHTMLDocument2>> m_Documents;
    std::int32_t m_CurrentDocument = -1;
    TComPtr<Platform::IHTMLTxtRange> m_StartRange;
};

} // namespace Pavex
