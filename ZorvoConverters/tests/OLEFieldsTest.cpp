// The summary properties of compound documents copied into a document's
// information: made-up property sets, the committed Word, Excel and
// PowerPoint files, and those files beside python3-olefile's reader.

#include "../src/ole/ZorvoOLEFields.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskOLEStorage.h>

#include <Platform/Utf8.h>

#include "OLETestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace OLEFieldsTesting {

using VorskFile::OLE::PropertyStorage;
using W = VorskFile::Testing::PropertySetWriter;
using ZorvoConvertersNS::DocumentInfo;

// The ids of the property sets.
constexpr std::uint32_t SUMMARY_TITLE = 2;
constexpr std::uint32_t SUMMARY_AUTHOR = 4;
constexpr std::uint32_t SUMMARY_PAGES = 14;
constexpr std::uint32_t SUMMARY_CREATED = 12;
// Ids have a meaning only within their set: this one belongs to the document summary set, the
// others above to the summary set.
constexpr std::uint32_t DOC_SUMMARY_COMPANY = 15;

// The fields of ids 2 to 27, in id order.
const char* const FIELD_NAMES[] = {
    DocumentInfo::APP_NAME, DocumentInfo::CATEGORY, DocumentInfo::COMMENTS, DocumentInfo::COMPANY,
    DocumentInfo::KEYWORDS, DocumentInfo::LAST_AUTHOR, DocumentInfo::MANAGER, DocumentInfo::PRESENTATION_TARGET,
    DocumentInfo::SUBJECT, DocumentInfo::TEMPLATE, DocumentInfo::TITLE_OF_PARTS, DocumentInfo::BYTE_COUNT,
    DocumentInfo::CHAR_COUNT, DocumentInfo::DOC_SECURITY, DocumentInfo::HIDDEN_SLIDE_COUNT, DocumentInfo::LINE_COUNT,
    DocumentInfo::MMCLIP_COUNT, DocumentInfo::NOTE_COUNT, DocumentInfo::PAGE_COUNT, DocumentInfo::PARAGRAPH_COUNT,
    DocumentInfo::REVISION_NUMBER, DocumentInfo::SLIDE_COUNT, DocumentInfo::WORD_COUNT, DocumentInfo::CREATION_DATE,
    DocumentInfo::LAST_PRINTED_TIME, DocumentInfo::MODIFICATION_DATE};
// Names are compared without regard to case, so a field counts as standard however it is spelled.
// The last test uses the set to leave user-defined fields out of its count.
const std::set<std::string, Vorsk::NoCase> STANDARD_FIELDS(std::begin(FIELD_NAMES), std::end(FIELD_NAMES));

// An open compound document over its own bytes.
struct OpenDocument {
    // The bytes are copied because callers pass temporaries, while the buffer only gets a pointer
    // and a length. That copy has to live as long as the storage reads from it.
    explicit OpenDocument(const std::string& bytes)
        : data(bytes), buffer(data.data(), static_cast<std::uint32_t>(data.size()), 65536),
          root(new VorskFile::OLE::Storage("", buffer))
    {
    }
    // The data comes first, then the buffer that points into it, then the storage that reads
    // through the buffer. Members are built in this order and destroyed in reverse, so changing it
    // would leave a pointer to bytes not yet there.
    std::string data;
    VorskFile::MemoryBuffer buffer;
    Vorsk::SmartPtr<VorskFile::OLE::Storage> root;
};

// The value is turned into text whatever its type, so a number can be compared as well: 42 gives
// "42".
std::string Text(const Vorsk::Variant& value)
{
    return Platform::NarrowToUtf8(value.AsWString());
}

// A committed document of the file library's tests (".gz" inflated).
std::string Committed(const std::string& name)
{
    return VorskFile::Testing::ReadTestDocument(std::string(VORSK_FILE_TEST_DATA) + "/" + name);
}

