// The Excel converter: worksheets as pages of tables, every kind of cell,
// shared strings split over continuations, the versions and encryption it
// refuses, damaged and cut workbooks, and the workbooks LibreOffice wrote.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "XlsPptTestDevice.h"
#include "XlsPptTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoXLSConverter.h>

#include "OLETestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace XLSConverterTesting {

using namespace ZorvoConverters::Testing;
using VorskFile::Testing::U16;
using VorskFile::Testing::U32;
using ZorvoConvertersNS::XLSConverter;
namespace fs = std::filesystem;

// ---- Records ----

std::string Rec(std::uint16_t type, const std::string& body)
{
    // The length field counts the body alone, so a whole record is 4 bytes longer than its body.
    // It has 16 bits, so a body must stay under 65536 bytes for the two to agree.
    return U16(type) + U16(static_cast<std::uint16_t>(body.size())) + body;
}

// The body is 16 bytes whatever the kind and version, so a BOF record always takes 20 bytes.
// Workbook relies on this when it works out offsets.
std::string Bof(std::uint16_t kind, std::uint16_t version = 0x0600)
{
    return Rec(0x0809, U16(version) + U16(kind) + std::string(12, '\0'));
}

std::string Eof()
{
    return Rec(0x000A, "");
}

// A string with a 16-bit count: 8-bit characters, or UTF-16 ones.
std::string Str16(const std::string& latin1)
{
    // The zero flags byte says 8-bit characters. It is added as a char because a "\0" literal
    // would count as an empty C string and add nothing.
    return U16(static_cast<std::uint16_t>(latin1.size())) + '\0' + latin1;
}

// Gives bare UTF-16 units without count or flags, so that tests can also use it for the part of a
// string that lies after a record boundary.
std::string Wide(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
        bytes += U16(unit);
    return bytes;
}

std::string Str16(const std::u16string& text)
{
    // The count is in UTF-16 units, not bytes: u"Ωμέγα" gets the count 5 and then ten bytes. Flags
    // byte 1 marks the wide form.
    return U16(static_cast<std::uint16_t>(text.size())) + '\1' + Wide(text);
}

// The 6 bytes that open every single-cell record: row, column and the index of the cell's format.
// Most workbooks here have no XF records at all, so index 15 finds no format and numbers come out
// plain. Tests of formats write their own index instead.
std::string At(std::uint16_t row, std::uint16_t column)
{
    return U16(row) + U16(column) + U16(15);
}

