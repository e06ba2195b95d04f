#include <ZorvoConverters/ZorvoXLSConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoLayoutValues.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "XlsCellText.h"
#include "XlsNumberFormat.h"
#include "OfficeCompoundDocument.h"

#include <VorskCore/VorskLogEntry.h>
#include "XlsRecordCursor.h"
#include "XlsRecordReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

// Record types.
constexpr std::uint16_t XLS_FORMULA = 0x0006;
constexpr std::uint16_t XLS_EOF = 0x000A;
constexpr std::uint16_t XLS_DATEMODE = 0x0022;
constexpr std::uint16_t XLS_XF = 0x00E0;
constexpr std::uint16_t XLS_FORMAT = 0x041E;
constexpr std::uint16_t XLS_FILEPASS = 0x002F;
constexpr std::uint16_t XLS_BOUNDSHEET = 0x0085;
constexpr std::uint16_t XLS_MULRK = 0x00BD;
constexpr std::uint16_t XLS_RSTRING = 0x00D6;
constexpr std::uint16_t XLS_SST = 0x00FC;
constexpr std::uint16_t XLS_LABELSST = 0x00FD;
constexpr std::uint16_t XLS_NUMBER = 0x0203;
constexpr std::uint16_t XLS_LABEL = 0x0204;
constexpr std::uint16_t XLS_BOOLERR = 0x0205;
constexpr std::uint16_t XLS_STRING = 0x0207;
constexpr std::uint16_t XLS_RK = 0x027E;
constexpr std::uint16_t XLS_BOF = 0x0809;
// The BOF records of the BIFF2, BIFF3 and BIFF4 formats.
constexpr std::uint16_t XLS_BOF2 = 0x0009;
constexpr std::uint16_t XLS_BOF3 = 0x0209;
constexpr std::uint16_t XLS_BOF4 = 0x0409;

constexpr std::uint16_t BIFF8_VERSION = 0x0600;
// A BOF's substream kind, and a BOUNDSHEET's sheet kind.
constexpr std::uint16_t SUBSTREAM_WORKSHEET = 0x0010;
constexpr std::uint8_t SHEET_WORKSHEET = 0;

// How many records pass between two looks at the stop flag.
constexpr std::uint32_t STOP_CHECK_RECORDS = 4096;

const OutputDevice::CSSClassV WORKBOOK_CLASSES = {HTMLStyleSheet::CSS_EXCEL_WORK_BOOK};
const OutputDevice::CSSClassV SHEET_CLASSES = {HTMLStyleSheet::CSS_EXCEL_SPREAD_SHEET};

struct Sheet {
    // Where the sheet's BOF record starts.
    std::uint32_t Offset;
    std::uint8_t Kind;
    std::u16string Name;
    bool Met = false;
};

// What the workbook globals give the sheets.
struct Globals {
    std::vector<Sheet> Sheets;
    std::vector<std::u16string> Strings;
    // The number format of each cell format (XF record), in their order.
    std::vector<std::uint16_t> XfFormats;
    // The formats the FORMAT records define, by index.
    std::unordered_map<std::uint16_t, std::u16string> Formats;
    bool System1904 = false;
};

// The formats that show a cell's number otherwise than as its own text, by
// cell format; null for those that do not.
class CellFormats {
public:
    explicit CellFormats(const Globals& globals) : m_System1904(globals.System1904)
    {
        std::unordered_map<std::uint16_t, const XlsNumberFormat*> byIndex;
        m_ByXf.resize(globals.XfFormats.size(), nullptr);
        for (std::size_t xf = 0; xf < globals.XfFormats.size(); ++xf) {
            const std::uint16_t index = globals.XfFormats[xf];
            const auto known = byIndex.find(index);
            if (known != byIndex.end()) {
                m_ByXf[xf] = known->second;
                continue;
            }
            std::optional<std::u16string_view> code;
            const auto defined = globals.Formats.find(index);
            if (defined != globals.Formats.end())
                code = defined->second;
            else
                code = XlsNumberFormat::BuiltIn(index);
            const XlsNumberFormat* format = nullptr;
            if (code) {
                auto parsed = std::make_unique<XlsNumberFormat>(*code);
                if (parsed->GetKind() != XlsNumberFormat::Kind::NUMBER) {
                    format = parsed.get();
                    m_Formats.push_back(std::move(parsed));
                }
            }
            byIndex.emplace(index, format);
            m_ByXf[xf] = format;
        }
    }

