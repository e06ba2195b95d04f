/*
 * Holds the CSS text for generated HTML and gives out the class names that the built-in rules
 * define. The text is a view that points either at the built-in rules or at a string the sheet
 * owns, so the defaults are used without a copy. A sheet loaded from a file without merging keeps
 * just the file name and has no text. The stream operators save and restore the text, the merge
 * flag and the file name.
 */
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <ZorvoConverters/ZorvoHTMLGenerator.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskCFile.h>

#include <utility>

namespace ZorvoConvertersNS {

namespace {

// Each border side has one rule listing all eight combinations that contain it, so a cell needs a
// single class: .cellBorderTB stands under both top and bottom and gets both edges. The letters
// keep the order T, B, L, R in which CSS_CellBorder appends them; a change to one must be made in
// the other.
constexpr char DEFAULT_RULES[] =
    "/***************************\r\n"
    "        Alignment\r\n"
    "***************************/\r\n"
    ".aL  { text-align: left;       }\r\n"
    ".aR  { text-align: right;      }\r\n"
    ".aC  { text-align: center;     }\r\n"
    ".aJ  { text-align: justify;    }\r\n"
    ".vaT { vertical-align: top;    }\r\n"
    ".vaB { vertical-align: bottom; }\r\n"
    ".vaM { vertical-align: middle; }\r\n"
    "\r\n"
    "/***************************\r\n"
    "        Borders\r\n"
    "***************************/\r\n"
    ".cellBorderT,\r\n"
    ".cellBorderTB,\r\n"
    ".cellBorderTL,\r\n"
    ".cellBorderTR,\r\n"
    ".cellBorderTBL,\r\n"
    ".cellBorderTBR,\r\n"
    ".cellBorderTLR,\r\n"
    ".cellBorderTBLR\r\n"
    "{\r\n"
    "  border-top:1px solid #000000;\r\n"
    "}\r\n"
    "\r\n"
    ".cellBorderB,\r\n"
    ".cellBorderTB,\r\n"
    ".cellBorderBL,\r\n"
    ".cellBorderBR,\r\n"
    ".cellBorderTBL,\r\n"
    ".cellBorderTBR,\r\n"
    ".cellBorderBLR,\r\n"
    ".cellBorderTBLR\r\n"
    "{\r\n"
    "  border-bottom:1px solid #000000;\r\n"
    "}\r\n"
    "\r\n"
    ".cellBorderL,\r\n"
    ".cellBorderTL,\r\n"
    ".cellBorderBL,\r\n"
    ".cellBorderLR,\r\n"
    ".cellBorderTBL,\r\n"
    ".cellBorderTLR,\r\n"
    ".cellBorderBLR,\r\n"
    ".cellBorderTBLR\r\n"
    "{\r\n"
    "  border-left:1px solid #000000;\r\n"
    "}\r\n"
    "\r\n"
    ".cellBorderR,\r\n"
    ".cellBorderTR,\r\n"
    ".cellBorderBR,\r\n"
    ".cellBorderLR,\r\n"
    ".cellBorderTBR,\r\n"
    ".cellBorderTLR,\r\n"
    ".cellBorderBLR,\r\n"
    ".cellBorderTBLR\r\n"
    "{\r\n"
    "  border-right:1px solid #000000;\r\n"
    "}\r\n"
    "\r\n"
    "/***************************\r\n"
    "        Page header\r\n"
    "***************************/\r\n"
    ".documentPageHeader\r\n"
    "{\r\n"
    "  border-collapse: collapse;\r\n"
    "  background-color: #efefef;\r\n"
    "  border: solid 1px darkgray;\r\n"
    "  width: 100%;\r\n"
    "}\r\n"
    "\r\n"
    ".documentPageHeader td\r\n"
    "{\r\n"
    "  text-align: center;\r\n"
    "  vertical-align: middle;\r\n"
    "  font-family: Verdana;\r\n"
    "  font-size: larger;\r\n"
    "  color: black;\r\n"
    "}\r\n"
    "\r\n"
    "/***************************\r\n"
    "        Excel WorkBook\r\n"
    "***************************/\r\n"
    ".excelSpreadSheet\r\n"
    "{\r\n"
    "  border-collapse: collapse;\r\n"
    "}\r\n"
    "\r\n"
    ".excelSpreadSheet .columnHeader td,\r\n"
    ".excelSpreadSheet .rowHeader\r\n"
    "{\r\n"
    "  background: #efefef;\r\n"
    "  border: solid 1px darkgray;\r\n"
    "  text-align: center;\r\n"
    "  vertical-align: center;\r\n"
    "  color: black;\r\n"
    "  font-family:arial;\r\n"
    "}\r\n"
    "\r\n"
    ;

} // namespace

// The size leaves out the terminating zero, which must not end up in the written CSS.
const std::string_view HTMLStyleSheet::DEFAULT_TEXT(DEFAULT_RULES, sizeof DEFAULT_RULES - 1);

HTMLStyleSheet::HTMLStyleSheet()
{
    LoadDefault();
}

HTMLStyleSheet::~HTMLStyleSheet() = default;

void HTMLStyleSheet::LoadDefault()
{
    // m_Text may still point into this string until it is set to the built-in rules below.
    // Clearing alone would keep the capacity, so shrink_to_fit asks for the memory to be given
    // back.
    m_OwnedText.clear();
    m_OwnedText.shrink_to_fit();
    m_Text = DEFAULT_TEXT;
    m_IsMerged = true;
    m_FileName.clear();
}

void HTMLStyleSheet::Own(std::string text)
{
    m_OwnedText = std::move(text);
    // The view is taken after the move, since the characters may now lie at another address, as
    // with short strings stored inside the object. Whoever changes m_OwnedText later must set the
    // view again.
    m_Text = m_OwnedText;
}

void HTMLStyleSheet::LoadFromFile(const std::string& path, bool merge)
{
    m_IsMerged = merge;
    // Without merging the file is not opened here: its path is kept, the text becomes empty and
    // Output writes nothing.
    if (!merge) {
        m_FileName = path;
        m_OwnedText.clear();
        m_OwnedText.shrink_to_fit();
        m_Text = std::string_view();
        return;
    }
    VorskFile::CFileT<unsigned int> file(path, VorskFile::CFileBase::SEQUENTIAL);
    file.Open(VorskFile::CFileBase::MODE_READ);
    std::string text(file.Size(), '\0');
    // The string was sized for the whole file; cutting it to the count Read returns keeps zero
    // bytes out of the CSS after a short read.
    text.resize(file.Read(text.data(), 1, static_cast<std::uint32_t>(text.size()), false));
    Own(std::move(text));
    m_FileName.clear();
}

void HTMLStyleSheet::LoadFromBuffer(Vorsk::BinaryStreamBuf& buffer)
{
    std::string text;
    text.reserve(buffer.Size());
    // The largest 32-bit count asks for whatever the buffer still has to give. The merge flag is
    // left as it was.
    buffer.Copy(text, 0xFFFFFFFF);
    Own(std::move(text));
    m_FileName.clear();
}

void HTMLStyleSheet::Output(HTMLGenerator& generator) const
{
    if (m_Text.empty())
        return;
    // The rules bypass the generator and go straight to its output, so anything it still holds
    // must be written first, or the CSS would land ahead of earlier markup.
    generator.Flush();
    generator.Output().Write(m_Text.data(), static_cast<std::uint32_t>(m_Text.size()));
}

std::string HTMLStyleSheet::CSS_CellBorder(bool top, bool bottom, bool left, bool right)
{
    if (!top && !bottom && !left && !right)
        return std::string();
    // Top and left give cellBorderTL, bottom and right give cellBorderBR. No side at all gives an
    // empty name instead of a bare cellBorder, for which there is no rule.
    std::string name = "cellBorder";
    if (top)
        name += 'T';
    if (bottom)
        name += 'B';
    if (left)
        name += 'L';
    if (right)
        name += 'R';
    return name;
}

const char* HTMLStyleSheet::CSS_Alignment(AlignmentTypes alignment)
{
    switch (alignment) {
    case ALIGN_LEFT:
        return CSS_ALIGN_LEFT;
    case ALIGN_RIGHT:
        return CSS_ALIGN_RIGHT;
    case ALIGN_CENTER:
        return CSS_ALIGN_CENTER;
    case ALIGN_JUSTIFY:
        return CSS_ALIGN_JUSTIFY;
    // A value without a class gives an empty string and not null, so the result can be appended
    // unchecked.
    default:
        return "";
    }
}

const char* HTMLStyleSheet::CSS_VertAlignment(VerticalAlignmentTypes alignment)
{
    switch (alignment) {
    case VERT_ALIGN_TOP:
        return CSS_VERT_ALIGN_TOP;
    case VERT_ALIGN_BOTTOM:
        return CSS_VERT_ALIGN_BOTTOM;
    case VERT_ALIGN_MIDDLE:
        return CSS_VERT_ALIGN_MIDDLE;
    default:
        return "";
    }
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const HTMLStyleSheet& sheet)
{
    const std::string_view text = sheet.Text();
    // The layout is length (u32), bytes, merge flag, file name. Built-in rules are written out in
    // full as well, so a sheet read back owns its text.
    stream << static_cast<std::uint32_t>(text.size());
    if (!text.empty())
        stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    return stream << sheet.IsMerged() << sheet.FileName();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HTMLStyleSheet& sheet)
{
    std::uint32_t length = 0;
    stream >> length;
    // The text grows as its bytes arrive; a length the data does not back
    // ends the read with the sheet as it was.
    std::string text;
    if (length != 0 && stream.GetBuffer().Copy(text, length) != length)
        throw Vorsk::BinaryStreamGetEOFException();
    // The flag and the name also go into locals first: if one of these reads throws, the sheet has
    // not been half replaced.
    bool merged = false;
    std::string fileName;
    stream >> merged >> fileName;
    if (length != 0) {
        sheet.Own(std::move(text));
    } else {
        // The view has to be emptied along with the string, as it may point into that string or at
        // the built-in rules.
        sheet.m_OwnedText.clear();
        sheet.m_Text = std::string_view();
    }
    sheet.m_IsMerged = merged;
    sheet.m_FileName = std::move(fileName);
    return stream;
}

} // namespace ZorvoConvertersNS