std::string F64(double value)
{
    // Copies the double in the host's byte order. The file format stores doubles little-endian, so
    // the tests need a little-endian host.
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

std::string Label(std::uint16_t row, std::uint16_t column, const std::string& text)
{
    return Rec(0x0204, At(row, column) + Str16(text));
}

// The index counts from 0 in the order given to Sst: with {"alpha", "gamma"}, index 1 shows gamma.
std::string LabelSst(std::uint16_t row, std::uint16_t column, std::uint32_t index)
{
    return Rec(0x00FD, At(row, column) + U32(index));
}

std::string Number(std::uint16_t row, std::uint16_t column, double value)
{
    return Rec(0x0203, At(row, column) + F64(value));
}

std::string Rk(std::uint16_t row, std::uint16_t column, std::uint32_t rk)
{
    return Rec(0x027E, At(row, column) + U32(rk));
}

std::uint32_t RkInt(std::int32_t value, bool x100 = false)
{
    // Bit 0 means "divide by 100", bit 1 means "integer", and the value sits in the 30 bits above.
    // So RkInt(1234, true) is 1234 * 4 + 3 = 4939 and reads back as 12.34. The cast to unsigned
    // comes before the shift so that negative values keep their two's complement bits: -3 becomes
    // 0xFFFFFFF6. Values must fit in 30 signed bits.
    return static_cast<std::uint32_t>(value) << 2 | 2 | (x100 ? 1 : 0);
}

// The last byte decides how the value is read: with 0 it is a boolean, with 1 an error code, such
// as 0x07 for #DIV/0!.
std::string BoolErr(std::uint16_t row, std::uint16_t column, std::uint8_t value, bool error)
{
    return Rec(0x0205, At(row, column) + static_cast<char>(value) + static_cast<char>(error ? 1 : 0));
}

// A formula with its 8-byte cached result and a short expression.
std::string Formula(std::uint16_t row, std::uint16_t column, const std::string& result)
{
    // `result` must be exactly 8 bytes, from F64 or SpecialResult, or the fields after it shift.
    // The converter shows this cached result and does not evaluate the expression.
    return Rec(0x0006, At(row, column) + result + U16(0) + U32(0) + U16(3) + "\x1E\x01\x00" /* the constant 1 */);
}

std::string SpecialResult(std::uint8_t kind, std::uint8_t data = 0)
{
    // The last two bytes, 0xFFFF, mark a result that is not a number; read as a double, the 8
    // bytes would be a NaN. Kind 0 is a string held by a later STRING record, 1 a boolean, 2 an
    // error code and 3 an empty result; `data` carries the boolean or the code. The braces build
    // the string from single chars, so the zero bytes are kept.
    return std::string{static_cast<char>(kind), '\0', static_cast<char>(data), '\0', '\0', '\0', '\xFF', '\xFF'};
}

std::string StringRecord(const std::string& text)
{
    return Rec(0x0207, Str16(text));
}

// A record's body cut into pieces: the first under `type`, the others as CONTINUE records.
std::string Continued(std::uint16_t type, const std::vector<std::string>& pieces)
{
    // There must be at least one piece. Pieces go out as they are: when a cut falls between a
    // string's characters, the caller has to begin the next piece with a fresh flags byte.
    std::string bytes = Rec(type, pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i)
        bytes += Rec(0x003C, pieces[i]);
    return bytes;
}

std::string Sst(const std::vector<std::string>& strings)
{
    // Two counts open the table: all uses of strings in the workbook, and the distinct strings.
    // Both get the same number here. Everything goes into one record; tests that need a split
    // table build it with Continued.
    std::string body = U32(static_cast<std::uint32_t>(strings.size())) + U32(static_cast<std::uint32_t>(strings.size()));
    for (const std::string& string : strings)
        body += Str16(string);
    return Rec(0x00FC, body);
}

// `kind` goes into the sheet's BOUNDSHEET record and `substream` into its BOF. Nothing ties them
// together, so a chart or macro sheet must set both. `records` holds only the cells, because
// Workbook adds the BOF and EOF around them.
struct SheetSpec {
    std::string name;
    std::uint8_t kind = 0;         // BOUNDSHEET: 0 worksheet, 1 macro sheet, 2 chart
    std::uint16_t substream = 0x10; // BOF: 0x10 worksheet, 0x20 chart, 0x40 macro sheet
    std::string records;
};

// The globals (BOF, `extra`, the sheets' BOUNDSHEET records, EOF), then each sheet's BOF, records and EOF.
std::string Workbook(const std::vector<SheetSpec>& sheets, const std::string& extra = std::string())
{
    // A BOUNDSHEET record holds the position of its sheet's BOF from the start of the stream, so
    // the size of the globals must be known before the first one is written. For one sheet named
    // "S" and no extra records it is 20 + 4 + 13 = 37, which is that sheet's offset.
    std::size_t globals = Bof(0x0005).size() + extra.size() + Eof().size();
    // Per sheet: 4 bytes of record header, then 8 for the offset, visibility, kind, name length
    // and name flags, then the name. This sum must change together with the record written below.
    for (const SheetSpec& sheet : sheets)
        globals += 4 + 8 + sheet.name.size();
    std::string bytes = Bof(0x0005) + extra;
    std::size_t offset = globals;
    for (const SheetSpec& sheet : sheets) {
        // The name's length is a single byte and its characters are 8-bit, so names must be narrow
        // and at most 255 long.
        bytes += Rec(0x0085, U32(static_cast<std::uint32_t>(offset)) + '\0' + static_cast<char>(sheet.kind) +
                                 static_cast<char>(sheet.name.size()) + '\0' + sheet.name);
        // Bof(0) only measures here: a BOF has the same size for every kind, so the sheet's real
        // substream type does not matter.
        offset += Bof(0).size() + sheet.records.size() + Eof().size();
    }
    bytes += Eof();
    for (const SheetSpec& sheet : sheets)
        bytes += Bof(sheet.substream) + sheet.records + Eof();
    return bytes;
}

std::string Document(const std::string& stream, const std::u16string& name = u"Workbook")
{
    using W = VorskFile::Testing::PropertySetWriter;
    VorskFile::Testing::CompoundDocumentWriter writer;
    writer.AddStream(name, stream);
    // Property 2 of the summary information is the title. The tests read it back through the
    // device's document info, or check that a refused file leaves it empty.
    writer.AddStream(u"\x05SummaryInformation", W::Build({{W::SummaryId(), {{2, W::LpStr("Quarter Plan")}}}}));
    return writer.Build();
}

// One conversion with everything it needs. A test makes a run, calls conversion.Run and then looks
// at what the device recorded. The tests that expect the whole output leave the limit at 0.
struct XlsRun {
    explicit XlsRun(const std::string& bytes, bool compressed = false, std::uint32_t limit = 0)
        : device(output, limit), conversion(device, compressed ? Deflated(bytes) : bytes)
    {
        conversion.uri = u"file:///sheets/plan.xls";
        // The same argument deflates the bytes and sets this flag, so the two cannot disagree.
        conversion.compressed = compressed;
    }
    // The order of these members matters: they are built in the order declared, and the device
    // takes the output, then the conversion takes the device.
    Vorsk::ByteStreamBuf output;
    StructureDevice device;
    Conversion conversion;
};

// Every kind of cell, a chart embedded in a worksheet, a chart sheet, a
// macro sheet, an empty worksheet.
std::string KitchenSink()
{
    // Row by row, these cells try each way a value is stored. The RK 0x3FF00000 | 1 is the double
    // 1.0 with the "divide by 100" bit, hence 0.01. The MULRK record gives row 2, first column 0,
    // three pairs of format and value, and last column 2. A record of another type stands between
    // the string formula and its STRING record, and the text must still reach the cell. The
    // embedded chart has its own BOF and EOF, after which the worksheet's cells go on.
    SheetSpec first{"First", 0, 0x10,
                    LabelSst(0, 0, 1) + Label(0, 1, "beta") +
                    Number(1, 0, 0.1) + Rk(1, 1, RkInt(5)) + Rk(1, 2, RkInt(1234, true)) +
                    Rk(1, 3, 0x3FF00000 /* the double 1.0 */ | 1) +
                    Rec(0x00BD, U16(2) + U16(0) + U16(15) + U32(RkInt(1)) + U16(15) + U32(RkInt(2)) + U16(15) +
                                    U32(RkInt(-3)) + U16(2)) +
                    BoolErr(3, 0, 1, false) + BoolErr(3, 1, 0x07, true) +
                    Formula(4, 0, F64(2.5)) + Formula(4, 1, SpecialResult(0)) + Rec(0x04BC, "shared") +
                    StringRecord("joined") + Formula(4, 2, SpecialResult(1, 0)) + Formula(4, 3, SpecialResult(2, 0x2A)) +
                    Formula(4, 4, SpecialResult(3)) +
                    Bof(0x20) + Label(0, 0, "chart text") + Eof() + Label(5, 0, "after chart")};
    // The chart and macro sheets hold a label each so that the test would notice if their text
    // leaked into the output.
    SheetSpec chart{"Chart1", 2, 0x20, Label(0, 0, "chart sheet")};
    SheetSpec macro{"Macro1", 1, 0x40, Label(0, 0, "macro sheet")};
    // A worksheet without cells still gives a page, but no table inside it.
    SheetSpec empty{"Empty", 0, 0x10, ""};
    // The first cell is at row 7, column 2: the rows and columns before it are not filled in, as
    // the expected marks show.
    SheetSpec second{"Second", 0, 0x10, Number(7, 2, 1e20) + Rec(0x0204, At(8, 0) + Str16(u"Ωμέγα"))};
    return Workbook({first, chart, macro, empty, second}, Sst({"alpha", "gamma"}));
}

// Each `|{text}` is one cell. The empty formula result at row 4, column 4 leaves no mark, nor does
// any text of the embedded chart, the chart sheet or the macro sheet.
const std::u16string KITCHEN_SINK_MARKS =
    u"[page:First][table:excelSpreadSheet]"
    u"[row]|{gamma}|{beta}[/row]"
    u"[row]|{0.1}|{5}|{12.34}|{0.01}[/row]"
    u"[row]|{1}|{2}|{-3}[/row]"
    u"[row]|{TRUE}|{#DIV/0!}[/row]"
    u"[row]|{2.5}|{joined}|{FALSE}|{#N/A}[/row]"
    u"[row]|{after chart}[/row]"
    u"[/table][/page]"
    u"[page:Empty][/page]"
    u"[page:Second][table:excelSpreadSheet][row]|{1e+20}[/row][row]|{Ωμέγα}[/row][/table][/page]";

TEST(XLSConverter, WorksheetsBecomePagesOfTablesWithEveryKindOfCell)
{
    const XLSConverter converter("");
    // The deflated document must give the same result as the plain one, and one converter object
    // serves both runs.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        XlsRun run(Document(KitchenSink()), compressed);
        run.conversion.Run(converter);
        EXPECT_TRUE(run.device.started);
        EXPECT_TRUE(run.device.ended);
        EXPECT_EQ(run.device.documentClasses, "excelWorkBook");
        EXPECT_EQ(run.device.marks, KITCHEN_SINK_MARKS);
        EXPECT_EQ(run.device.GetDocumentInfo()->Title(), u"Quarter Plan");
        EXPECT_EQ(run.device.GetDocumentInfo()->FileType(), u"xls");
    }
}