    // The text of a number in a cell of format `xf`.
    std::u16string Text(double value, std::uint16_t xf) const
    {
        if (xf < m_ByXf.size() && m_ByXf[xf] != nullptr) {
            if (std::optional<std::u16string> shown = m_ByXf[xf]->Text(value, m_System1904))
                return std::move(*shown);
        }
        return XlsNumberText(value);
    }

private:
    std::vector<std::unique_ptr<XlsNumberFormat>> m_Formats;
    std::vector<const XlsNumberFormat*> m_ByXf;
    bool m_System1904;
};

// Reads the SST's strings into `strings`, as many as arrive whole; a
// damaged string ends the table (its ErrorException passes on).
void ReadSharedStrings(const XlsRecord& record, std::vector<std::u16string>& strings)
{
    XlsRecordCursor cursor(record);
    cursor.Skip(8); // the total and unique counts, which size nothing
    while (cursor.Left() != 0)
        strings.push_back(cursor.String16());
}

// Checks the first BOF, then reads the globals up to their EOF.
Globals ReadGlobals(XlsRecordReader& reader)
{
    XlsRecord record;
    if (!reader.Next(record))
        throw CorruptedDocumentException();
    if (record.Type == XLS_BOF2 || record.Type == XLS_BOF3 || record.Type == XLS_BOF4)
        throw UnsupportedVersionException();
    if (record.Type != XLS_BOF || record.Body.size() < 2)
        throw CorruptedDocumentException();
    if (XlsRecordCursor(record).U16() != BIFF8_VERSION)
        throw UnsupportedVersionException();

    Globals globals;
    while (reader.Next(record)) {
        try {
            switch (record.Type) {
            case XLS_FILEPASS:
                throw EncryptedDocumentException();
            case XLS_BOUNDSHEET: {
                XlsRecordCursor cursor(record);
                Sheet sheet;
                sheet.Offset = cursor.U32();
                cursor.Skip(1); // visibility
                sheet.Kind = cursor.U8();
                sheet.Name = cursor.String8();
                globals.Sheets.push_back(std::move(sheet));
                break;
            }
            case XLS_SST:
                ReadSharedStrings(record, globals.Strings);
                break;
            case XLS_FORMAT: {
                XlsRecordCursor cursor(record);
                const std::uint16_t index = cursor.U16();
                globals.Formats[index] = cursor.String16();
                break;
            }
            case XLS_XF: {
                XlsRecordCursor cursor(record);
                cursor.Skip(2); // font
                globals.XfFormats.push_back(cursor.U16());
                break;
            }
            case XLS_DATEMODE:
                globals.System1904 = XlsRecordCursor(record).U16() == 1;
                break;
            case XLS_EOF:
                return globals;
            default:
                break;
            }
        } catch (const ErrorException&) {
            // A damaged record gives what it held before the damage.
        }
    }
    throw CorruptedDocumentException(); // cut before the sheets
}

// The sheet whose BOF starts at `offset`; failing that (a damaged
// offset), the first sheet not met yet.
Sheet* FindSheet(std::vector<Sheet>& sheets, std::uint32_t offset)
{
    for (Sheet& sheet : sheets) {
        if (!sheet.Met && sheet.Offset == offset)
            return &sheet;
    }
    for (Sheet& sheet : sheets) {
        if (!sheet.Met)
            return &sheet;
    }
    return nullptr;
}

// Writes one worksheet: its page, then its table once a cell arrives, a
// row each time the row number changes.
class SheetWriter {
public:
    explicit SheetWriter(OutputDevice& output) : m_Output(output) {}

    void Start(const std::u16string& name)
    {
        m_Output.StartPage(OutputDevice::StartPageParams(NOT_SET, NOT_SET, name));
        m_Page = true;
    }

