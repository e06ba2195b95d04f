// Document types: the table, the lookups by type and GetType's decisions.

#include <VorskDetection/VorskFileDetection.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"
#include "ZipTestWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace VorskDetection {

// Reaches the private sniffing of markup.
class FileDetectionTestAccess {
public:
    // The static function is an open door to the private FileDetection::IsHtmlOrXml, so the markup
    // cases can be judged without the signature checks of GetType deciding first. The complete
    // argument tells whether the text is a whole document: elements still open at its end are
    // tolerated only when it is false, as the two unclosed catalogue cases show.
    static DocumentTypes IsHtmlOrXml(const std::string& text, bool complete)
    {
        VorskFile::MemoryBuffer buffer(text.data(), static_cast<std::uint32_t>(text.size()), 4096);
        return FileDetection::IsHtmlOrXml(buffer, complete);
    }
    // Gives back all bytes of the buffer after lowering. The sizes are passed explicitly, so a
    // zero byte inside the input neither shortens the buffer nor the copy.
    static std::string Lowered(const std::string& bytes)
    {
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
        FileDetection::ToLowerInPlace(buffer);
        std::string out;
        buffer.Copy(out, buffer.Size());
        return out;
    }
};

} // namespace VorskDetection

namespace {

using VorskDetection::DocumentTypes;
using VorskDetection::FileDetection;
using VorskDetection::FileDetectionTestAccess;
using Vorsk::Testing::Bytes;

// Runs the whole decision of GetType on bytes held in memory and keeps only the type. The length
// comes from the string object, so samples with embedded zeros reach the detection in full.
DocumentTypes TypeOf(const std::string& bytes)
{
    VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
    return FileDetection::GetType(buffer).type;
}

// Builds lines that each open a paragraph and never close it. A count of 6 gives six tags,
// numbered 0 to 5; the markup cases show that five paragraph tags are enough for HTML and four are
// not.
std::string Paragraphs(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<p>Paragraph " + std::to_string(i) + " of the page.\n";
    return text;
}

TEST(FileDetectionTest, TableAndLookups)
{
    // This has to be an ASSERT: the lines below index the table up to row 70, which would be out
    // of range in a shorter table. The indexes are positions, so a row inserted or moved in the
    // table shifts the expectations too.
    ASSERT_EQ(FileDetection::ms_Type.size(), 83u);
    EXPECT_EQ(FileDetection::ms_Type[0].oleStreamName, u"WordDocument");
    EXPECT_TRUE(FileDetection::ms_Type[0].isOle);
    EXPECT_EQ(FileDetection::ms_Type[63].signature, "-----BEGIN PGP SIGNED");
    EXPECT_EQ(FileDetection::ms_Type[70].signature.size(), 31u);
    // Equal first and last offsets leave this row a single position. The tar samples of the
    // Signatures test show the effect: the mark at 257 is accepted, the same mark at 256 is not.
    EXPECT_EQ(FileDetection::ms_Type[54].offset, 257u);
    EXPECT_EQ(FileDetection::ms_Type[54].lastOffset, 257u);
    EXPECT_EQ(FileDetection::ms_CommonInvalidHtmlTags.size(), 43u);
    EXPECT_EQ(FileDetection::ms_EmailTag.size(), 6u);

    // The value 8 has no entry in the table. The lookups answer it with a fixed name and a neutral
    // record (unknown type, empty extension, flag off) instead of failing, so callers may pass a
    // value that is not defined.
    EXPECT_EQ(FileDetection::GetFileType(static_cast<DocumentTypes>(8)), u"Not defined");
    const FileDetection::FileInfo undefined = FileDetection::GetFileInfo(static_cast<DocumentTypes>(8));
    EXPECT_EQ(undefined.type, VorskDetection::DOC_UNKNOWN);
    EXPECT_EQ(undefined.extension, u"");
    EXPECT_FALSE(undefined.flag);
    EXPECT_EQ(FileDetection::MimeType(VorskDetection::DOC_WORD), u"application/msword");
    // A type can be known and still have no MIME type; the lookup then gives an empty string, the
    // same answer as for DOC_UNKNOWN.
    EXPECT_EQ(FileDetection::MimeType(VorskDetection::DOC_VISIO), u"");
    EXPECT_EQ(FileDetection::MimeType(VorskDetection::DOC_UNKNOWN), u"");
    EXPECT_EQ(FileDetection::MimeType(VorskDetection::DOC_PDF), u"application/pdf");
    EXPECT_EQ(FileDetection::GetFileExt(VorskDetection::DOC_LOTUS123), u"wks");
    // The two trailing blanks belong to the stored name and the comparison is exact, so trimming
    // the table entry breaks this line.
    EXPECT_EQ(FileDetection::GetFileType(VorskDetection::DOC_EXCEL4), u"Excel version 4  ");
    EXPECT_EQ(FileDetection::GetFileType(VorskDetection::DOC_EMPTY), u"Empty File");
    const FileDetection::FileInfo word = FileDetection::GetFileInfo(VorskDetection::DOC_WORD);
    EXPECT_EQ(word.extension, u"doc");
    EXPECT_TRUE(word.flag);
    EXPECT_EQ(FileDetection::GetFileExt(VorskDetection::DOC_ZORVO_RECORD), u"");

    // Init builds the same tables again.
    FileDetection::Init();
    // The count after a second Init is still 83: the tables are rebuilt, not appended to, so
    // repeated initialisation does not leave duplicate rows.
    EXPECT_EQ(FileDetection::ms_Type.size(), 83u);
    EXPECT_EQ(FileDetection::ms_MimeTypesM.size(), 41u);
}

TEST(FileDetectionTest, Signatures)
{
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    // Neighbouring cases fix the edges of the accepted positions: PK counts at 4 but not at 5,
    // moov at 4 but not at 5, ustar at 257 but not at 256. Others fix precedence: EPSF- beats the
    // PostScript mark in front of it, and the PDF mark is accepted at offset 25 of an ordinary
    // sentence. A UTF-8 mark alone stays unknown, while text behind it makes it a text.
    const struct {
        const char* what;
        // Converting a plain literal to std::string stops at its first zero byte. Samples that
        // begin with zeros therefore give their length, such as 8 for four bytes plus "moov" and 6
        // for the Lotus mark.
        std::string bytes;
        DocumentTypes expected;
    } cases[] = {
        {"empty", "", VorskDetection::DOC_EMPTY},
        {"one byte", "x", VorskDetection::DOC_TEXT},
        {"eight bytes", "abcdefgh", VorskDetection::DOC_TEXT},
        {"<HTML", "<HTML><BODY>x</BODY></HTML>", VorskDetection::DOC_HTML},
        {"<html", "<html>", VorskDetection::DOC_HTML},
        {"From", "From someone somewhere", VorskDetection::DOC_MAIL},
        {"PK at 0", "PK\x03\x04rest of an archive", VorskDetection::DOC_ZIP},
        {"PK at 4", "abcdPK\x03\x04rest", VorskDetection::DOC_ZIP},
        {"PK at 5", "abcdePK\x03\x04rest", VorskDetection::DOC_TEXT},
        {"ustar at 257", std::string(257, 'a') + "ustar  " + std::string(100, '\0'), VorskDetection::DOC_TAR},
        {"ustar at 256", std::string(256, 'a') + "ustar  " + std::string(100, 'b'), VorskDetection::DOC_TEXT},
        {"moov at 4", std::string("\x00\x00\x01\x00moov", 8) + std::string(40, 'x'), VorskDetection::DOC_QUICKTIME},
        {"moov at 5", std::string("\x01\x01\x01\x01\x01moov", 9) + std::string(40, 'x'), VorskDetection::DOC_TEXT},
        {"PDF", pdf, VorskDetection::DOC_PDF},
        {"%PDF-1. inside text", "A plain text that quotes %PDF-1.3 somewhere.", VorskDetection::DOC_PDF},
        {"EPSF- wins over %!PS-Adobe-", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n", VorskDetection::DOC_EPS},
        {"PostScript", "%!PS-Adobe-3.0\n%%Pages: 1\n", VorskDetection::DOC_POSTSCRIPT},
        {"BF BF BF", "\xBF\xBF\xBF and more", VorskDetection::DOC_XML},
        {"a bare UTF-8 mark", "\xEF\xBB\xBF", VorskDetection::DOC_UNKNOWN},
        {"UTF-8 mark and text", "\xEF\xBB\xBF" "Caf\xC3\xA9 cr\xC3\xA8me, d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve: text after a mark.", VorskDetection::DOC_TEXT},
        {"gzip", "\x1F\x8B\x08\x00\x00\x00\x00\x00", VorskDetection::DOC_GZIP},
        {"PNG", "\x89PNG\r\n\x1A\n", VorskDetection::DOC_PNG},
        {"Zorvo record", "header {- ZorvoRecord v:1 -}", VorskDetection::DOC_ZORVO_RECORD},
        {"Lotus", std::string("\x00\x00\x02\x00\x04\x04", 6) + "data", VorskDetection::DOC_LOTUS123},
        {"mixed-case html tag", "<Html>" + Paragraphs(6), VorskDetection::DOC_HTML},
        {"plain 1252 text", "Caf\xE9 cr\xE8me, d\xE9j\xE0 vu: a plain text in Windows-1252.", VorskDetection::DOC_TEXT},
    };
    for (const auto& example : cases)
        EXPECT_EQ(TypeOf(example.bytes), example.expected) << example.what;
}

TEST(FileDetectionTest, CompoundDocuments)
{
    // The header is nine bytes, eight of signature and one zero. The zero is appended as a
    // separate string because a literal would lose it. The length matters below: cut back to eight
    // bytes, the same header gives DOC_UNKNOWN.
    const std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(1, '\0');
    // The header not at 0, or a document the reader refuses: a compound
    // document of no known kind.
    EXPECT_EQ(TypeOf("junk" + header + std::string(600, 'x')), VorskDetection::DOC_OLE_UNKNOWN);
    EXPECT_EQ(TypeOf(header + std::string(600, '\0')), VorskDetection::DOC_OLE_UNKNOWN);
    // Eight bytes of the header skip the test.
    EXPECT_EQ(TypeOf(header.substr(0, 8)), VorskDetection::DOC_UNKNOWN);

    const std::string data = VORSK_FILE_TEST_DATA;
    const struct {
        const char* file;
        DocumentTypes expected;
    } documents[] = {{"memo.doc", VorskDetection::DOC_WORD},
                     {"report.doc", VorskDetection::DOC_WORD},
                     {"budget.xls", VorskDetection::DOC_EXCEL}};
    for (const auto& document : documents) {
        const std::string bytes = Vorsk::Testing::ReadFile(data + "/" + document.file);
        // An empty read stops here. Otherwise GetType would be handed zero bytes and report
        // DOC_EMPTY, which would look like a wrong decision rather than a missing sample.
        ASSERT_FALSE(bytes.empty()) << document.file;
        // The buffer is built here and not through TypeOf, because its read position has to be
        // inspected after the detection.
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
        buffer.SeekG(0);
        EXPECT_EQ(FileDetection::GetType(buffer).type, document.expected) << document.file;
        // The stream is back where it was.
        EXPECT_EQ(buffer.TellG(), 0u);
    }
}

// An archive whose members are stored holds their bytes as they are: a
// compound document among them is the archive's content, not its type.
TEST(FileDetectionTest, ArchivesWithStoredCompoundDocuments)
{
    using VorskCompression::Testing::BuildZip;
    using VorskCompression::Testing::ZipEntry;
    const std::string workbook = Vorsk::Testing::ReadFile(std::string(VORSK_FILE_TEST_DATA) + "/budget.xls");
    ASSERT_FALSE(workbook.empty());
    // The last argument 0 stores the members uncompressed, so the signature of the workbook stands
    // readable inside the archive. With compression it would be hidden and the test would prove
    // nothing.
    const std::string archive =
        BuildZip({ZipEntry("budget.xls", workbook, 0), ZipEntry("notes.txt", "stored notes", 0)}).bytes;
    EXPECT_EQ(TypeOf(archive), VorskDetection::DOC_ZIP);
    // With the order reversed, the compound document lies behind another member's data, so its
    // header is found at a different distance from the start. The answer must not depend on that
    // distance.
    const std::string textFirst =
        BuildZip({ZipEntry("notes.txt", "stored notes", 0), ZipEntry("budget.xls", workbook, 0)}).bytes;
    EXPECT_EQ(TypeOf(textFirst), VorskDetection::DOC_ZIP);
    // The compound document itself, and one behind bytes of no signature.
    EXPECT_EQ(TypeOf(workbook), VorskDetection::DOC_EXCEL);
    // The first 600 bytes suffice, since with four bytes in front the header is no longer at 0 and
    // the workbook's kind is not determined.
    EXPECT_EQ(TypeOf("junk" + workbook.substr(0, 600)), VorskDetection::DOC_OLE_UNKNOWN);
}

TEST(FileDetectionTest, GetTypeDoesNotConsumeTheStream)
{
    const std::string text = "A line of plain text to read after detection.";
    // Seekable: sought back.
    VorskFile::MemoryBuffer seekable(text.data(), static_cast<std::uint32_t>(text.size()), 4096);
    // Starting at 2 instead of 0 separates "back where it was" from "back to the start": a plain
    // rewind would make the copy below begin with "A " and fail.
    seekable.SeekG(2);
    EXPECT_EQ(FileDetection::GetType(seekable).type, VorskDetection::DOC_TEXT);
    std::string rest;
    // The request for 1000 bytes exceeds what is left, so the copy returns the entire remainder
    // and a byte too many or too few shows up.
    seekable.Copy(rest, 1000);
    EXPECT_EQ(rest, text.substr(2));
    // Not seekable (mode 0): handed back as look-ahead bytes, with what was
    // left of an earlier look-ahead block.
    Vorsk::ByteStreamBuf plain(text.substr(5));
    // The text is split at 5: these first five bytes, "A lin", go into the look-ahead block and
    // the stream itself holds the rest. The block is moved into the stream, which owns it from
    // then on; its length travels separately because the pointer does not carry it.
    auto block = std::make_unique<std::uint8_t[]>(5);
    std::memcpy(block.get(), text.data(), 5);
    plain.SetLookAhead(std::move(block), 5);
    EXPECT_EQ(FileDetection::GetType(plain).type, VorskDetection::DOC_TEXT);
    std::string all;
    plain.Copy(all, 1000);
    // Equality with the full text shows that the old look-ahead comes first, followed by the
    // stream's own bytes, with none lost, doubled or reordered.
    EXPECT_EQ(all, text);
}

TEST(FileDetectionTest, MailHeaders)
{
    // The header block ends without its blank line, which the first case adds. That blank line is
    // the border of the search for tags.
    const std::string header = "Received: by host\r\nFrom: a@example.org\r\nTo: b@example.org\r\nSubject: hello\r\n";
    EXPECT_EQ(TypeOf(header + "\r\nbody text\r\n"), VorskDetection::DOC_MAIL);
    // Bare line feeds and lower-case tags count as well. Received is not among the counted tags:
    // to, subject and date make three and give mail, whereas the last case has only To and Subject
    // beside it and remains text.
    EXPECT_EQ(TypeOf("Received: by host\n" "to: b@example.org\nsubject: hi\ndate: today\n\nbody\n"), VorskDetection::DOC_MAIL);
    // The same tags after the blank line do not count.
    EXPECT_EQ(TypeOf("Received: by host\r\n\r\nFrom: a@example.org\r\nTo: b@example.org\r\nSubject: hello\r\n"),
              VorskDetection::DOC_TEXT);
    // Two tags are not enough.
    EXPECT_EQ(TypeOf("Received: x\nTo: b@example.org\nSubject: hi\n\nbody\n"), VorskDetection::DOC_TEXT);
}

TEST(FileDetectionTest, UnicodeText)
{
    // The converted text carries no byte order mark, so the first check relies on the byte pattern
    // alone. The second puts FF FE, the little-endian mark, in front of the same bytes.
    std::string wide;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE,
                                std::string("Plain English text in UTF-16 without a mark, long enough to judge."), wide);
    EXPECT_EQ(TypeOf(wide), VorskDetection::DOC_UNICODE_TEXT);
    EXPECT_EQ(TypeOf("\xFF\xFE" + wide), VorskDetection::DOC_UNICODE_TEXT);
    EXPECT_EQ(FileDetection::GetFileInfo(VorskDetection::DOC_UNICODE_TEXT).extension, u"txt");
}

TEST(FileDetectionTest, MarkupSniffing)
{
    const struct {
        const char* what;
        std::string text;
        // The cut and the unclosed catalogue are the same bytes, with entry and catalogue still
        // open; only this flag turns the answer from XML to unknown. A wrong end tag or a lone
        // less-than sign gives unknown in a complete text.
        bool complete;
        DocumentTypes expected;
    } cases[] = {
        {"four tags", "<p>a<p>b<p>c<p>d", true, VorskDetection::DOC_UNKNOWN},
        {"five paragraphs", "<p>a<p>b<p>c<p>d<p>e", true, VorskDetection::DOC_HTML},
        {"XML", "<?xml version=\"1.0\"?><catalogue><entry><key>k</key><value>v</value></entry></catalogue>", true,
         VorskDetection::DOC_XML},
        {"XML after text", "text<?xml version=\"1.0\"?><catalogue><entry><key>k</key><value>v</value></entry></catalogue>",
         true, VorskDetection::DOC_UNKNOWN},
        {"XML cut", "<?xml version=\"1.0\"?><catalogue><entry><key>k</key><value>v</value><note>n</note>", false,
         VorskDetection::DOC_XML},
        {"XML complete and unclosed", "<?xml version=\"1.0\"?><catalogue><entry><key>k</key><value>v</value><note>n</note>",
         true, VorskDetection::DOC_UNKNOWN},
        {"mismatched end tag", "<?xml version=\"1.0\"?><catalogue><entry><key>k</value></entry></catalogue>", true,
         VorskDetection::DOC_UNKNOWN},
        {"XML with an internal subset",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE list [\n  <!ELEMENT list (item)+>\n  <!-- items -->\n"
         "  <!ATTLIST item id CDATA #REQUIRED>\n]>\n<list><item id=\"1\">a</item><item id=\"2\">b</item></list>",
         true, VorskDetection::DOC_XML},
        {"cfoutput and friends", "<cfoutput><o:p><x-claris-window><cfif><cfset>", true, VorskDetection::DOC_HTML},
        {"lone less-than in text", "<?xml version=\"1.0\"?><a><b>1 < 2</b><c>x</c></a>", true, VorskDetection::DOC_UNKNOWN},
        {"ten open HTML names",
         "<?xml version=\"1.0\"?><q1></q1><q2></q2><q3/><q4/><q5/><q6/><q7/><q8/><q9/><q10/><q11/><q12/>"
         "<html><head><body><div><span><table><tr><td><ul><li><b><i>",
         true, VorskDetection::DOC_HTML},
    };
    // The last case starts with an XML declaration but ends with twelve HTML elements left open,
    // and is judged HTML.
    for (const auto& example : cases)
        EXPECT_EQ(FileDetectionTestAccess::IsHtmlOrXml(example.text, example.complete), example.expected) << example.what;
    // The expected value follows from blocks of 1024 bytes in which a zero byte ends the lowering.
    // The input has 7 + 1030 = 1037 bytes: in the first block only "abc" is lowered, and DEF and
    // 1017 letters Q stay as they are (7 + 1017 = 1024). The remaining 13 letters form a new block
    // and become small.
    EXPECT_EQ(FileDetectionTestAccess::Lowered(std::string("ABC\0DEF", 7) + std::string(1030, 'Q')),
              std::string("abc\0DEF", 7) + std::string(1017, 'Q') + std::string(13, 'q'));
}

} // namespace