TEST(XLSConverter, NumbersAreTheShortestTextThatReadsBack)
{
    // 0.1 needs a single digit to read back, while 0.30000000000000004 needs all 17, or it would
    // turn into 0.3. The exponent form shows only where it is the shorter one: 1e20 takes it,
    // 12345678901234 does not.
    const struct {
        double value;
        const char16_t* text;
    } cases[] = {{0.1, u"0.1"},          {1.0 / 3, u"0.3333333333333333"}, {-42, u"-42"},
                 {1e20, u"1e+20"},       {3e-7, u"3e-07"},                {12345678901234.0, u"12345678901234"},
                 {1250.5, u"1250.5"},    {0.30000000000000004, u"0.30000000000000004"}};
    std::string records;
    std::u16string marks = u"[page:S][table:excelSpreadSheet]";
    std::uint16_t row = 0;
    for (const auto& test : cases) {
        records += Number(row++, 0, test.value);
        marks += u"[row]|{" + std::u16string(test.text) + u"}[/row]";
    }
    marks += u"[/table][/page]";
    XlsRun run(Document(Workbook({{"S", 0, 0x10, records}})));
    run.conversion.Run(XLSConverter(""));
    EXPECT_EQ(run.device.marks, marks);
}

// A cell format (XF record) whose number format has index `format`.
std::string Xf(std::uint16_t format)
{
    // A cell refers to an XF by its position among the XF records, not by a number stored in it,
    // so the order in which tests add them matters.
    return Rec(0x00E0, U16(0) + U16(format) + std::string(16, '\0'));
}

