#include <ZorvoConverters/ZorvoPDFConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "ZorvoPDFLineBuilder.h"
#include "ZorvoPDFTemporaryFile.h"

#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

// The reader's diagnostics (syntax errors of damaged files and the like)
// are dropped: what they mean reaches the caller as the conversion's
// exceptions, and a document server's log has no use for the rest.
void QuietPDFMessages(const std::string&, void*) {}

void SilencePDFReader()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(QuietPDFMessages, nullptr); });
}

// The largest page side taken as a size, in points: the format's own limit
// is 14 400 units of at most 75 000 user units.
constexpr double MAX_PDF_PAGE_SIDE = 1.08e9;

std::u16string PDFWide(const poppler::ustring& text)
{
    return std::u16string(text.begin(), text.end());
}

// A time the reader found as a date of the information, within the range
// DateTime holds.
Vorsk::DateTime PDFDate(std::time_t seconds)
{
    const std::int64_t wide = seconds;
    const std::int64_t low = Vorsk::DateTime::minimum.UTCTime();
    const std::int64_t high = Vorsk::DateTime::maximum.UTCTime();
    return Vorsk::DateTime(static_cast<std::int32_t>(wide < low ? low : wide > high ? high : wide));
}

void FillPDFInformation(const poppler::document& document, DocumentInfo& info)
{
    info.Title(PDFWide(document.info_key("Title")));
    info.Author(PDFWide(document.info_key("Author")));
    static const char* const TEXTS[] = {DocumentInfo::SUBJECT, DocumentInfo::KEYWORDS, DocumentInfo::CREATOR,
                                        DocumentInfo::PRODUCER};
    for (const char* name : TEXTS) {
        const std::u16string value = PDFWide(document.info_key(name));
        if (!value.empty())
            info.Field(name, Vorsk::Variant(value));
    }
    const std::time_t created = document.info_date_t("CreationDate");
    const std::time_t modified = document.info_date_t("ModDate");
    if (created != static_cast<std::time_t>(-1))
        info.Field(DocumentInfo::CREATION_DATE, Vorsk::Variant(PDFDate(created)));
    if (modified != static_cast<std::time_t>(-1))
        info.Field(DocumentInfo::MODIFICATION_DATE, Vorsk::Variant(PDFDate(modified)));
    if (modified != static_cast<std::time_t>(-1))
        info.Date(PDFDate(modified));
    else if (created != static_cast<std::time_t>(-1))
        info.Date(PDFDate(created));
    info.Field(DocumentInfo::PAGE_COUNT, Vorsk::Variant(document.pages()));
}

// A page's displayed size in points, its own rotation applied.
struct PDFPageSize {
    double width;
    double height;
};

PDFPageSize PDFDisplayedSize(const poppler::page& page)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const poppler::page::orientation_enum orientation = page.orientation();
    const bool turned = orientation == poppler::page::landscape || orientation == poppler::page::seascape;
    return {std::fabs(turned ? box.height() : box.width()), std::fabs(turned ? box.width() : box.height())};
}

bool IsUsablePDFSide(double side)
{
    return std::isfinite(side) && side > 0 && side <= MAX_PDF_PAGE_SIDE;
}

const OutputDevice::CSSClassV PDF_DOCUMENT_CLASSES{HTMLStyleSheet::CSS_PDF_DOCUMENT};
const OutputDevice::CSSClassV PDF_PAGE_CLASSES{HTMLStyleSheet::CSS_PDF_PAGE};

// After this many pages in a row that cannot be read, the rest of a
// document is taken as missing: a page count the file overstates costs no
// more than this.
constexpr int MAX_FAILED_PAGES_IN_A_ROW = 100;

// The page's size; a size that cannot be used is a WarningException.
PDFPageSize CheckedPDFPageSize(const poppler::page& page)
{
    const PDFPageSize size = PDFDisplayedSize(page);
    if (!IsUsablePDFSide(size.width) || !IsUsablePDFSide(size.height))
        throw WarningException();
    return size;
}