    void Cell(std::uint16_t row, std::u16string text)
    {
        if (!m_Table) {
            m_Output.StartTable(OutputDevice::StartTableParams{.CSSClasses = SHEET_CLASSES});
            m_Table = true;
        }
        if (!m_Row || row != m_RowNumber) {
            if (m_Row)
                m_Output.EndRow();
            m_Output.StartRow(OutputDevice::DEFAULT_START_ROW_PARAMS);
            m_Row = true;
            m_RowNumber = row;
        }
        m_Output.StartCell(OutputDevice::DEFAULT_START_CELL_PARAMS);
        if (!text.empty()) {
            ConverterString string(text);
            m_Output.WriteString(string);
        }
        m_Output.EndCell();
    }

    void End()
    {
        if (m_Row)
            m_Output.EndRow();
        if (m_Table)
            m_Output.EndTable();
        if (m_Page)
            m_Output.EndPage();
        m_Page = m_Table = m_Row = false;
    }

private:
    OutputDevice& m_Output;
    bool m_Page = false;
    bool m_Table = false;
    bool m_Row = false;
    std::uint16_t m_RowNumber = 0;
};

// Walks the sheets' substreams after the globals and writes the worksheets.
class SheetsWalk {
public:
    SheetsWalk(Globals& globals, const BaseConverter::ConvertParams& params)
        : m_Globals(globals), m_Params(params), m_Writer(params.Output), m_Formats(globals)
    {
    }

    void Run(XlsRecordReader& reader)
    {
        XlsRecord record;
        std::uint32_t sinceCheck = 0;
        while (reader.Next(record)) {
            if (++sinceCheck == STOP_CHECK_RECORDS) {
                sinceCheck = 0;
                if (m_Params.StopFlag.load())
                    throw StopException();
            }
            try {
                Record(record);
            } catch (const OverflowException&) {
                throw;
            } catch (const ErrorException&) {
                // A damaged record is skipped.
            }
        }
        // A stream cut inside a sheet keeps the cells before the cut.
        if (m_InWorksheet)
            m_Writer.End();
    }

private:
    void Record(const XlsRecord& record)
    {
        switch (record.Type) {
        case XLS_BOF:
            // Charts embedded in a worksheet nest their own BOF ... EOF.
            if (m_Depth++ == 0)
                StartSubstream(record);
            return;
        case XLS_EOF:
            if (m_Depth != 0 && --m_Depth == 0 && m_InWorksheet) {
                m_Writer.End();
                m_InWorksheet = false;
            }
            return;
        default:
            break;
        }
        if (m_Depth == 1 && m_InWorksheet)
            CellRecord(record);
    }

    void StartSubstream(const XlsRecord& record)
    {
        Sheet* sheet = FindSheet(m_Globals.Sheets, record.Offset);
        if (sheet != nullptr)
            sheet->Met = true;
        XlsRecordCursor cursor(record);
        cursor.Skip(2); // version
        const std::uint16_t kind = cursor.U16();
        m_InWorksheet = kind == SUBSTREAM_WORKSHEET && (sheet == nullptr || sheet->Kind == SHEET_WORKSHEET);
        if (m_InWorksheet)
            m_Writer.Start(sheet != nullptr ? sheet->Name : std::u16string());
    }