std::string NumberIn(std::uint16_t row, std::uint16_t xf, double value)
{
    return Rec(0x0203, U16(row) + U16(0) + U16(xf) + F64(value));
}

TEST(XLSConverter, DatesTimesAndPercentagesAsTheirFormatsShowThem)
{
    // The whole part of a value counts days and the fraction is the time: 0.7708333 of a day is
    // 18:30, and 0.0001 is 8.64 seconds. [h] does not wrap at 24, so 1.5 gives 36:00. "mm" is the
    // month beside days and years but minutes beside hours or seconds. Serial 60 is the 29
    // February 1900 that Excel counts though it never existed, so 61 is 1 March. A negative date
    // falls back to the plain number, and so do formats that are neither dates nor percentages,
    // such as #,##0.00.
    const struct {
        const char16_t* code; // null: the built-in format `builtIn`
        std::uint16_t builtIn;
        double value;
        const char16_t* text;
    } cases[] = {
        {u"yyyy\\-mm\\-dd", 0, 44339, u"2021-05-23"},
        {u"YYYY-MM-DD", 0, 44339.75, u"2021-05-23"},
        {u"d/m/yy", 0, 36525, u"31/12/99"},
        {u"dddd, mmmm d, yyyy", 0, 44339, u"Sunday, May 23, 2021"},
        {u"ddd d mmm", 0, 45351, u"Thu 29 Feb"},
        {u"mmmmm", 0, 44339, u"M"},
        {u"[$-407]d. mmmm yyyy;@", 0, 44339, u"23. May 2021"},
        {u"\"on \"yyyy", 0, 44339, u"on 2021"},
        {u"dd/mm/yyyy hh:mm", 0, 45351.770833333336, u"29/02/2024 18:30"},
        {u"hh:mm:ss", 0, 0.5732638888888889, u"13:45:30"},
        {u"h:mm AM/PM", 0, 0.5732638888888889, u"1:45 PM"},
        {u"h:mm a/p", 0, 0.25, u"6:00 a"},
        {u"[h]:mm", 0, 1.5, u"36:00"},
        {u"mm:ss.00", 0, 0.0001, u"00:08.64"},
        {u"[Red]yyyy-mm-dd", 0, 1, u"1900-01-01"},
        {u"yyyy-mm-dd", 0, 60, u"1900-02-29"},
        {u"yyyy-mm-dd", 0, 61, u"1900-03-01"},
        {u"yyyy-mm-dd", 0, -1, u"-1"},
        {u"0.0%", 0, 0.125, u"12.5%"},
        {u"0%;[Red]-0%", 0, -0.5, u"-50%"},
        {u"#,##0.00", 0, 44339, u"44339"},
        {u"General", 0, 44339, u"44339"},
        {nullptr, 14, 44339, u"5/23/2021"},
        {nullptr, 20, 0.5732638888888889, u"13:45"},
        {nullptr, 22, 44339.5, u"5/23/2021 12:00"},
        {nullptr, 9, 0.256, u"26%"},
        {nullptr, 10, 0.256, u"25.60%"},
        {nullptr, 2, 0.256, u"0.256"},
    };
    std::string globals;
    std::string records;
    std::u16string marks = u"[page:S][table:excelSpreadSheet]";
    std::uint16_t row = 0;
    // Excel numbers custom formats from 164 up; lower indexes are left to the built-in ones, which
    // the cases with a null code use without any FORMAT record.
    std::uint16_t custom = 164;
    for (const auto& test : cases) {
        std::uint16_t format = test.builtIn;
        if (test.code != nullptr) {
            format = custom++;
            globals += Rec(0x041E, U16(format) + Str16(std::u16string(test.code)));
        }
        globals += Xf(format);
        // The row serves as the XF index too. This holds because every case adds exactly one XF
        // record, built-in or custom, in the same order as the rows.
        records += NumberIn(row, row, test.value);
        ++row;
        marks += u"[row]|{" + std::u16string(test.text) + u"}[/row]";
    }
    marks += u"[/table][/page]";
    XlsRun run(Document(Workbook({{"S", 0, 0x10, records}}, globals)));
    run.conversion.Run(XLSConverter(""));
    EXPECT_EQ(run.device.marks, marks);

    // RK, MULRK and formula results take their cell's format too; a workbook
    // of the 1904 system counts its dates from 1904-01-01.
    const std::string formats = Rec(0x041E, U16(164) + Str16(std::u16string(u"yyyy-mm-dd"))) + Xf(0) + Xf(164);
    // XF 0 is General and XF 1 the date format. The MULRK record gives its two equal values
    // different formats, so one must show as a date and the other as 1: the format belongs to each
    // value, not to the record.
    const std::string cells =
        Rec(0x027E, U16(0) + U16(0) + U16(1) + U32(RkInt(44339))) +
        Rec(0x00BD, U16(1) + U16(0) + U16(1) + U32(RkInt(1)) + U16(0) + U32(RkInt(1)) + U16(1)) +
        Rec(0x0006, U16(2) + U16(0) + U16(1) + F64(2) + U16(0) + U32(0) + U16(3) + "\x1E\x01\x00");
    // The 1904 system starts at day 0 and the 1900 system at day 1, so the value 1 is 1904-01-02
    // in one and 1900-01-01 in the other. The same serial lies 1462 days later in the 1904 system:
    // 44339 moves from 2021-05-23 to 2025-05-24.
    for (const bool system1904 : {false, true}) {
        SCOPED_TRACE(system1904);
        XlsRun cellsRun(Document(Workbook({{"S", 0, 0x10, cells}}, formats + Rec(0x0022, U16(system1904 ? 1 : 0)))));
        cellsRun.conversion.Run(XLSConverter(""));
        EXPECT_EQ(cellsRun.device.marks,
                  system1904 ? u"[page:S][table:excelSpreadSheet][row]|{2025-05-24}[/row][row]|{1904-01-02}|{1}[/row]"
                               u"[row]|{1904-01-03}[/row][/table][/page]"
                             : u"[page:S][table:excelSpreadSheet][row]|{2021-05-23}[/row][row]|{1900-01-01}|{1}[/row]"
                               u"[row]|{1900-01-02}[/row][/table][/page]");
    }
}

