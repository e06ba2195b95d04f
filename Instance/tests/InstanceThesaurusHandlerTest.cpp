// The thesaurus requests through the pipe of a started instance over pages
// of the Python documentation: reading a physical index's thesaurus file
// (code 33), which a missing file makes empty, and replacing it (code 34),
// which queries then expand with (code 1007); a text that is no thesaurus
// changes nothing, and saves from several connections at once all finish.

#include "InstanceSearchTestSupport.h"

#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskLanguage/VorskThesaurus.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace InstanceThesaurusHandlerTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::RequestLoadThesaurus;
using Tolvan::RequestSaveThesaurus;
using Tolvan::ResultDefaultCommand;
using Tolvan::ResultLoadThesaurus;
using Tolvan::Testing::ADMIN;
using Tolvan::Testing::JDOE;
using Tolvan::Testing::RawInstanceClient;

const std::u16string EMPTY_OR_INVALID_PATH = u"The thesaurus path is either empty or invalid.";

// A thesaurus file's text mapping `keyword` to `synonym`.
std::string Mapping(const std::string& keyword, const std::string& synonym)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings><mapping keyword=\"" + keyword +
           "\" type=\"or\"><synonyms><synonym value=\"" + synonym + "\"/></synonyms></mapping></mappings>\r\n";
}

// What the thesaurus library writes for the thesaurus of `text`.
std::string Saved(const std::string& text)
{
    VorskLanguage::Thesaurus thesaurus(VorskLanguage::Language::NO_STEMMING);
    thesaurus.LoadFromXMLString(text);
    std::string xml;
    thesaurus.SaveToXML(xml);
    return xml;
}

class ThesaurusHandlerTest : public Tolvan::Testing::SearchInstanceTest {
protected:
    static constexpr std::uint16_t MAIN = 3;
    static constexpr std::uint16_t SPARE = 2;

    ResultLoadThesaurus Load(RawInstanceClient& client, std::uint16_t index)
    {
        RequestLoadThesaurus request;
        request.PhysicalIndexID(index);
        return Exchange<ResultLoadThesaurus>(client, InstanceMessages::LoadThesaurus, request);
    }
    ResultDefaultCommand Save(RawInstanceClient& client, std::uint16_t index, const std::string& text)
    {
        RequestSaveThesaurus request;
        request.PhysicalIndexID(index);
        request.ThesaurusAsXML(text);
        return Exchange<ResultDefaultCommand>(client, InstanceMessages::SaveThesaurus, request);
    }
    // The expansion of `expression` with the index's thesaurus (code 1007).
    std::u16string Expand(RawInstanceClient& client, const std::u16string& expression)
    {
        Tolvan::RequestExpandedQuery request;
        request.Expression(expression);
        request.PhysicalIndexID(MAIN);
        return Exchange<Tolvan::ResultExpandedQuery>(client, InstanceMessages::ExpandedQuery, request)
            .ExpandedQuery();
    }
    static void ExpectFailure(const ResultDefaultCommand& result, const std::u16string& text)
    {
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetResultError().ErrorMessage(), text);
        EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    }
    static void ExpectSuccess(const ResultDefaultCommand& result)
    {
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    }
    std::u16string InvalidThesaurus() const { return u"The thesaurus is invalid:  " + Platform::WidenUtf8(m_Thesaurus); }
};

TEST_F(ThesaurusHandlerTest, AThesaurusIsReadFromItsFileWithTheIndexsStemming)
{
    StartSearch();
    auto client = As(ADMIN);
    const ResultLoadThesaurus loaded = Load(*client, MAIN);
    ExpectSuccess(loaded);
    EXPECT_EQ(loaded.ThesaurusAsXML(), Saved(Vorsk::Testing::ReadFile(m_Thesaurus)));
    EXPECT_NE(loaded.ThesaurusAsXML().find("automobile"), std::string::npos);
    EXPECT_EQ(loaded.StemmingType(), VorskLanguage::Language::NO_STEMMING);

    // The file, not the table the queries use: a file changed behind the
    // instance's back is read as it now is.
    Vorsk::Testing::WriteFile(m_Thesaurus, Mapping("bike", "bicycle"));
    EXPECT_NE(Load(*client, MAIN).ThesaurusAsXML().find("bicycle"), std::string::npos);
    EXPECT_NE(Expand(*client, u"car").find(u"automobile"), std::u16string::npos);
}

