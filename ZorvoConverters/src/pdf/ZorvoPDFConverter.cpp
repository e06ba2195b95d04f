#include <ZorvoConverters/ZorvoPDFConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "ZorvoPDFLineBuilder.h"
#include "ZorvoPDFReader.h"
#include "ZorvoPDFReaderProcess.h"
#include "ZorvoPDFTemporaryFile.h"

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/Utf8.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

// The largest page side taken as a size, in points: the format's own limit
// is 14 400 units of at most 75 000 user units.
constexpr double MAX_PDF_PAGE_SIDE = 1.08e9;

// A time the reader found as a date of the information, within the range
// DateTime holds.
Vorsk::DateTime PDFDate(std::time_t seconds)
{
    const std::int64_t wide = seconds;
    const std::int64_t low = Vorsk::DateTime::minimum.UTCTime();
    const std::int64_t high = Vorsk::DateTime::maximum.UTCTime();
    return Vorsk::DateTime(static_cast<std::int32_t>(wide < low ? low : wide > high ? high : wide));
}

void FillPDFInformation(const PDFReaderDocument& document, DocumentInfo& info)
{
    info.Title(document.InfoText("Title"));
    info.Author(document.InfoText("Author"));
    static const char* const TEXTS[] = {DocumentInfo::SUBJECT, DocumentInfo::KEYWORDS, DocumentInfo::CREATOR,
                                        DocumentInfo::PRODUCER};
    for (const char* name : TEXTS) {
        const std::u16string value = document.InfoText(name);
        if (!value.empty())
            info.Field(name, Vorsk::Variant(value));
    }
    const std::time_t created = document.InfoDate("CreationDate");
    const std::time_t modified = document.InfoDate("ModDate");
    if (created != static_cast<std::time_t>(-1))
        info.Field(DocumentInfo::CREATION_DATE, Vorsk::Variant(PDFDate(created)));
    if (modified != static_cast<std::time_t>(-1))
        info.Field(DocumentInfo::MODIFICATION_DATE, Vorsk::Variant(PDFDate(modified)));
    if (modified != static_cast<std::time_t>(-1))
        info.Date(PDFDate(modified));
    else if (created != static_cast<std::time_t>(-1))
        info.Date(PDFDate(created));
    info.Field(DocumentInfo::PAGE_COUNT, Vorsk::Variant(document.Pages()));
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

// Converts one page: StartPage, its line strings, EndPage. A page the
// reader cannot give is an ErrorException, thrown before anything is
// written.
void ConvertPDFPage(const PDFReaderDocument& document, int index, PDFPageContent& page, OutputDevice& output)
{
    if (!document.ReadPage(index, page))
        throw ErrorException();

    std::uint32_t width = NOT_SET;
    std::uint32_t height = NOT_SET;
    double pageHeight = 0;
    if (IsUsablePDFSide(page.width) && IsUsablePDFSide(page.height)) {
        width = static_cast<std::uint32_t>(std::lround(page.width));
        height = static_cast<std::uint32_t>(std::lround(page.height));
        pageHeight = page.height;
    } else {
        // Without a size, the lowest word's bottom stands for the page's.
        for (const PDFWord& word : page.words)
            if (std::isfinite(word.yMax) && word.yMax > pageHeight)
                pageHeight = word.yMax;
    }

    output.StartPage(OutputDevice::StartPageParams(height, width, std::u16string(), PDF_PAGE_CLASSES));
    PDFLineBuilder lines(pageHeight, PDFConverter::LINE_BASELINE_TOLERANCE, PDFConverter::LINE_GAP_LIMIT);
    ConverterString line;
    for (const PDFWord& word : page.words)
        if (lines.Add(word, line))
            output.WriteString(line);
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
    // Read out of process: a page whose content has no end is ended with
    // its conversion (the stop flag), not with the process converting.
    PDFReaderProcess& reader = PDFReaderProcess::OfThisThread(params.StopFlag);
    // Declared first, so that the document is closed before its file goes.
    const PDFTemporaryFile file(TemporaryPath(), params.Input);
    const std::unique_ptr<PDFReaderDocument> document(reader.Open(file.Path(), params.StopFlag));
    if (document == nullptr)
        throw CorruptedDocumentException();
    if (document->IsLocked())
        throw EncryptedDocumentException();
    const int pages = document->Pages();
    if (pages <= 0)
        throw CorruptedDocumentException();

    OutputDevice& output = params.Output;
    DocumentInfo& info = *output.GetDocumentInfo();
    if (!document->MayCopy()) {
        // Copying refused: the text is still indexed, unless extraction for
        // accessibility is refused as well.
        if (!document->MayExtractForAccessibility())
            throw CopyProtectedDocumentException();
        info.DocumentCopyProtected(true);
    }
    FillPDFInformation(*document, info);

    output.StartDocument(
        OutputDevice::StartDocumentParams{.Title = info.Title(), .Positioned = true, .CSSClasses = PDF_DOCUMENT_CLASSES});
    int converted = 0;
    int failedInARow = 0;
    // One page's words at a time.
    PDFPageContent page;
    for (int index = 0; index < pages && !params.StopFlag.load(); ++index) {
        try {
            ConvertPDFPage(*document, index, page, output);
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