TEST(XLSConverter, SharedStringsRunOnAcrossContinuations)
{
    // An 8-bit string that goes on in UTF-16 after the boundary, rich-text
    // runs cut by a boundary (no flags byte there), extended data, and a
    // UTF-16 string that goes on in 8 bits; then a string whose header
    // opens a continuation.
    const std::string counts = U32(6) + U32(6);
    // The second string announces 10 characters, but only 4 fit before the boundary.
    const std::string piece1 = counts + Str16("short") + U16(10) + '\0' + "abcd";
    // The first byte is the new flags byte: the 6 characters still due come as UTF-16, and 4 + 6
    // makes the 10. The next string has flag 8, so a count of formatting runs, here 2 of 4 bytes
    // each, stands before its text, and the runs follow it.
    const std::string piece2 = std::string("\x01") + Wide(u"efghij") + U16(4) + '\x08' + U16(2) + "rich" + "RUN1";
    // The second run comes first, straight away: a reader that took a flags byte here would lose
    // its place for everything after. Flag 4 then announces 6 bytes of extended data, to be
    // stepped over after "ext". The last string has 2 of its 5 characters here.
    const std::string piece3 = std::string("RUN2") + U16(3) + '\x04' + U32(6) + "ext" + "EXTEND" + U16(5) + '\x01' +
                               Wide(u"Ωμ");
    // The explicit length 1 keeps the zero flags byte, which a plain literal would drop. It
    // switches the string to 8 bits for its last 3 characters.
    const std::string piece4 = std::string("\x00", 1) + "ega";
    // This piece begins with the string's own count and flags. No extra flags byte precedes them,
    // since no characters were cut by this boundary.
    const std::string piece5 = Str16("opens");
    std::string cells;
    for (std::uint16_t i = 0; i < 6; ++i)
        cells += LabelSst(i, 0, i);
    const std::string stream = Workbook({{"Strings", 0, 0x10, cells}}, Continued(0x00FC, {piece1, piece2, piece3,
                                                                                          piece4, piece5}));
    XlsRun run(Document(stream));
    run.conversion.Run(XLSConverter(""));
    EXPECT_EQ(run.device.strings,
              (std::vector<std::u16string>{u"short", u"abcdefghij", u"rich", u"ext", u"Ωμega", u"opens"}));
}