TEST_F(ThesaurusHandlerTest, AMissingFileIsMadeEmptyAndAnsweredEmpty)
{
    StartSearch();
    ASSERT_EQ(std::remove(m_Thesaurus.c_str()), 0);
    auto client = As(ADMIN);
    const ResultLoadThesaurus loaded = Load(*client, MAIN);
    ExpectSuccess(loaded);
    EXPECT_EQ(loaded.ThesaurusAsXML(), "");
    EXPECT_EQ(loaded.StemmingType(), VorskLanguage::Language::NO_STEMMING);
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Thesaurus), ConfigHelpers::EMPTY_THESAURUS_CONTENT);
    EXPECT_EQ(ConfigHelpers::EMPTY_THESAURUS_CONTENT.size(), 70u);
    // Now it is there, and empty.
    const ResultLoadThesaurus again = Load(*client, MAIN);
    ExpectSuccess(again);
    EXPECT_EQ(again.ThesaurusAsXML(), Saved(ConfigHelpers::EMPTY_THESAURUS_CONTENT));
}

// What cannot be read is answered, and no file is written over.
TEST_F(ThesaurusHandlerTest, ReadingFailuresAreAnsweredAndTheFileIsLeftAlone)
{
    StartSearch();
    auto client = As(ADMIN);
    // No path.
    ExpectFailure(Load(*client, SPARE), EMPTY_OR_INVALID_PATH);
    // Content that is no thesaurus.
    Vorsk::Testing::WriteFile(m_Thesaurus, "<mappings><mapping");
    ExpectFailure(Load(*client, MAIN), InvalidThesaurus());
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Thesaurus), "<mappings><mapping");
    // There, but not a file that can be read (this test may run as root,
    // whom no mode stops).
    ASSERT_EQ(std::remove(m_Thesaurus.c_str()), 0);
    ASSERT_EQ(::mkdir(m_Thesaurus.c_str(), 0700), 0);
    ExpectFailure(Load(*client, MAIN), EMPTY_OR_INVALID_PATH);
    EXPECT_TRUE(std::filesystem::is_directory(m_Thesaurus));
    EXPECT_TRUE(std::filesystem::is_empty(m_Thesaurus));
}

// A physical index the configuration does not hold is the configuration's
// error, answered; the connection goes on.
TEST_F(ThesaurusHandlerTest, AnUnknownIndexIsAnsweredAndTheConnectionGoesOn)
{
    StartSearch();
    auto client = As(ADMIN);
    for (int round = 0; round < 2; ++round) {
        const ResultLoadThesaurus loaded = Load(*client, 0xFFFF);
        EXPECT_TRUE(loaded.GetResultError().Error());
        EXPECT_EQ(loaded.GetCode(), Instance::RESULT_FAILED);
        EXPECT_NE(loaded.GetResultError().ErrorMessage().find(u"65535"), std::u16string::npos)
            << Vorsk::Testing::Utf8(loaded.GetResultError().ErrorMessage());
        const ResultDefaultCommand saved = Save(*client, 0xFFFF, Mapping("a", "b"));
        EXPECT_TRUE(saved.GetResultError().Error());
        EXPECT_EQ(saved.GetCode(), Instance::RESULT_FAILED);
    }
    ExpectSuccess(Load(*client, MAIN));
}