// A document whose root holds the summary set and the document summary
// set with its user-defined section.
std::string PropertiesDocument(const std::string& summary, const std::string& documentSummary)
{
    VorskFile::Testing::CompoundDocumentWriter writer;
    // This stream is present in every document built here, so a document without property sets
    // still has something in its root.
    writer.AddStream(u"WordDocument", std::string(600, 'w'));
    // An empty string leaves the stream out altogether; it does not add an empty one. Tests use
    // this to build documents without one or both sets.
    if (!summary.empty())
        writer.AddStream(u"\x05SummaryInformation", summary);
    // The literal is in two pieces because a hexadecimal escape takes every hex digit after it,
    // and "D" is one. In the name above, "S" is none, so a single literal does.
    if (!documentSummary.empty())
        writer.AddStream(u"\x05" u"DocumentSummaryInformation", documentSummary);
    return writer.Build();
}

// Property 0 of the user-defined section is the dictionary that names the others: 2 is "company",
// 3 is blank and 4 is "Project". The first differs only in case from the standard Company field,
// so the two values compete for one field.
std::string CompanyAndUserDefined()
{
    return W::Build({{W::DocSummaryId(), {{DOC_SUMMARY_COMPANY, W::LpStr("Acme Ltd")}}},
                     {W::UserDefinedId(),
                      {{0, W::Dictionary({{2, "company"}, {3, "   "}, {4, "Project"}})},
                       {2, W::LpStr("Our firm")},
                       {3, W::LpStr("blank")},
                       {4, W::I4(42)}}}});
}

TEST(OLEFields, TitleAuthorAndPageCountOfAMadeUpDocument)
{
    const OpenDocument document(PropertiesDocument(
        W::Build({{W::SummaryId(),
                   {{SUMMARY_TITLE, W::LpStr("Annual Report")},
                    {SUMMARY_AUTHOR, W::LpWStr(u"Zo\u00eb Adams")},
                    {SUMMARY_PAGES, W::I4(17)},
                    {SUMMARY_CREATED, W::FileTime(132593079670000000ull)}}}}),
        std::string()));
    DocumentInfo info;
    info.ExtractOLEFields(*document.root);
    EXPECT_EQ(info.Title(), u"Annual Report");
    EXPECT_EQ(info.Author(), u"Zo\u00eb Adams");
    // Counts stay numbers and dates dates.
    const Vorsk::Variant& pages = info.Field(DocumentInfo::PAGE_COUNT);
    // Either integer type will do; what matters is that the count did not become text.
    EXPECT_TRUE(pages.GetType() == Vorsk::DataType::INT || pages.GetType() == Vorsk::DataType::LONG);
    EXPECT_EQ(pages.AsLong(), 17);
    // The stored time counts steps of 100 nanoseconds from 1601. 132593079670000000 of them are
    // 13259307967 seconds; less the 11644473600 seconds from 1601 to 1970, that leaves 1614834367.
    const Vorsk::Variant& created = info.Field(DocumentInfo::CREATION_DATE);
    EXPECT_EQ(created.GetType(), Vorsk::DataType::DATETIME);
    // 2021-03-04 05:06:07 UTC.
    EXPECT_EQ(created.AsDateTime().UTCTime(), 1614834367);
    // Title and author are no fields.
    EXPECT_FALSE(info.FieldExists("Title"));
    EXPECT_FALSE(info.FieldExists("Author"));
}

TEST(OLEFields, TitleAndAuthorOfTheCommittedMemoWhichHasNoPageCount)
{
    const OpenDocument document(Committed("memo.doc"));
    DocumentInfo info;
    info.ExtractOLEFields(*document.root);
    EXPECT_EQ(info.Title(), u"Quarterly Report");
    EXPECT_EQ(info.Author(), u"Ada Lovelace");
    EXPECT_EQ(Text(info.Field(DocumentInfo::SUBJECT)), "Storage tests");
    EXPECT_EQ(Text(info.Field(DocumentInfo::LAST_AUTHOR)), "Ada Lovelace");
    // A property that the document lacks gives no field at all, not a field with the value 0.
    EXPECT_FALSE(info.FieldExists(DocumentInfo::PAGE_COUNT));
}