TEST(XLSConverter, AFormulaStringAndALabelMayRunOnToo)
{
    // Both strings are cut after their first characters, 4 of 8 and 3 of 6. The formula's goes on
    // in UTF-16 and the label's stays 8-bit, and each continuation begins with its flags byte
    // either way.
    const std::string records = Formula(0, 0, SpecialResult(0)) +
                                Continued(0x0207, {U16(8) + '\0' + "form", std::string("\x01") + Wide(u"ulæ!")}) +
                                Continued(0x0204, {At(1, 0) + U16(6) + '\0' + "lab", std::string("\0", 1) + "els"});
    XlsRun run(Document(Workbook({{"S", 0, 0x10, records}})));
    run.conversion.Run(XLSConverter(""));
    EXPECT_EQ(run.device.strings, (std::vector<std::u16string>{u"formulæ!", u"labels"}));
}

TEST(XLSConverter, OtherVersionsEncryptionAndDamageBeforeTheSheets)
{
    const std::string sheet = Label(0, 0, "text");
    const std::string globalsOnly = Bof(0x0005) + Eof();
    std::string cutGlobals = Workbook({{"S", 0, 0x10, sheet}}, Sst({"one", "two"}));
    // The BOF takes 20 bytes and the string table's header 4, so 30 bytes end inside the table's
    // two counts, before any BOUNDSHEET record.
    cutGlobals.resize(30);
    // A sound compound document that merely lacks a workbook counts as corrupted, whereas a file
    // that is no compound document at all is unsupported.
    VorskFile::Testing::CompoundDocumentWriter noWorkbook;
    noWorkbook.AddStream(u"Something", "else");
    const struct {
        const char* what;
        std::string bytes;
        const char* caught;
    } cases[] = {
        {"plain text", std::string(3000, 'x'), "unsupported"},
        {"an Excel 95 workbook (a Book stream)", Document(Bof(0x0005, 0x0500) + Eof(), u"Book"), "unsupported"},
        {"a BIFF5 BOF in the Workbook stream", Document(Bof(0x0005, 0x0500) + Eof()), "unsupported"},
        {"a BIFF4 BOF", Document(Rec(0x0409, U16(0) + U16(0x10)) + Eof()), "unsupported"},
        {"a FILEPASS record", Document(Bof(0x0005) + Rec(0x002F, U16(1) + std::string(52, 'k')) + Eof()),
         "encrypted"},
        {"no workbook stream", noWorkbook.Build(), "corrupted"},
        {"an empty workbook stream", Document(""), "corrupted"},
        {"a first record that is no BOF", Document(Eof() + globalsOnly), "corrupted"},
        {"a workbook cut before its sheets", Document(cutGlobals), "corrupted"},
        {"globals without their EOF", Document(Bof(0x0005) + Sst({"a"})), "corrupted"},
    };
    const XLSConverter converter("");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        XlsRun run(test.bytes);
        EXPECT_EQ(FailureKind(run.conversion, converter), test.caught);
        // A refusal must come before the device has received anything. The title has to stay empty
        // even though Document writes one into the file.
        EXPECT_FALSE(run.device.started);
        EXPECT_TRUE(run.device.GetDocumentInfo()->Title().empty());
    }
}