TEST_F(ThesaurusHandlerTest, ASavedThesaurusIsTheFileAndExpandsQueriesAtOnce)
{
    StartSearch();
    auto administrator = As(ADMIN);
    auto searcher = As(JDOE);
    ASSERT_EQ(Expand(*searcher, u"bus").find(u"coach"), std::u16string::npos);
    const std::string text = Mapping("bus", "coach");
    ExpectSuccess(Save(*administrator, MAIN, text));
    EXPECT_EQ(Vorsk::Testing::ReadFile(m_Thesaurus), text);
    EXPECT_NE(Expand(*searcher, u"bus").find(u"coach"), std::u16string::npos);
    EXPECT_EQ(Expand(*searcher, u"car").find(u"automobile"), std::u16string::npos);
    EXPECT_EQ(Load(*administrator, MAIN).ThesaurusAsXML(), Saved(text));
    // The entry keeps its stemming and the index's other settings.
    const auto& entry = InstanceTesting::Thesauri(*m_Instance).at(MAIN);
    EXPECT_EQ(entry.Thesaurus->GetStemmingType(), VorskLanguage::Language::NO_STEMMING);
    EXPECT_FALSE(entry.ExpandFields);
    // No temporary file is left beside it.
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(m_Thesaurus).parent_path()))
        files += file.path().filename().string().starts_with("main-thesaurus") ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// A text that does not load changes neither the file nor the thesaurus the
// queries expand with; a missing path is refused before anything.
TEST_F(ThesaurusHandlerTest, ATextThatIsNoThesaurusChangesNothing)
{
    StartSearch();
    auto client = As(ADMIN);
    const std::string before = Vorsk::Testing::ReadFile(m_Thesaurus);
    for (const std::string& text : {std::string("<mappings><mapping keyword=\"x\""), std::string("not xml at all"),
                                    std::string("<mappings><mapping keyword=\"\"><synonyms><synonym value=\"y\"/>"
                                                "</synonyms></mapping></mappings>")}) {
        SCOPED_TRACE(text);
        ExpectFailure(Save(*client, MAIN, text), InvalidThesaurus());
        EXPECT_EQ(Vorsk::Testing::ReadFile(m_Thesaurus), before);
        EXPECT_NE(Expand(*client, u"car").find(u"automobile"), std::u16string::npos);
    }
    ExpectFailure(Save(*client, SPARE, Mapping("a", "b")), EMPTY_OR_INVALID_PATH);
}

// Saves from several connections at once all finish, one after the other:
// the file and the table end with the same one of the texts.
TEST_F(ThesaurusHandlerTest, SavesFromSeveralConnectionsAtOnceAllFinish)
{
    StartSearch();
    constexpr int CLIENTS = 3;
    constexpr int SAVES = 15;
    std::vector<std::unique_ptr<RawInstanceClient>> clients;
    for (int i = 0; i < CLIENTS; ++i)
        clients.push_back(As(ADMIN));
    auto searcher = As(JDOE);
    std::atomic<int> failures{0};
    std::atomic<bool> saving{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < CLIENTS; ++i)
        threads.emplace_back([&, i] {
            for (int save = 0; save < SAVES; ++save) {
                RequestSaveThesaurus request;
                request.PhysicalIndexID(MAIN);
                request.ThesaurusAsXML(Mapping("word" + std::to_string(i), "synonym" + std::to_string(save)));
                ResultDefaultCommand result;
                if (!clients[i]->SendRequest(InstanceMessages::SaveThesaurus, Tolvan::Testing::Encode(request)) ||
                    !Tolvan::Testing::ReadRecord(*clients[i], result) || result.GetResultError().Error())
                    ++failures;
            }
        });
    // Queries read the table all the while.
    int expansions = 0;
    std::thread reader([&] {
        while (saving) {
            Expand(*searcher, u"word0 word1 word2");
            ++expansions;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    saving = false;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(expansions, 0);

    const std::string last = Vorsk::Testing::ReadFile(m_Thesaurus);
    int which = -1;
    for (int i = 0; i < CLIENTS; ++i)
        if (last == Mapping("word" + std::to_string(i), "synonym" + std::to_string(SAVES - 1)))
            which = i;
    ASSERT_GE(which, 0) << last;
    const std::u16string expanded = Expand(*searcher, u"word" + Platform::WidenUtf8(std::to_string(which)));
    EXPECT_NE(expanded.find(Platform::WidenUtf8("synonym" + std::to_string(SAVES - 1))), std::u16string::npos)
        << Vorsk::Testing::Utf8(expanded);
}

} // namespace InstanceThesaurusHandlerTests