TEST(OLEFields, UserDefinedPropertiesOverwriteByNameAndBlankNamesAreIgnored)
{
    const OpenDocument document(PropertiesDocument(std::string(), CompanyAndUserDefined()));
    DocumentInfo info;
    info.ExtractOLEFields(*document.root);
    // The first spelling stays, the user-defined value wins.
    ASSERT_NE(info.FieldBegin(), info.FieldEnd());
    // A plain map compares with case, so it also checks which spelling was kept. "Acme Ltd" has
    // given way to "Our firm" under the name "Company", and the blank name has left nothing
    // behind.
    std::map<std::string, std::string> fields;
    for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field)
        fields[field->first] = Text(field->second);
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"Company", "Our firm"}, {"Project", "42"}}));
}

TEST(OLEFields, MissingOrDamagedPropertySetsRaiseNothing)
{
    // No property set at all.
    const OpenDocument bare(PropertiesDocument(std::string(), std::string()));
    // The information starts with a title and a field of its own, so the checks can tell "nothing
    // found" from "everything wiped".
    DocumentInfo info;
    info.Title(u"Kept");
    info.Field("Other", Vorsk::Variant(u"kept"));
    info.ExtractOLEFields(*bare.root);
    EXPECT_EQ(info.Title(), u"Kept");
    EXPECT_EQ(Text(info.Field("Other")), "kept");
    EXPECT_EQ(std::distance(info.FieldBegin(), info.FieldEnd()), 1);

    // A summary stream that is no property set is passed over.
    const OpenDocument garbage(PropertiesDocument(std::string(300, '\x7f'), std::string()));
    info.ExtractOLEFields(*garbage.root);
    EXPECT_EQ(info.Title(), u"Kept");

    // A storage that contains itself stops the walk after the root's own
    // properties were read.
    VorskFile::Testing::CompoundDocumentWriter writer;
    writer.AddStream(u"\x05SummaryInformation",
                     W::Build({{W::SummaryId(), {{SUMMARY_TITLE, W::LpStr("Root title")}}}}));
    // The number returned is the storage's entry in the directory. It serves both as the parent of
    // the stream below and as the value that closes the loop.
    const std::uint32_t looped = writer.AddStorage(u"Looped");
    writer.AddStream(u"Inside", "data", looped);
    std::string image = writer.Build();
    // Offset 76 of a directory entry holds the number of its first child. Writing the storage's
    // own number there makes it its own child, and a walk that follows children without a check
    // would never end.
    VorskFile::Testing::PutU32(image, VorskFile::Testing::CompoundDocumentWriter::EntryOffset(looped) + 76, looped);
    const OpenDocument damaged(image);
    DocumentInfo fromDamaged;
    // The damage must not cost what was already read: the call returns normally and the root's
    // title is in place.
    EXPECT_NO_THROW(fromDamaged.ExtractOLEFields(*damaged.root));
    EXPECT_EQ(fromDamaged.Title(), u"Root title");
}

TEST(OLEFields, ASecondCallOverwritesWhatItFindsAgainAndKeepsTheRest)
{
    // The first document has a title, a page count, a company and a project; the second has only a
    // title. What the second call lacks must therefore come from the first.
    const OpenDocument first(PropertiesDocument(
        W::Build({{W::SummaryId(), {{SUMMARY_TITLE, W::LpStr("First")}, {SUMMARY_PAGES, W::I4(3)}}}}),
        CompanyAndUserDefined()));
    const OpenDocument second(
        PropertiesDocument(W::Build({{W::SummaryId(), {{SUMMARY_TITLE, W::LpStr("Second")}}}}), std::string()));
    DocumentInfo info;
    info.ExtractOLEFields(*first.root);
    info.ExtractOLEFields(*second.root);
    EXPECT_EQ(info.Title(), u"Second");
    EXPECT_EQ(info.Field(DocumentInfo::PAGE_COUNT).AsLong(), 3);
    EXPECT_EQ(Text(info.Field(DocumentInfo::COMPANY)), "Our firm");
    // The same document twice changes nothing.
    info.ExtractOLEFields(*second.root);
    EXPECT_EQ(info.Title(), u"Second");
    // The three fields are the page count, the company and the project. The title is kept apart
    // and not counted.
    EXPECT_EQ(std::distance(info.FieldBegin(), info.FieldEnd()), 3);
}