    void CellRecord(const XlsRecord& record)
    {
        if (record.Type == XLS_STRING) {
            // The string result of the formula just before.
            if (m_FormulaRow) {
                const std::uint16_t row = *m_FormulaRow;
                m_FormulaRow.reset();
                XlsRecordCursor cursor(record);
                m_Writer.Cell(row, cursor.String16());
            }
            return;
        }
        XlsRecordCursor cursor(record);
        switch (record.Type) {
        case XLS_LABELSST: {
            const std::uint16_t row = Position(cursor);
            const std::uint32_t index = cursor.U32();
            if (index >= m_Globals.Strings.size())
                throw ErrorException(); // a string the table lost
            m_Writer.Cell(row, m_Globals.Strings[index]);
            break;
        }
        case XLS_LABEL:
        case XLS_RSTRING: {
            const std::uint16_t row = Position(cursor);
            m_Writer.Cell(row, cursor.String16());
            break;
        }
        case XLS_NUMBER: {
            std::uint16_t xf = 0;
            const std::uint16_t row = Position(cursor, &xf);
            m_Writer.Cell(row, m_Formats.Text(cursor.F64(), xf));
            break;
        }
        case XLS_RK: {
            std::uint16_t xf = 0;
            const std::uint16_t row = Position(cursor, &xf);
            m_Writer.Cell(row, m_Formats.Text(XlsRkValue(cursor.U32()), xf));
            break;
        }
        case XLS_MULRK: {
            const std::uint16_t row = cursor.U16();
            cursor.Skip(2); // first column
            // Pairs of format and RK value, then the last column.
            std::vector<std::u16string> cells;
            while (cursor.Left() >= 6 + 2) {
                const std::uint16_t xf = cursor.U16();
                cells.push_back(m_Formats.Text(XlsRkValue(cursor.U32()), xf));
            }
            for (std::u16string& cell : cells)
                m_Writer.Cell(row, std::move(cell));
            break;
        }
        case XLS_BOOLERR: {
            const std::uint16_t row = Position(cursor);
            const std::uint8_t value = cursor.U8();
            m_Writer.Cell(row, XlsBoolErrText(value, cursor.U8() != 0));
            break;
        }
        case XLS_FORMULA:
            m_FormulaRow.reset();
            Formula(record);
            return;
        default:
            return;
        }
        m_FormulaRow.reset();
    }

    // A formula's cached result: a number, or, when its last two bytes are
    // 0xFFFF, a kind in its first byte (string in the next STRING record,
    // boolean, error, empty string).
    void Formula(const XlsRecord& record)
    {
        XlsRecordCursor cursor(record);
        std::uint16_t xf = 0;
        const std::uint16_t row = Position(cursor, &xf);
        const std::uint32_t result = cursor.Position();
        cursor.Skip(6);
        XlsRecordCursor value(record, result);
        if (cursor.U16() != 0xFFFF) {
            m_Writer.Cell(row, m_Formats.Text(value.F64(), xf));
            return;
        }
        const std::uint8_t kind = value.U8();
        value.Skip(1);
        const std::uint8_t data = value.U8();
        switch (kind) {
        case 0:
            m_FormulaRow = row;
            break;
        case 1:
        case 2:
            m_Writer.Cell(row, XlsBoolErrText(data, kind == 2));
            break;
        default:
            break; // an empty string
        }
    }

    // A cell's row, past its column and format (given in `xf` when asked).
    static std::uint16_t Position(XlsRecordCursor& cursor, std::uint16_t* xf = nullptr)
    {
        const std::uint16_t row = cursor.U16();
        cursor.Skip(2);
        const std::uint16_t format = cursor.U16();
        if (xf != nullptr)
            *xf = format;
        return row;
    }

    Globals& m_Globals;
    const BaseConverter::ConvertParams& m_Params;
    SheetWriter m_Writer;
    const CellFormats m_Formats;
    std::uint32_t m_Depth = 0;
    bool m_InWorksheet = false;
    // The row of a formula whose string result is to come.
    std::optional<std::uint16_t> m_FormulaRow;
};

} // namespace

XLSConverter::XLSConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_XLS, u"xls", temporaryPath, false, true, true, true, true, true, true)
{
}

XLSConverter::~XLSConverter() = default;

void XLSConverter::vConvert(const ConvertParams& params) const
{
    const OfficeCompoundDocument input(params, TemporaryPath());
    if (!input.HasStream(u"Workbook")) {
        if (input.HasStream(u"Book"))
            throw UnsupportedVersionException(); // Excel 5 and 95
        throw CorruptedDocumentException();
    }
    const std::string stream = input.StreamBytes(u"Workbook");
    XlsRecordReader reader(stream);
    Globals globals = ReadGlobals(reader);
    params.LogEntry->SetProgress(0.5);
    if (params.StopFlag.load())
        return;
    params.Output.GetDocumentInfo()->ExtractOLEFields(input.Root());
    params.Output.StartDocument(OutputDevice::StartDocumentParams{.CSSClasses = WORKBOOK_CLASSES});
    SheetsWalk(globals, params).Run(reader);
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
