#pragma once
// OutputDevice: the receiver of everything a converter produces.
//
// A converter never writes HTML, text or XML itself: it sends structure
// events (document, section, page, paragraph, alignment, bullet, table,
// row, cell, font, preformatted text), strings with an optional link and
// font definitions, fills the device's DocumentInfo and hands over the
// documents found inside the one it converts. Each derived device turns
// the calls into one output: text (TextOutputDevice), nothing
// (VoidOutputDevice), XHTML (HTMLOutputDevice), XML (XMLOutputDevice), or
// several at once (MultipleOutputDevice).
//
// The base holds what every device shares: the caller's buffers (the
// output and five extra buffers, never owned), the size limit and its
// overflow rule, the flags StartDocument sets, the links met in strings,
// the attachments (owned, in a disk-spilling buffer), the document
// information and the style manager (both counted).
//
// Calling order: StartDocument once; then well-nested start and end events
// and WriteString calls, DefineFontName and DefineFont before the
// StartFont that uses their id, GetDocumentInfo, AddAttachment and
// OverrideOutputBuffer at any point; then EndDocument once. Converters of
// damaged documents break this order; no device crashes then, and a
// second StartDocument starts nothing. When
// WriteString throws OverflowException the pipeline calls EndDocument and
// keeps what was written. A device serves a further document only after
// Clear. One conversion at a time, on one thread: nothing here locks but
// the reference count.
//
// Pre-conversion data describe a device so that the conversion module can
// build one of the same kind; post-conversion data carry the module
// device's output back (integers little-endian, strings in the binary
// stream's string form):
//   pre:  multiple (u8: 1 for the multiple device), output types (u32);
//         unless multiple: output flags (u32), five presence bytes
//         (underlined, large, bold, italic, set-aside); has information
//         (u8) and the DocumentInfo record when 1; the device's own data.
//   post: six buffer blocks (output, then the extra buffers): present (u8)
//         and, when 1, size (u32) and that many bytes; has information
//         (u8) and the record; attachment size (u32) and that many bytes;
//         link count (u32) and the links; the device's own data.
// The post-conversion reader comes from another process: it sizes nothing
// by a count it read (bytes are copied in bounded pieces as they arrive,
// links inserted as they arrive), reads and drops a buffer block this
// device has no buffer for, so that the stream stays in step, keeps no more
// links than its LinkBudget allows (the others are read and dropped), and
// ends with BinaryStreamGetEOFException, keeping what it read, when the
// bytes run out.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoLayoutValues.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskDetection {
enum DocumentTypes : std::int32_t;
}

namespace VorskFile {
class DiskBuffer;
}

namespace ZorvoConvertersNS {

class BufferFactory;
class ConverterString;

// What one post-conversion read may keep of the links the data report: at
// most `Left` more (the read counts them down, member devices included);
// those past them are read and dropped, so that the stream stays in step,
// and counted in `Dropped`.
struct LinkBudget {
    std::uint32_t Left = 0xFFFFFFFF;
    std::uint32_t Dropped = 0;
};

class ConvertersFactory;
class Document;
class DocumentInfo;
class HTMLStyleManager;

class ZORVOCONVERTERS_EXPORT OutputDevice : public Vorsk::RefCounted {
public:
    // What a device produces; callers choose devices by these bits.
    enum OutputTypes : std::uint32_t {
        OUTPUT_TEXT = 1,
        OUTPUT_HTML = 2,
        OUTPUT_XML = 4,
        OUTPUT_VOID = 8, // the void device's answer
    };

    // The five extra buffers, in constructor and stream order.
    enum ExtraBuffer : std::uint32_t {
        EXTRA_UNDERLINED = 0,
        EXTRA_LARGE = 1,
        EXTRA_BOLD = 2,
        EXTRA_ITALIC = 3,
        EXTRA_SET_ASIDE = 4,
        EXTRA_BUFFER_COUNT = 5,
    };

    // Output flag read by the column sorter: keep secondary texts.
    static constexpr std::uint32_t OUTPUT_FLAG_KEEP_SECONDARY_TEXT = 0x1;

