// The conversion step's stand-in of the tools and benchmarks: which files a
// folder gives and their collections, the words of an HTML page (title,
// character references, no script) and of a text file, in the forms the
// slice gives query words: stop words make no term but keep their place,
// and a stemming slice gets stems; a page's date, the errors of a file that
// cannot be read, and the one address every spelling of a file gets.

#include <KeywordIndexCorpus/FileURI.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace IndexCorpusLoaderTests {

using KeywordIndexCorpus::CorpusDocument;
using KeywordIndexCorpus::CorpusFile;
using KeywordIndexCorpus::CorpusKinds;
using Positions = std::vector<std::uint32_t>;

class IndexCorpusLoader : public testing::Test {
protected:
    IndexCorpusLoader()
    {
        std::filesystem::create_directories(m_Scratch.File("pages/alpha"));
        std::filesystem::create_directories(m_Scratch.File("pages/beta"));
        m_Scratch.Create("pages/alpha/page.html",
                         "<html><head><title>The Kernel &amp; Drivers</title>"
                         "<script>var hidden = 1;</script></head>"
                         "<body><p>The device driver handles the interrupt.</p>"
                         "<p>Caf&eacute; drivers</p></body></html>");
        m_Scratch.Create("pages/beta/notes.txt", "\n  Release notes\nThe drivers were rewritten for the new kernel.\n");
        m_Scratch.Create("pages/top.htm", "<p>top</p>");
        m_Scratch.Create("pages/beta/image.png", "not a page");
    }

    std::string Root() const { return m_Scratch.File("pages"); }

    CorpusDocument Load(const std::string& relative, const KeywordIndexCorpus::WordForms& forms) const
    {
        for (const CorpusFile& file : KeywordIndexCorpus::ListCorpusFiles({Root()}, CorpusKinds{true, true}))
            if (file.Path == std::filesystem::path(Root()) / relative)
                return KeywordIndexCorpus::LoadCorpusDocument(file, forms);
        ADD_FAILURE() << relative << " not listed";
        return {};
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

TEST_F(IndexCorpusLoader, FoldersGiveTheirPagesInPathOrderWithACollectionPerTopFolder)
{
    const std::vector<CorpusFile> all = KeywordIndexCorpus::ListCorpusFiles({Root()}, CorpusKinds{true, true});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Path.filename(), "page.html");
    EXPECT_EQ(all[0].Collection, 1);
    EXPECT_EQ(all[0].Kind, KeywordIndexCorpus::PageKind::HTML);
    EXPECT_EQ(all[1].Path.filename(), "notes.txt");
    EXPECT_EQ(all[1].Collection, 2);
    EXPECT_EQ(all[1].Kind, KeywordIndexCorpus::PageKind::TEXT);
    EXPECT_EQ(all[2].Path.filename(), "top.htm");
    EXPECT_EQ(all[2].Collection, 3);

    EXPECT_EQ(KeywordIndexCorpus::ListCorpusFiles({Root()}).size(), 2u) << "HTML only by default";
    EXPECT_EQ(KeywordIndexCorpus::ListCorpusFiles({Root()}, CorpusKinds{false, true}).size(), 1u);
    // A second root numbers its folders on from the first.
    const std::vector<CorpusFile> two =
        KeywordIndexCorpus::ListCorpusFiles({Root() + "/alpha", Root() + "/beta/notes.txt"}, CorpusKinds{true, true});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].Collection, 1);
    EXPECT_EQ(two[1].Collection, 2);
}

TEST_F(IndexCorpusLoader, HtmlWordsTakeTheSlicesFormsAndStopWordsKeepTheirPlace)
{
    const CorpusDocument page = Load("alpha/page.html", KeywordIndexCorpus::DefaultWordForms());
    EXPECT_EQ(page.Title, u"The Kernel & Drivers");
    EXPECT_EQ(page.Collection, 1);
    // The(0) Kernel(1) Drivers(2) The(3) device(4) driver(5) handles(6)
    // the(7) interrupt(8) Café(9) drivers(10); nothing of the script.
    const std::map<std::string, Positions> expected = {
        {"kernel", {1}}, {"drivers", {2, 10}}, {"device", {4}},    {"driver", {5}},
        {"handles", {6}}, {"interrupt", {8}},   {"cafe", {9}},
    };
    EXPECT_EQ(page.Terms, expected);
    EXPECT_EQ(page.Text, " kernel drivers  device driver handles  interrupt cafe drivers ");

    std::map<std::string, std::uint16_t> weights;
    for (const Tolvan::Testing::ConvertedTerm& term : page.Converted.Terms)
        weights[term.Term] = term.Weight;
    Tolvan::RankingEngineTermDocWeight title;
    title.IsInTitle(true);
    Tolvan::RankingEngineTermDocWeight body;
    EXPECT_EQ(weights.at("kernel"), title.GetBits());
    EXPECT_EQ(weights.at("drivers"), title.GetBits());
    EXPECT_EQ(weights.at("device"), body.GetBits());
    // Spelling words: the lowered non-stop words with their counts.
    const std::vector<std::pair<std::u16string, std::uint32_t>> spelling = {
        {u"cafe", 1}, {u"device", 1}, {u"driver", 1}, {u"drivers", 2}, {u"handles", 1}, {u"interrupt", 1}, {u"kernel", 1}};
    EXPECT_EQ(page.Converted.SpellingWords, spelling);
    // The body's sentences of six words or more.
    ASSERT_EQ(page.Converted.Sentences.size(), 1u);
    EXPECT_EQ(page.Converted.Sentences[0].Sentence(), u"The device driver handles the interrupt.");
    EXPECT_EQ(page.Converted.Sentences[0].WordCount(), 6);
    EXPECT_EQ(page.Converted.ShingleText,
              u"The Kernel Drivers The device driver handles the interrupt Caf\u00e9 drivers");
}