TEST(XLSConverter, DamagedRecordsAreSkippedAndACutKeepsTheCellsBefore)
{
    // A string index past the table, a number too short, a label whose
    // count passes its record, a MULRK without values: each is skipped.
    const std::string records = Label(0, 0, "before") + LabelSst(0, 1, 7) + Rec(0x0203, At(1, 0) + "abc") +
                                Rec(0x0204, At(1, 1) + U16(400) + '\0' + "short") + Rec(0x00BD, U16(1)) +
                                Label(2, 0, "after");
    // The table has one string, so index 7 is out of range. Row 1 contains nothing but damaged
    // records and therefore leaves no row in the marks.
    XlsRun damaged(Document(Workbook({{"S", 0, 0x10, records}}, Sst({"only"}))));
    damaged.conversion.Run(XLSConverter(""));
    EXPECT_EQ(damaged.device.marks,
              u"[page:S][table:excelSpreadSheet][row]|{before}[/row][row]|{after}[/row][/table][/page]");

    // Cut inside the second sheet's third cell: the cells before, every
    // element closed.
    const std::string whole = Workbook({{"One", 0, 0x10, Label(0, 0, "first")},
                                        {"Two", 0, 0x10, Label(0, 0, "second") + Label(1, 0, "third")}});
    // Takes away the last EOF and 3 more bytes, so the label "third" is shorter than its header
    // says. The conversion must still return normally and end the document.
    const std::string cut = whole.substr(0, whole.size() - Eof().size() - 3);
    XlsRun run(Document(cut));
    run.conversion.Run(XLSConverter(""));
    EXPECT_TRUE(run.device.ended);
    EXPECT_EQ(run.device.marks, u"[page:One][table:excelSpreadSheet][row]|{first}[/row][/table][/page]"
                                u"[page:Two][table:excelSpreadSheet][row]|{second}[/row][/table][/page]");

    // Sheets whose BOUNDSHEET offsets lead nowhere are named in order;
    // substreams past the named sheets have no name.
    std::string misplaced = Bof(0x0005) + Rec(0x0085, U32(9999) + '\0' + '\0' + '\1' + '\0' + "A") + Eof() +
                            Bof(0x10) + Label(0, 0, "a") + Eof() + Bof(0x10) + Label(0, 0, "b") + Eof();
    XlsRun unnamed(Document(misplaced));
    unnamed.conversion.Run(XLSConverter(""));
    EXPECT_EQ(unnamed.device.marks, u"[page:A][table:excelSpreadSheet][row]|{a}[/row][/table][/page]"
                                    u"[page:][table:excelSpreadSheet][row]|{b}[/row][/table][/page]");
}

TEST(XLSConverter, TheOutputLimitAndTheStopFlagEndTheConversion)
{
    // 200 cells of 21 characters make 4200, far past the limit of 500 used below. At most 23 whole
    // cells fit in 500, so the bound of 30 strings leaves a little room.
    std::string records;
    for (std::uint16_t row = 0; row < 200; ++row)
        records += Label(row, 0, "a cell of some length");
    const std::string document = Document(Workbook({{"S", 0, 0x10, records}}));
    // A full device ends the document there: the overflow is no damaged
    // record to step over.
    XlsRun limited(document, false, 500);
    limited.conversion.Run(XLSConverter(""));
    EXPECT_TRUE(limited.device.ended);
    EXPECT_LT(limited.device.strings.size(), 30u);

    XlsRun stopped(document);
    // The flag is set before the run begins, so the exception must come before the device is
    // started.
    stopped.conversion.stop = true;
    EXPECT_THROW(stopped.conversion.Run(XLSConverter("")), ZorvoConvertersNS::StopException);
    EXPECT_FALSE(stopped.device.started);
}

