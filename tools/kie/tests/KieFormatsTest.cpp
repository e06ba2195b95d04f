// `kie index` over a folder of every format the converters read (the
// committed samples: PDF, Word, Excel, PowerPoint, RTF, ZIP, XML, HTML,
// text, Markdown, README and copyright files), with the files it skips (an
// image, a compressed file, an empty file, a page with no text, a file over
// the size limit) and the links it does not follow (a second way to the
// folder, a link that leads nowhere): every document is found by a word of
// its own, every skip is counted by its reason and named, the links are
// notes and the exit status is 0; a second run reads none of the skipped
// files again. The types follow the server's default definitions, whose
// document types the table of extensions must equal.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <FileDocuments/FileTypes.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KieFormatsTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

const std::string PNG_BYTES("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02", 24);

std::string Inflated(const std::filesystem::path& gzipped)
{
    gzFile file = ::gzopen(gzipped.c_str(), "rb");
    EXPECT_NE(file, nullptr) << gzipped;
    std::string bytes;
    char buffer[65536];
    for (int got; file != nullptr && (got = ::gzread(file, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    if (file != nullptr)
        ::gzclose(file);
    return bytes;
}

class KieFormats : public testing::Test {
protected:
    KieFormats()
    {
        std::filesystem::copy(std::string(KIE_TEST_DATA) + "/formats", Docs(), std::filesystem::copy_options::recursive);
        std::ofstream(Docs() + "/deck.ppt", std::ios::binary) << Inflated(Docs() + "/deck.ppt.gz");
        std::ofstream(Docs() + "/picture.png", std::ios::binary) << PNG_BYTES;
        std::ofstream(Docs() + "/empty.txt").flush();
        std::ofstream(Docs() + "/blank.html") << "<html><head></head><body>  </body></html>";
        std::ofstream(Docs() + "/large.txt") << std::string(3 << 19, 'x'); // 1.5 MiB
        std::filesystem::create_directory_symlink("../docs", Docs() + "/again");
        std::filesystem::create_symlink("nowhere.txt", Docs() + "/gone.txt");
    }

    std::string Docs() const { return m_Scratch.File("docs"); }
    std::string Index(const char* name = "index") const { return Quoted(m_Scratch.File(name)); }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

// The word of each sample and the file that alone holds it.
const std::pair<const char*, const char*> WORDS[] = {
    {"Jacquard", "report.pdf"},      {"filenames", "memo.doc"},   {"Heating", "budget.xls"},
    {"Roadmap", "deck.ppt"},         {"Kombinationszeichen", "letter.rtf"},
    {"fox", "archive.zip?notes/readme.txt"}, // a member of the archive, a document of its own
    {"avocet", "page.html"},         {"bittern", "notes.txt"},    {"curlew", "guide.md"},
    {"ptarmigan", "README"},         {"kittiwake", "copyright"},
};

TEST_F(KieFormats, EveryFormatIsFoundAndEverySkipIsCountedByItsReason)
{
    const KieOutcome first = RunKie("index " + Index() + " " + Quoted(Docs()) + " --max-size 1");
    ASSERT_EQ(first.status, 0) << first.output;
    // The samples and the folder's own README.md (an archive's members are
    // documents of their own, beside it). The XML sample, which no XML
    // definition describes, goes in by reference: its name and address.
    EXPECT_NE(first.output.find(": 13 added, 0 updated, 0 deleted, 0 unchanged, 5 skipped (2 of a type no converter "
                                "reads, 2 empty, 1 over the size limit); 2 notes (links not followed); 1 indexed by "
                                "reference (name and address only, content not indexed). The index holds "),
              std::string::npos)
        << first.output;
    const std::string docs = Docs();
    for (const std::string& named :
         {"by reference " + docs + "/catalogue.xml: ",
          "skipped " + docs + "/picture.png: a type no converter reads (PNG", "skipped " + docs + "/deck.ppt.gz: a type no converter reads (G-Zip",
          "skipped " + docs + "/empty.txt: empty", "skipped " + docs + "/blank.html: no text once converted",
          "skipped " + docs + "/large.txt: 1.5 MiB, over the limit of 1 MiB",
          "note: " + docs + "/again: a symbolic link to " + std::filesystem::canonical(docs).string() +
              ", which is walked already (a loop, or a second way to it)",
          "note: " + docs + "/gone.txt: a symbolic link that leads nowhere"})
        EXPECT_NE(first.output.find(named), std::string::npos) << named << "\n" << first.output;

    for (const auto& [word, file] : WORDS) {
        const KieOutcome answer = RunKie("query " + Index() + " " + word);
        EXPECT_EQ(answer.status, 0) << word << "\n" << answer.output;
        EXPECT_NE(answer.output.find("1 document matches " + std::string(word)), std::string::npos)
            << word << "\n" << answer.output;
        EXPECT_NE(answer.output.find(KeywordIndexCorpus::FileURI(docs) + "/" + file + "\n"), std::string::npos)
            << word << "\n" << answer.output;
    }

    // Nothing changed: the skipped files are skipped again without being
    // read (their types and the page without text are remembered).
    const KieOutcome again = RunKie("index " + Index() + " " + Quoted(Docs()) + " --max-size 1");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find(": 0 added, 0 updated, 0 deleted, 13 unchanged, 5 skipped (2 of a type no converter "
                                "reads, 2 empty, 1 over the size limit); 2 notes"),
              std::string::npos)
        << again.output;
    std::size_t notReadAgain = 0;
    for (std::size_t at = again.output.find("not read again"); at != std::string::npos;
         at = again.output.find("not read again", at + 1))
        ++notReadAgain;
    EXPECT_EQ(notReadAgain, 3u) << again.output;
    for (const char* file : {"picture.png", "deck.ppt.gz", "blank.html"})
        EXPECT_NE(again.output.find(docs + "/" + file + ": "), std::string::npos) << file << "\n" << again.output;

    // A file whose type changes is looked at anew.
    std::ofstream(Docs() + "/picture.png") << "Now a text\nthe dotterel nests on high ground\n";
    const KieOutcome changed = RunKie("index " + Index() + " " + Quoted(Docs()) + " --max-size 1");
    EXPECT_NE(changed.output.find(": 1 added, 0 updated, 0 deleted, 13 unchanged, 4 skipped (1 of a type no "
                                  "converter reads, 2 empty, 1 over the size limit)"),
              std::string::npos)
        << changed.output;
    EXPECT_NE(RunKie("query " + Index() + " dotterel").output.find("1 document matches"), std::string::npos);
}

// --html and --text narrow a run to their kinds, whatever the files' names
// (a README is text by its content); a file named directly is read by its
// own type, a PDF as a PDF.
TEST_F(KieFormats, KindsNarrowAndAFileNamedDirectlyKeepsItsType)
{
    const KieOutcome pages = RunKie("index " + Index("pages") + " " + Quoted(Docs()) + " --html --max-size 1");
    ASSERT_EQ(pages.status, 0) << pages.output;
    EXPECT_NE(pages.output.find(": 1 added, 0 updated, 0 deleted, 0 unchanged, 1 skipped (1 empty)"), std::string::npos)
        << pages.output;
    const KieOutcome texts = RunKie("index " + Index("texts") + " " + Quoted(Docs()) + " --text --max-size 1");
    ASSERT_EQ(texts.status, 0) << texts.output;
    // notes.txt, guide.md, README, copyright, README.md (and empty.txt,
    // large.txt skipped).
    EXPECT_NE(texts.output.find(": 5 added, 0 updated, 0 deleted, 0 unchanged, 2 skipped (1 empty, 1 over the size "
                                "limit)"),
              std::string::npos)
        << texts.output;
    EXPECT_NE(RunKie("query " + Index("texts") + " ptarmigan").output.find("1 document matches"), std::string::npos);

    const KieOutcome direct = RunKie("index " + Index("direct") + " " + Quoted(Docs() + "/report.pdf"));
    ASSERT_EQ(direct.status, 0) << direct.output;
    const KieOutcome answer = RunKie("query " + Index("direct") + " Jacquard");
    EXPECT_NE(answer.output.find("1 document matches"), std::string::npos) << answer.output;
    // Its text, not its bytes: no PDF syntax among its words.
    EXPECT_NE(RunKie("query " + Index("direct") + " endobj").output.find("0 documents match"), std::string::npos);
}

// The extensions kie binds to converters are the document types of the
// server's default definitions.
TEST(KieFileTypes, TheExtensionsAreThoseOfTheDefaultDefinitions)
{
    std::ifstream file(KYTO_DEFAULT_DEFINITIONS);
    ASSERT_TRUE(file) << KYTO_DEFAULT_DEFINITIONS;
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    // Each default document type: <BindToConverter value="..."/> then its
    // <Extension value="..."/> entries.
    const std::regex type(R"re(<DocumentType Instance="\d+">([\s\S]*?)</DocumentType>)re");
    const std::regex converter(R"re(<BindToConverter value="([a-z]+)"/>)re");
    const std::regex extension(R"re(<Extension value="([a-z0-9]+)"/>)re");
    std::map<std::string, std::string> expected;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), type); found != std::sregex_iterator(); ++found) {
        const std::string body = (*found)[1];
        std::smatch bound;
        if (!std::regex_search(body, bound, converter))
            continue;
        for (auto entry = std::sregex_iterator(body.begin(), body.end(), extension); entry != std::sregex_iterator();
             ++entry)
            expected[(*entry)[1]] = bound[1];
    }
    ASSERT_GE(expected.size(), 10u);
    std::map<std::string, std::string> actual;
    for (const FileDocuments::ExtensionConverter& entry : FileDocuments::DEFAULT_EXTENSIONS)
        actual[entry.Extension] = FileDocuments::ConverterName(entry.Converter);
    EXPECT_EQ(actual, expected);

    struct Case {
        const char* name;
        ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter;
    };
    for (const Case& c : std::initializer_list<Case>{{"a.PDF", ZorvoConvertersNS::CONVERTER_TYPE_PDF},
                                                      {"page.Htm", ZorvoConvertersNS::CONVERTER_TYPE_HTML},
                                                      {"notes.tar.zip", ZorvoConvertersNS::CONVERTER_TYPE_ZIP},
                                                      {"README", ZorvoConvertersNS::CONVERTER_TYPE_NONE},
                                                      {".profile", ZorvoConvertersNS::CONVERTER_TYPE_NONE},
                                                      {"archive.", ZorvoConvertersNS::CONVERTER_TYPE_NONE},
                                                      {"guide.md", ZorvoConvertersNS::CONVERTER_TYPE_NONE}})
        EXPECT_EQ(FileDocuments::ConverterOfExtension(c.name), c.converter) << c.name;
    // The others go by their content.
    EXPECT_EQ(FileDocuments::DetectType("# Title\n\nSome words of a guide.\n").Converter,
              ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_EQ(FileDocuments::DetectType(PNG_BYTES).Converter, ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_EQ(FileDocuments::DetectType("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n").Converter,
              ZorvoConvertersNS::CONVERTER_TYPE_PDF);
}

} // namespace KieFormatsTests