    using CSSClassV = std::vector<std::string>;
    // The order of std::less<std::u16string> (code unit by code unit, a
    // prefix first), found four units at a time: the links of a page share
    // long beginnings ("http://host/folder/..."), and every string written
    // with a link looks its link up.
    struct LinkOrder {
        bool operator()(const std::u16string& a, const std::u16string& b) const noexcept
        {
            const std::size_t common = a.size() < b.size() ? a.size() : b.size();
            const char16_t* x = a.data();
            const char16_t* y = b.data();
            std::size_t i = 0;
            if constexpr (std::endian::native == std::endian::little) {
                for (; i + 4 <= common; i += 4) {
                    std::uint64_t p;
                    std::uint64_t q;
                    std::memcpy(&p, x + i, 8);
                    std::memcpy(&q, y + i, 8);
                    if (p != q) {
                        i += static_cast<std::size_t>(std::countr_zero(p ^ q)) / 16;
                        return x[i] < y[i];
                    }
                }
            }
            for (; i < common; ++i) {
                if (x[i] != y[i])
                    return x[i] < y[i];
            }
            return a.size() < b.size();
        }
    };
    using LinkSet = std::set<std::u16string, LinkOrder>;
    using Buffers = std::array<Vorsk::BinaryStreamBuf*, EXTRA_BUFFER_COUNT>;

    static constexpr float DEFAULT_X_FACTOR = 1.0f;
    static constexpr float DEFAULT_Y_FACTOR = 1.0f;
    static const std::u16string DEFAULT_DOCUMENT_TITLE;
    static const CSSClassV EMPTY_CSS_CLASSV;
    // The title GenerateDocumentTitle falls back to.
    static const std::u16string UNKNOWN_DOCUMENT_TITLE;