// The items a converted sample gives, in the expected file's form.
std::vector<std::pair<std::string, std::u16string>> Items(const StructureDevice& device)
{
    std::vector<std::pair<std::string, std::u16string>> items;
    // Pages and strings, in the order of the marks.
    const std::u16string& marks = device.marks;
    // Counts the cells met so far. The device's strings and the opening braces in the marks must
    // come in the same order, one for one.
    std::size_t strings = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks.compare(i, 6, u"[page:") == 0) {
            const std::size_t end = marks.find(u']', i);
            items.emplace_back("sheet", marks.substr(i + 6, end - i - 6));
            // Leaves i on the closing bracket; the loop's own step moves past it.
            i = end;
        } else if (marks[i] == u'{') {
            const std::u16string& text = device.strings[strings++];
            items.emplace_back("cell", text);
            // Jumps from the opening brace to the closing one: for {gamma} that is 5 + 1 places.
            // Skipping the text keeps a brace or "[page:" inside a cell from being taken for a
            // mark.
            i += text.size() + 1;
        }
    }
    return items;
}

void CheckSample(const fs::path& path)
{
    SCOPED_TRACE(path.string());
    const auto expected = ExpectedItems(ExpectedPath(path));
    // Also guards the call of front() below. A failed ASSERT leaves only this function, so the
    // callers' loops go on to the next sample.
    ASSERT_FALSE(expected.empty());
    XlsRun run(VorskFile::Testing::ReadTestDocument(path.string()));
    // An expected file that opens with "unsupported" means the converter must refuse the whole
    // sample.
    if (expected.front().first == "unsupported") {
        EXPECT_THROW(run.conversion.Run(XLSConverter("")), ZorvoConvertersNS::UnsupportedVersionException);
        return;
    }
    run.conversion.Run(XLSConverter(""));
    EXPECT_EQ(Items(run.device), expected);
}

TEST(XLSConverterSamples, CommittedWorkbooks)
{
    // budget.xls: one sheet of two cells, and its summary properties.
    XlsRun budget(VorskFile::Testing::ReadTestDocument(VORSK_FILE_TEST_DATA "/budget.xls"));
    budget.conversion.Run(XLSConverter(""));
    EXPECT_EQ(budget.device.marks, u"[page:Sheet1][table:excelSpreadSheet][row]|{Hello}|{42}[/row][/table][/page]");
    EXPECT_EQ(budget.device.GetDocumentInfo()->Title(), u"Budget Sheet");
    EXPECT_EQ(budget.device.GetDocumentInfo()->Author(), u"Ada Lovelace");

    const std::vector<fs::path> samples = OfficeSamples(ZORVO_OFFICE_TEST_DATA, ".xls");
    // Without this check an empty or misplaced folder would let the loop pass without testing
    // anything.
    ASSERT_GE(samples.size(), 2u);
    for (const fs::path& sample : samples)
        CheckSample(sample);
}

TEST(XLSConverterSamples, NamesDemoOfXlrd)
{
    const fs::path demo = "/usr/share/doc/python3-xlrd/examples/namesdemo.xls";
    if (!fs::exists(demo))
        GTEST_SKIP() << "python3-xlrd is not installed";
    XlsRun run(VorskFile::Testing::ReadTestDocument(demo.string()));
    run.conversion.Run(XLSConverter(""));
    EXPECT_TRUE(run.device.ended);
    // The workbook comes from an installed package, so the test asks only for a page, some text
    // and a proper end, not for exact contents.
    EXPECT_NE(run.device.marks.find(u"[page:"), std::u16string::npos);
    EXPECT_FALSE(run.device.strings.empty());
}

TEST(XLSConverterSamples, WrittenByLibreOffice)
{
    if (!HasOfficeWriter())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) or python3 is not installed";
    const fs::path folder = WriteOfficeSamples("xls");
    ASSERT_FALSE(folder.empty());
    const std::vector<fs::path> samples = OfficeSamples(folder, ".xls");
    EXPECT_GE(samples.size(), 2u);
    for (const fs::path& sample : samples)
        CheckSample(sample);
    // Reached even when samples fail their checks, since the ASSERTs in CheckSample return only
    // from there.
    fs::remove_all(folder);
}

} // namespace XLSConverterTesting