TEST(OLEFields, EveryValueTheMapsHoldIsCopiedEvenAnEmptyTitle)
{
    // The reader delivers no empty text, but a value present always
    // replaces: an empty title clears an earlier one.
    PropertyStorage::PropertyMap known;
    // The maps are filled by hand and given straight to the copying function, because no storage
    // would deliver the empty title.
    known[PropertyStorage::TITLE] = Vorsk::Variant(u"");
    known[PropertyStorage::AUTHOR] = Vorsk::Variant(u"Author");
    // Each property gets its own id as its value, so two fields exchanged by mistake would show up
    // as wrong numbers.
    for (std::int32_t id = PropertyStorage::APPLICATION; id < PropertyStorage::PROPERTY_COUNT; ++id)
        known[static_cast<PropertyStorage::PROPERTY_ENUM>(id)] = Vorsk::Variant(id);
    PropertyStorage::NamedPropertyMap named;
    // Blanks around a name are cut off, and a name that is nothing but blanks is dropped.
    named["  Padded  "] = Vorsk::Variant(u"trimmed");
    named[" "] = Vorsk::Variant(u"ignored");
    DocumentInfo info;
    info.Title(u"Earlier");
    ZorvoConvertersNS::CopyOLEProperties(info, known, named);
    EXPECT_EQ(info.Title(), u"");
    EXPECT_EQ(info.Author(), u"Author");
    // The names stand in id order starting with APPLICATION, so subtracting that id gives the
    // index of the matching name.
    for (std::int32_t id = PropertyStorage::APPLICATION; id < PropertyStorage::PROPERTY_COUNT; ++id)
        EXPECT_EQ(info.Field(FIELD_NAMES[id - PropertyStorage::APPLICATION]).AsLong(), id) << id;
    EXPECT_EQ(Text(info.Field("Padded")), "trimmed");
    // 26 standard fields and "Padded" make 27; title, author and the blank name add none.
    EXPECT_EQ(std::distance(info.FieldBegin(), info.FieldEnd()), 27);
}

// ---- The committed files beside python3-olefile ----------------------------------------------

// Prints, for each file named, one line per property olefile found: the
// file, our name, its kind (text, int or date) and its value (dates as UTC
// seconds, "none" outside what our dates hold). olefile reads no
// user-defined properties.
const char OLEFILE_SCRIPT[] = R"(import datetime, sys, olefile
names = {'title': 'Title', 'author': 'Author', 'subject': 'Subject', 'keywords': 'Keywords',
         'comments': 'Comments', 'template': 'TemplateDocument', 'last_saved_by': 'LastAuthor',
         'revision_number': 'RevisionNumber', 'last_printed': 'LastPrintedDate', 'create_time': 'CreationDate',
         'last_saved_time': 'ModificationDate', 'num_pages': 'NumberOfPages', 'num_words': 'NumberOfWords',
         'num_chars': 'NumberOfCharacters', 'creating_application': 'Application', 'security': 'DocumentSecurity',
         'category': 'Category', 'presentation_target': 'PresentationTarget', 'bytes': 'NumberOfBytes',
         'lines': 'NumberOfLines', 'paragraphs': 'NumberOfParagraphs', 'slides': 'NumberOfSlides',
         'notes': 'NumberOfNotes', 'hidden_slides': 'NumberOfHiddenSlides', 'mm_clips': 'NumberOfMultimediaClips',
         'manager': 'Manager', 'company': 'Company'}
for path in sys.argv[1:]:
    meta = olefile.OleFileIO(path).get_metadata()
    for attribute, name in names.items():
        value = getattr(meta, attribute, None)
        if value is None:
            continue
        if isinstance(value, bytes):
            print(path, name, 'text', value.decode('cp1252'), sep='\t')
        elif isinstance(value, datetime.datetime):
            seconds = int((value - datetime.datetime(1970, 1, 1)).total_seconds())
            print(path, name, 'date', seconds if 0 <= seconds < 2**31 else 'none', sep='\t')
        else:
            print(path, name, 'int', int(value), sep='\t')
)";