TEST_F(IndexCorpusLoader, ATextFilesFirstLineIsItsTitleAndAStemmingSliceGetsStems)
{
    const VorskLanguage::Language porter(VorskLanguage::Language::PORTER_STEMMING);
    const VorskLanguage::StopWords stopWords;
    const KeywordIndexCorpus::WordForms forms(porter, stopWords);
    const CorpusDocument notes = Load("beta/notes.txt", forms);
    EXPECT_EQ(notes.Title, u"Release notes");
    ASSERT_EQ(notes.Converted.Sentences.size(), 1u);
    EXPECT_EQ(notes.Converted.Sentences[0].Sentence(), u"The drivers were rewritten for the new kernel.");
    EXPECT_EQ(notes.Collection, 2);
    std::u16string lowered;
    std::u16string stem;
    ASSERT_TRUE(forms.Normalize(u"Drivers", lowered, stem));
    EXPECT_EQ(lowered, u"drivers");
    EXPECT_NE(stem, lowered);
    // Release(0) notes(1) The(2) drivers(3) were(4) rewritten(5) ...
    const auto found = notes.Terms.find(Platform::NarrowToUtf8(stem));
    ASSERT_NE(found, notes.Terms.end());
    EXPECT_EQ(found->second, Positions{3});
    EXPECT_FALSE(notes.Terms.contains("the"));
    EXPECT_FALSE(forms.Normalize(u"THE", lowered, stem)) << "a stop word";
}

TEST_F(IndexCorpusLoader, APageCarriesItsFilesDateAndAnUnreadableFileIsAnErrorNamingIt)
{
    const timespec times[2] = {{1262304000, 0}, {1262304000, 0}}; // 2010-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, (Root() + "/beta/notes.txt").c_str(), times, 0), 0);
    const CorpusDocument notes = Load("beta/notes.txt", KeywordIndexCorpus::DefaultWordForms());
    EXPECT_EQ(notes.Modified, 1262304000);
    EXPECT_EQ(notes.Converted.Weight.GetDocumentDate(), 1262304000u);
    EXPECT_EQ(KeywordIndexCorpus::MakeIndexDocument(notes)->ModifiedDate().UTCTime(), 1262304000);

    const CorpusFile gone{Root() + "/beta/gone.txt", KeywordIndexCorpus::PageKind::TEXT, 1};
    try {
        KeywordIndexCorpus::LoadCorpusDocument(gone, KeywordIndexCorpus::DefaultWordForms());
        ADD_FAILURE() << "a missing file loaded";
    } catch (const std::system_error& error) {
        EXPECT_NE(std::string(error.what()).find(Root() + "/beta/gone.txt"), std::string::npos) << error.what();
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// The address of a file: one per file however it is spelled, the bytes of
// its name given back exactly.
TEST_F(IndexCorpusLoader, EverySpellingOfAFileGivesItsOneCanonicalAddress)
{
    using KeywordIndexCorpus::FileURI;
    const std::string page = FileURI(Root() + "/alpha/page.html");
    EXPECT_EQ(page, "file://" + std::filesystem::canonical(Root() + "/alpha/page.html").string());
    std::filesystem::create_directory_symlink(Root() + "/alpha", Root() + "/link");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(Root());
    for (const std::string spelling : {"alpha/page.html", "./alpha/page.html", "alpha//page.html",
                                       "beta/../alpha/page.html", "link/page.html", "link/./page.html"})
        EXPECT_EQ(FileURI(spelling), page) << spelling;
    // A file that is gone keeps the address it had.
    EXPECT_EQ(FileURI("link/gone.html"), FileURI(Root() + "/alpha/gone.html"));
    std::filesystem::current_path(here);

    const struct {
        const char* name;
        const char* address;
    } names[] = {
        {"plain-name_1.~.html", "plain-name_1.~.html"},
        {"caf\xc3\xa9 \xe2\x82\xac.txt", "caf\xc3\xa9%20\xe2\x82\xac.txt"}, // UTF-8 stays readable
        {"caf\xe9.txt", "caf%E9.txt"},                                      // Latin-1 is escaped
        {"100%.txt", "100%25.txt"},
        {"100%25.txt", "100%2525.txt"},
        {"a#b?c[d]\\e\"f.txt", "a%23b%3Fc%5Bd%5D%5Ce%22f.txt"},
        {"tab\tnew\nline", "tab%09new%0Aline"},
        {"\xed\xa0\x80surrogate", "%ED%A0%80surrogate"},   // UTF-8 of a surrogate is not UTF-8
        {"\xc0\xafoverlong", "%C0%AFoverlong"},            // nor a longer form of "/"
        {"\xf0\x9f\x98\x80smile", "\xf0\x9f\x98\x80smile"}, // four bytes, well formed
        {"cut\xe2\x82", "cut%E2%82"},                       // a sequence cut short
        {"!$&'()*+,;=:@", "!$&'()*+,;=:@"},
    };
    for (const auto& [name, address] : names)
        EXPECT_EQ(KeywordIndexCorpus::FileURIOfCanonicalPath(std::filesystem::path("/d") / name),
                  std::string("file:///d/") + address)
            << name;
}

} // namespace IndexCorpusLoaderTests