// Converts one page: StartPage, its line strings, EndPage. A page the
// reader cannot give is an ErrorException, thrown before anything is
// written.
void ConvertPDFPage(const poppler::document& document, int index, OutputDevice& output)
{
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (page == nullptr)
        throw ErrorException();
    const std::vector<poppler::text_box> boxes = page->text_list(poppler::page::text_list_include_font);

    std::uint32_t width = NOT_SET;
    std::uint32_t height = NOT_SET;
    double pageHeight = 0;
    try {
        const PDFPageSize size = CheckedPDFPageSize(*page);
        width = static_cast<std::uint32_t>(std::lround(size.width));
        height = static_cast<std::uint32_t>(std::lround(size.height));
        pageHeight = size.height;
    } catch (const WarningException&) {
        // Without a size, the lowest word's bottom stands for the page's.
        for (const poppler::text_box& box : boxes) {
            const double bottom = box.bbox().bottom();
            if (std::isfinite(bottom) && bottom > pageHeight)
                pageHeight = bottom;
        }
    }

    output.StartPage(OutputDevice::StartPageParams(height, width, std::u16string(), PDF_PAGE_CLASSES));
    PDFLineBuilder lines(pageHeight, PDFConverter::LINE_BASELINE_TOLERANCE, PDFConverter::LINE_GAP_LIMIT);
    ConverterString line;
    PDFWord word;
    for (const poppler::text_box& box : boxes) {
        const poppler::ustring text = box.text();
        word.text.assign(text.begin(), text.end());
        const poppler::rectf bounds = box.bbox();
        word.xMin = bounds.left();
        word.yMin = bounds.top();
        word.xMax = bounds.right();
        word.yMax = bounds.bottom();
        word.rotation = box.rotation();
        word.fontSize = box.has_font_info() ? box.get_font_size() : bounds.height();
        word.spaceAfter = box.has_space_after();
        if (lines.Add(word, line))
            output.WriteString(line);
    }
    if (lines.Finish(line))
        output.WriteString(line);
    output.EndPage();
}

} // namespace

PDFConverter::PDFConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_PDF, u"pdf", temporaryPath, true, true, true, true, true, true, true)
{
}

PDFConverter::~PDFConverter() = default;

void PDFConverter::vConvert(const ConvertParams& params) const
{
    SilencePDFReader();
    // Declared first, so that the document is closed before its file goes.
    const PDFTemporaryFile file(TemporaryPath(), params.Input);
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.Path()));
    if (document == nullptr)
        throw CorruptedDocumentException();
    if (document->is_locked())
        throw EncryptedDocumentException();
    const int pages = document->pages();
    if (pages <= 0)
        throw CorruptedDocumentException();

    OutputDevice& output = params.Output;
    DocumentInfo& info = *output.GetDocumentInfo();
    if (!document->has_permission(poppler::perm_copy)) {
        // Copying refused: the text is still indexed, unless extraction for
        // accessibility is refused as well.
        if (!document->has_permission(poppler::perm_accessibility))
            throw CopyProtectedDocumentException();
        info.DocumentCopyProtected(true);
    }
    FillPDFInformation(*document, info);

    output.StartDocument(
        OutputDevice::StartDocumentParams{.Title = info.Title(), .Positioned = true, .CSSClasses = PDF_DOCUMENT_CLASSES});
    int converted = 0;
    int failedInARow = 0;
    for (int index = 0; index < pages && !params.StopFlag.load(); ++index) {
        try {
            ConvertPDFPage(*document, index, output);
            ++converted;
            failedInARow = 0;
        } catch (const OverflowException&) {
            throw;
        } catch (const ErrorException&) {
            // The page is left out.
            if (++failedInARow == MAX_FAILED_PAGES_IN_A_ROW)
                break;
        }
        params.LogEntry->SetProgress(static_cast<double>(index + 1) / pages);
    }
    output.EndDocument();
    if (converted == 0 && !params.StopFlag.load())
        throw CorruptedDocumentException();
}

} // namespace ZorvoConvertersNS