TEST(OLEFields, TheCommittedFilesGiveWhatOlefileReads)
{
    // The error output is joined to the normal output, so any message, such as a failed import,
    // makes the text differ from "ok" and the test is skipped.
    if (Vorsk::Testing::CommandOutput("/usr/bin/python3 -c 'import olefile' 2>&1 && echo ok") != "ok\n")
        GTEST_SKIP() << "needs python3-olefile";
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string script = scratch.Create("metadata.py", OLEFILE_SCRIPT);
    // The slides are stored compressed but written to the scratch directory inflated and under the
    // plain name, since olefile opens them as an ordinary compound document.
    const std::pair<std::string, std::string> files[] = {{"memo.doc", Committed("memo.doc")},
                                                         {"report.doc", Committed("report.doc")},
                                                         {"budget.xls", Committed("budget.xls")},
                                                         {"slides.ppt", Committed("slides.ppt.gz")}};
    std::string paths;
    for (const auto& [name, bytes] : files) {
        ASSERT_FALSE(bytes.empty()) << name;
        // The blank in front separates the arguments on the command line.
        paths += " " + scratch.Create(name, bytes);
    }
    // path -> the lines of its properties: field, kind, value.
    std::map<std::string, std::vector<std::array<std::string, 3>>> peer;
    // The script prints the path it was given as the first column, so each line can be assigned to
    // its file later.
    std::istringstream lines(Vorsk::Testing::CommandOutput("/usr/bin/python3 " + script + paths));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream columns(line);
        std::string path;
        std::array<std::string, 3> property;
        std::getline(columns, path, '\t');
        std::getline(columns, property[0], '\t');
        std::getline(columns, property[1], '\t');
        // The last column is read to the end of the line without a separator, so a tab inside a
        // value stays part of it.
        std::getline(columns, property[2]);
        peer[path].push_back(property);
    }

    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const OpenDocument document(bytes);
        DocumentInfo info;
        info.ExtractOLEFields(*document.root);
        // A path missing from the output gives an empty list here, and the next check then fails
        // instead of the loop passing with nothing compared.
        const auto& properties = peer[scratch.File(name)];
        EXPECT_GE(properties.size(), 5u);
        std::size_t fields = 0;
        for (const auto& [field, kind, value] : properties) {
            SCOPED_TRACE(field);
            if (field == "Title") {
                EXPECT_EQ(Platform::NarrowToUtf8(info.Title()), value);
            } else if (field == "Author") {
                EXPECT_EQ(Platform::NarrowToUtf8(info.Author()), value);
            } else if (kind == "date" && value == "none") {
                // The script writes "none" for dates before 1970 or from 2 to the power of 31
                // seconds on. Such a date must not appear as a field.
                EXPECT_FALSE(info.FieldExists(field));
            } else {
                // Only properties expected as fields are counted; title, author and dates out of
                // range are handled above and left out.
                ++fields;
                // A missing field ends the test here, because the comparisons below read its
                // value.
                ASSERT_TRUE(info.FieldExists(field));
                if (kind == "text")
                    EXPECT_EQ(Text(info.Field(field)), value);
                else if (kind == "int")
                    EXPECT_EQ(info.Field(field).AsLong(), std::stol(value));
                else
                    EXPECT_EQ(info.Field(field).AsDateTime().UTCTime(), std::stol(value));
            }
        }
        // No standard property of ours that olefile does not read.
        std::size_t standard = 0;
        // The lookup gives 1 for a standard name and 0 for another, so user-defined fields do not
        // enter the sum.
        for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field)
            standard += STANDARD_FIELDS.count(field->first);
        // The loop above showed that all of olefile's properties are here. Equal counts show the
        // other direction, that there are no standard fields beyond them.
        EXPECT_EQ(standard, fields);
    }
}

} // namespace OLEFieldsTesting