    // ---- Parameter records ----
    // Numeric fields are NOT_SET unless given; sizes and positions are in
    // the converter's units (devices apply their factors); CSSClasses name
    // classes of the HTML output (HTMLStyleSheet's constants).
    struct StartDocumentParams {
        const std::u16string& Title = DEFAULT_DOCUMENT_TITLE;
        // The strings carry page coordinates and are laid out page by page.
        bool Positioned = false;
        float XFactor = DEFAULT_X_FACTOR;
        float YFactor = DEFAULT_Y_FACTOR;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartSectionParams {
        std::uint32_t Width = NOT_SET;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartPageParams {
        StartPageParams() = default;
        StartPageParams(std::uint32_t height, std::uint32_t width, std::u16string title,
                        const CSSClassV& cssClasses = EMPTY_CSS_CLASSV)
            : Height(height), Width(width), Title(std::move(title)), CSSClasses(cssClasses)
        {
        }
        std::uint32_t Height = NOT_SET;
        std::uint32_t Width = NOT_SET;
        std::u16string Title;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartParagraphParams {
        std::uint32_t FirstLineIndent = NOT_SET;
        std::uint32_t LeftIndent = NOT_SET;
        std::uint32_t RightIndent = NOT_SET;
    };
    struct StartAlignmentParams {
        AlignmentTypes Alignment = ALIGN_NONE;
    };
    struct StartTableParams {
        std::uint32_t Width = NOT_SET;
        std::uint32_t BorderWidth = NOT_SET;
        std::uint32_t BorderColor = NOT_SET;
        // The table's left and top position.
        std::uint32_t X = NOT_SET;
        std::uint32_t Y = NOT_SET;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartRowParams {
        std::uint32_t Height = NOT_SET;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartCellParams {
        std::uint32_t Width = NOT_SET;
        AlignmentTypes Alignment = ALIGN_NONE;
        VerticalAlignmentTypes VerticalAlignment = VERT_ALIGN_NONE;
        std::uint32_t FontID = NOT_SET;
        std::uint32_t ColumnSpan = NOT_SET;
        std::uint32_t RowSpan = NOT_SET;
        std::uint32_t BackgroundColor = NOT_SET;
        std::uint32_t LeftBorderWidth = NOT_SET;
        std::uint32_t LeftBorderColor = NOT_SET;
        std::uint32_t RightBorderWidth = NOT_SET;
        std::uint32_t RightBorderColor = NOT_SET;
        std::uint32_t TopBorderWidth = NOT_SET;
        std::uint32_t TopBorderColor = NOT_SET;
        std::uint32_t BottomBorderWidth = NOT_SET;
        std::uint32_t BottomBorderColor = NOT_SET;
        const CSSClassV& CSSClasses = EMPTY_CSS_CLASSV;
    };
    struct StartFontParams {
        // An id DefineFont returned.
        std::uint32_t FontID = NOT_SET;
    };
    struct DefineFontNameParams {
        const std::string& Name;
        bool FixedPitch = false;
        bool Serif = false;
    };
    struct DefineFontParams {
        // An id DefineFontName returned.
        std::uint32_t FontNameID = NOT_SET;
        std::uint32_t Size = NOT_SET; // points
        std::uint32_t Color = NOT_SET;
    };

    static const StartDocumentParams DEFAULT_START_DOCUMENT_PARAMS;
    static const StartSectionParams DEFAULT_START_SECTION_PARAMS;
    static const StartPageParams DEFAULT_START_PAGE_PARAMS;
    static const StartParagraphParams DEFAULT_START_PARAGRAPH_PARAMS;
    static const StartTableParams DEFAULT_START_TABLE_PARAMS;
    static const StartRowParams DEFAULT_START_ROW_PARAMS;
    static const StartCellParams DEFAULT_START_CELL_PARAMS;

    // `output` and `extra` stay the caller's and must outlive the device.
    // `temporaryPath`: the folder of the disk-spilling buffers' files
    // (UTF-8). `maxOutputSize`: the limit on Size, 0 for none.
    OutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath, std::uint32_t outputFlags,
                 std::uint32_t maxOutputSize, const Buffers& extra = Buffers());
    ~OutputDevice() override;

    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    // ---- What the device is ----
    virtual VorskDetection::DocumentTypes GetOutputFileFormat() const = 0;
    virtual std::uint32_t GetOutputTypes() const = 0;
    // The size of the output so far, compared with the limit after every
    // string; cheap.
    virtual std::uint32_t Size() const = 0;

    // ---- Document information, links, attachments, styles ----
    virtual void SetDocumentInfo(const Vorsk::SmartPtr<DocumentInfo>& info);
    // The held record; an empty one is created first when none is held.
    Vorsk::SmartPtr<DocumentInfo>& GetDocumentInfo();
    const Vorsk::SmartPtr<DocumentInfo>& GetDocumentInfo() const;
    bool HasDocumentInfo() const { return !m_DocumentInfo.IsNull(); }
    const LinkSet& GetLinkS() const { return m_Links; }
    void AddLink(const std::u16string& link) { m_Links.insert(link); }
    // Appends the document to the attachments.
    void AddAttachment(const Vorsk::SmartPtr<Document>& document);
    // Reads the next attachment into `document`, in the order added; false
    // when none is left.
    bool GetNextAttachment(Document& document) const;
    void SetStyleManager(const Vorsk::SmartPtr<HTMLStyleManager>& styles);
    const Vorsk::SmartPtr<HTMLStyleManager>& StyleManager() const { return m_StyleManager; }

    // ---- Events ----
    // Stores the record's Positioned flag and factors, then vStartDocument.
    // A second call before Clear starts nothing.
    void StartDocument(const StartDocumentParams& params);
    // Records a non-empty link, cleans the string, hands it to
    // vWriteString; then, when the limit is set and Size exceeds it, sets
    // the full flag and throws OverflowException (the string is written).
    void WriteString(ConverterString& text, const std::u16string& link = std::u16string());
    // The same for a string that may not be changed: a cleaned string
    // (IsClean) goes as it is, any other through a cleaned copy.
    void WriteCleanString(const ConverterString& text, const std::u16string& link);
    // NOT_SET: no font.
    virtual std::uint32_t DefineFontName(const DefineFontNameParams& params);
    virtual std::uint32_t DefineFont(const DefineFontParams& params);
    virtual void EndDocument();
    virtual void StartSection(const StartSectionParams& params);
    virtual void EndSection();
    // Counts the page.
    virtual void StartPage(const StartPageParams& params);
    virtual void EndPage();
    virtual void StartParagraph(const StartParagraphParams& params);
    virtual void EndParagraph();
    virtual void StartAlignment(const StartAlignmentParams& params);
    virtual void EndAlignment();
    virtual void StartBullet();
    virtual void EndBullet();
    virtual void StartTable(const StartTableParams& params);
    virtual void EndTable();
    virtual void StartRow(const StartRowParams& params);
    virtual void EndRow();
    virtual void StartCell(const StartCellParams& params);
    virtual void EndCell();
    virtual void StartFont(const StartFontParams& params);
    virtual void EndFont();
    virtual void StartPreFormattedText();
    virtual void EndPreFormattedText();
    // A source already in the device's format (`type` equal to
    // GetOutputFileFormat) replaces the output: the output buffer takes
    // `source` from its read position on and the device ignores later
    // events until Clear. Returns whether the device is overridden.
    virtual bool OverrideOutputBuffer(Vorsk::BinaryStreamBuf& source, VorskDetection::DocumentTypes type);

    // ---- Text to summarize and plain text ----
    virtual bool NeedsTextToSummarize() const;
    // The buffer holding the text to summarize (ask HasTextToSummarize first).
    virtual Vorsk::BinaryStreamBuf* TextToSummarize();
    // A converter's offer of the text to summarize.
    virtual void TextToSummarize(Vorsk::BinaryStreamBuf& text);
    virtual bool HasTextToSummarize() const;
    virtual bool HasTextData() const;
    // The buffer holding the plain text (ask HasTextData first).
    virtual Vorsk::BinaryStreamBuf* TextData();

    // ---- Crossing the conversion module's pipe ----
    // Reads the device's own part of pre-conversion data (the base reads nothing).
    virtual void CreateFromStream(Vorsk::BinaryStream& stream, const ConvertersFactory& factory,
                                  const BufferFactory& buffers);
    void WritePreConversionDataToStream(Vorsk::BinaryStream& stream, bool withDocumentInfo) const;
    void WritePostConversionDataToStream(Vorsk::BinaryStream& stream, bool withInfoAndLinks) const;
    // Reads post-conversion data, keeping every link.
    void ReadPostConversionDataFromStream(Vorsk::BinaryStream& stream);
    // The same, keeping no more links than `links` allows.
    void ReadPostConversionDataFromStream(Vorsk::BinaryStream& stream, LinkBudget& links);

    // Back to empty: flags, page count, buffers, document information,
    // style registries, links and attachments; then vClear. Factors,
    // flags, limit and buffers stay.
    void Clear();

    // ---- State ----
    // StartDocument was called (and Clear not since).
    bool IsStarted() const { return m_Started; }
    std::uint32_t GetOutputFlags() const { return m_OutputFlags; }
    bool IsFull() const { return m_Full; }
    std::uint32_t MaxOutputSize() const { return m_MaxOutputSize; }
    bool IsPositioned() const { return m_Positioned; }
    bool IsOverridden() const { return m_Overridden; }
    float XFactor() const { return m_XFactor; }
    float YFactor() const { return m_YFactor; }
    std::uint32_t PageCount() const { return m_PageCount; }
    const std::string& TemporaryPath() const { return m_TemporaryPath; }
    Vorsk::BinaryStreamBuf* OutputBuffer() const { return m_Output; }
    Vorsk::BinaryStreamBuf* GetExtraBuffer(ExtraBuffer which) const { return m_Extra[which]; }

protected:
    virtual void vStartDocument(const StartDocumentParams& params);
    virtual void vWriteString(const ConverterString& text, const std::u16string& link) = 0;
    virtual void vClear() = 0;
    virtual void vWritePreConversionDataToStream(Vorsk::BinaryStream& stream) const;
    virtual void vWritePostConversionDataToStream(Vorsk::BinaryStream& stream) const;
    virtual void vReadPostConversionDataFromStream(Vorsk::BinaryStream& stream);
    // The link budget of the post-conversion read under way, for devices
    // that read members of their own (null outside a read).
    LinkBudget* ReadingLinks() const noexcept { return m_ReadingLinks; }

    // `title`, or when it is empty the document information's title, or
    // UNKNOWN_DOCUMENT_TITLE. Creates no document information.
    std::u16string GenerateDocumentTitle(const std::u16string& title) const;

    void CountPage() { ++m_PageCount; }
    void SetFull(bool full) { m_Full = full; }

private:
    // A new, empty attachment buffer in place of the old one.
    void CreateAttachmentBuffer();

    bool m_Started = false;
    bool m_Positioned = false;
    bool m_Full = false;
    bool m_Overridden = false;
    float m_XFactor = DEFAULT_X_FACTOR;
    float m_YFactor = DEFAULT_Y_FACTOR;
    const std::uint32_t m_OutputFlags;
    std::uint32_t m_PageCount = 0;
    const std::string m_TemporaryPath;
    Vorsk::BinaryStreamBuf* const m_Output;
    const Buffers m_Extra;
    mutable Vorsk::SmartPtr<DocumentInfo> m_DocumentInfo;
    Vorsk::SmartPtr<HTMLStyleManager> m_StyleManager;
    const std::uint32_t m_MaxOutputSize;
    LinkSet m_Links;
    // The link WriteString entered last (an element of m_Links), or null.
    const std::u16string* m_LastLink = nullptr;
    LinkBudget* m_ReadingLinks = nullptr;
    std::unique_ptr<VorskFile::DiskBuffer> m_Attachments;
};

// Builds a device of the kind the pre-conversion data describe (the
// conversion module's copy of the caller's device): a multiple device with
// its members, the void device, or the factory's device of the output type
// over buffers of `buffers`, with the factory's limits. An output type no
// device has gives NoOutputDeviceException; devices nested in multiple
// devices deeper than the library ever builds them give
// CorruptedDocumentException; data that end early give the stream's
// end-of-data exception.
ZORVOCONVERTERS_EXPORT Vorsk::SmartPtr<OutputDevice> CreateOutputDeviceFromStream(Vorsk::BinaryStream& stream,
                                                                                  const ConvertersFactory& factory,
                                                                                  const BufferFactory& buffers,
                                                                                  const std::string& temporaryPath);

} // namespace ZorvoConvertersNS
