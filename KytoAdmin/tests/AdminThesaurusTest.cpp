// The thesaurus of a physical index against the fake instance, which keeps
// the text of the last save (code 34) and answers loads (code 33) with it:
// lookups, additions and their refusals, removals, saves and their
// failures, round trips (a real word list's included) and the index ID
// the requests carry.

#include "AdminObjectModelTestSupport.h"

#include "COMThesaurus.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskCharset/VorskConvert.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

namespace KytoAdmin::Testing::ThesaurusObjects {

using namespace Platform;
using Tolvan::InstanceMessages;
using Tolvan::Testing::FakeInstance;

// What the fake instance keeps of the thesaurus.
struct StoredThesaurus {
    // Guards xml, which the load and save answers set up in SetUp and the test bodies all reach
    // through the two Text overloads. Going to the field directly would bypass the lock.
    std::mutex lock;
    std::string xml;
    // Sent back with each answered load. It is read without the lock, and the save answer leaves
    // it as it is, so only the XML makes the round trip.
    VorskLanguage::Language::StemmingType stemming = Tolvan::ResultLoadThesaurus::DEFAULT_STEMMING_TYPE;

    std::string Text()
    {
        // The return value is copied while the lock is held, so a later save cannot change the
        // string a test is looking at.
        std::lock_guard<std::mutex> hold(lock);
        return xml;
    }
    void Text(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock);
        xml = text;
    }
};

// The texts of an array of VT_BSTR VARIANTs, with its lower bound checked.
std::vector<std::u16string> Texts(SAFEARRAY* array)
{
    // The function returns a value, and GoogleTest's ASSERT macros need a void function, so the
    // null case is reported here and then left by hand before the array is dereferenced.
    EXPECT_NE(array, nullptr);
    if (array == nullptr)
        return {};
    EXPECT_EQ(array->cDims, 1u);
    EXPECT_EQ(array->rgsabound[0].lLbound, 0);
    return TakeTexts(array);
}

// A VARIANT holding an array of VARIANTs of these texts (owned by `array`).
VARIANT ArrayOf(const VariantArray& array)
{
    return array.AsVariant();
}

// Connects a root object to the fake instance and keeps physical index 12 at hand. Load asks for a
// fresh thesaurus object each time, and the other helpers wrap one call each, check its HRESULT
// and turn the result into plain C++ values. Their checks are mostly non-fatal, so a test goes on
// after a failed helper.
class ThesaurusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Error information belongs to the thread, so what an earlier test left would otherwise be
        // taken for this test's.
        ClearErrorInfo();
        // The two IDs are chosen to collide in 16 bits: 65548 is 65536 + 12, so its low 16 bits
        // are 12 as well.
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            const SectionPtr indexes = config.GetSection(u"/Kyto/PhysicalIndexes");
            for (const char16_t* id : {u"12", u"65548"})
                SetValues(Ensure(indexes, id, u"PhysicalIndex"), {{u"Name", std::u16string(u"Index ") + id}});
            config.CommitModifications();
        });
        // Loads are answered from m_Stored at the time of the request, so a test can replace the
        // text between two loads. Until something is stored the text is empty, which loads as a
        // thesaurus without keywords.
        m_Fake.Answer(InstanceMessages::LoadThesaurus, [this](Tolvan::Testing::FakeReply& reply) {
            Tolvan::ResultLoadThesaurus result;
            result.ThesaurusAsXML(m_Stored.Text());
            result.StemmingType(m_Stored.stemming);
            reply.Send(result);
        });
        // A save replaces the stored text as a whole, which makes the next load return exactly
        // what was sent. Tests that need a failure put AnswerOnce or BreakOn over this answer.
        m_Fake.Answer(InstanceMessages::SaveThesaurus, [this](Tolvan::Testing::FakeReply& reply) {
            m_Stored.Text(reply.Request().Record<Tolvan::RequestSaveThesaurus>().ThesaurusAsXML());
            reply.Send(Tolvan::ResultDefaultCommand());
        });
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        IDispatch* indexes = nullptr;
        ASSERT_EQ(m_Admin->get_PhysicalIndexes(&indexes), S_OK);
        // A COM getter hands its caller a reference to release. The smart pointer holds it from
        // here on, so the assertion on QueryInterface below may leave SetUp early without losing
        // it.
        const Vorsk::SmartPtr<IDispatch> held(indexes, false);
        IPhysicalIndexes* all = nullptr;
        ASSERT_EQ(indexes->QueryInterface(IPhysicalIndexes::uuid, reinterpret_cast<void**>(&all)), S_OK);
        m_Indexes = Vorsk::SmartPtr<IPhysicalIndexes>(all, false);
        m_Index = Index(12);
        // Connecting and fetching the index may have sent requests of their own. Dropping them
        // lets a test read the request list as the result of its own calls.
        m_Fake.ClearRequests();
    }
    // Looks the index up by its ID, not by a position: 65548 is a valid argument although the
    // configuration holds two indexes.
    Vorsk::SmartPtr<IPhysicalIndex> Index(std::int32_t id) const
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Indexes->get_Item(id, &item), S_OK);
        return Held<IPhysicalIndex>(item);
    }
    // Returns a null pointer when the getter or QueryInterface gives nothing, as the check on the
    // HRESULT does not stop the test. The streamed TakeErrorInfo runs only if that check fails, so
    // a successful load does not consume error information.
    static Vorsk::SmartPtr<IThesaurus> Load(IPhysicalIndex& index)
    {
        IDispatch* thesaurus = nullptr;
        EXPECT_EQ(index.get_Thesaurus(&thesaurus), S_OK) << Utf8(TakeErrorInfo().description);
        const Vorsk::SmartPtr<IDispatch> held(thesaurus, false);
        IThesaurus* face = nullptr;
        // Without an object face stays null, and the smart pointer returned is null too.
        if (thesaurus != nullptr)
            thesaurus->QueryInterface(IThesaurus::uuid, reinterpret_cast<void**>(&face));
        return Vorsk::SmartPtr<IThesaurus>(face, false);
    }
    Vorsk::SmartPtr<IThesaurus> Load() const { return Load(*m_Index); }
    static std::vector<std::u16string> Keywords(IThesaurus& thesaurus)
    {
        SAFEARRAY* keywords = nullptr;
        EXPECT_EQ(thesaurus.get_Keywords(&keywords), S_OK);
        return Texts(keywords);
    }
    static std::vector<std::u16string> SynonymsOf(IThesaurus& thesaurus, const std::u16string& keyword)
    {
        SAFEARRAY* synonyms = nullptr;
        EXPECT_EQ(thesaurus.Synonyms(Text(keyword), &synonyms), S_OK) << Utf8(keyword);
        return Texts(synonyms);
    }
    using Flag = HRESULT (IThesaurus::*)(BSTR, VARIANT_BOOL*);
    // Reads one of the three flags through a pointer to member, so that loops can run over
    // Replace, Bidirectional and Generated.
    static VARIANT_BOOL FlagOf(IThesaurus& thesaurus, Flag flag, const std::u16string& keyword)
    {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returns S_OK
        // without writing its result fails the comparison in the test.
        VARIANT_BOOL value = 7;
        EXPECT_EQ((thesaurus.*flag)(Text(keyword), &value), S_OK) << Utf8(keyword);
        return value;
    }
    // Passes both flags on unconverted, which lets a test hand in values such as 1 that are not
    // proper VARIANT_BOOLs.
    static HRESULT Add(IThesaurus& thesaurus, const std::u16string& keyword, const std::vector<std::u16string>& synonyms,
                       VARIANT_BOOL replace, VARIANT_BOOL bidirectional)
    {
        // Owns the elements the VARIANT refers to, so it has to be a named local that lives until
        // AddKeyword has returned.
        const VariantArray array(synonyms);
        return thesaurus.AddKeyword(Text(keyword), ArrayOf(array), replace, bidirectional);
    }

    // Members are destroyed in reverse order: the index pointers and the root go first, while the
    // fake instance they talk to still exists. Keep it declared first.
    FakeInstance m_Fake;
    StoredThesaurus m_Stored;
    Vorsk::SmartPtr<IAdmin> m_Admin = MakeRoot();
    Vorsk::SmartPtr<IPhysicalIndexes> m_Indexes;
    Vorsk::SmartPtr<IPhysicalIndex> m_Index;
};

// Two loads through one index must give two objects, and requests for index 65548 must carry 12,
// the part of its ID that fits the 16-bit field of the records.
TEST_F(ThesaurusFixture, EveryCallLoadsANewObjectForTheIndexsLow16Bits)
{
    const auto first = Load();
    const auto second = Load();
    ASSERT_FALSE(first.IsNull());
    // Both objects are still held, so different addresses do mean different objects and not memory
    // used again.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_TRUE(Keywords(*first).empty());
    const auto other = Index(65548);
    ASSERT_FALSE(other.IsNull());
    const auto third = Load(*other);
    ASSERT_EQ(third->Save(), S_OK);
    std::vector<std::uint16_t> sent;
    // Collects loads and saves in the order they arrived and passes over other requests. Expected
    // are the loads of first, second and third and then the save, each with ID 12.
    for (const auto& request : m_Fake.Requests()) {
        if (request.code == InstanceMessages::LoadThesaurus)
            sent.push_back(request.Record<Tolvan::RequestLoadThesaurus>().PhysicalIndexID());
        else if (request.code == InstanceMessages::SaveThesaurus)
            sent.push_back(request.Record<Tolvan::RequestSaveThesaurus>().PhysicalIndexID());
    }
    EXPECT_EQ(sent, (std::vector<std::uint16_t>{12, 12, 12, 12}));
    EXPECT_EQ(m_Index->get_Thesaurus(nullptr), E_POINTER);
    // Nothing of it goes through the pending changes.
    EXPECT_TRUE(RootOf(m_Admin).PendingChanges()->GetChanges().empty());
}

// Goes through the forms AddKeyword takes its synonyms in, how it reads its two flags, and its
// refusals. Both kinds of refusal return E_INVALIDARG, so the error information has to tell them
// apart: some leave a message, others leave none.
TEST_F(ThesaurusFixture, AdditionsAndTheirRefusals)
{
    const auto thesaurus = Load();
    // One text, no array: no synonym.
    VARIANT single;
    VariantInit(&single);
    single.vt = VT_BSTR;
    single.bstrVal = SysAllocString(u"automobile");
    ClearErrorInfo();
    EXPECT_EQ(thesaurus->AddKeyword(Text(u"car"), single, VARIANT_FALSE, VARIANT_FALSE), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().description, u"The car keyword has no synonym in the thesaurus.");
    VariantClear(&single);
    EXPECT_EQ(Add(*thesaurus, u"car", {u"auto"}, VARIANT_TRUE, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().description,
              u"The car keyword has the \"replace\" type and thus cannot be bidirectional.");
    // Neither refusal above may leave a half-made entry for car, which would also make the next
    // addition fail as a duplicate.
    EXPECT_TRUE(Keywords(*thesaurus).empty());
    // Replace only for exactly VARIANT_TRUE.
    ASSERT_EQ(Add(*thesaurus, u"car", {u"auto"}, 1, VARIANT_FALSE), S_OK);
    // VARIANT_TRUE is -1, so the 1 passed above does not count as a replace request and the entry
    // is an ordinary one.
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Replace, u"car"), VARIANT_FALSE);
    ASSERT_EQ(Add(*thesaurus, u"colour", {u"color"}, VARIANT_TRUE, VARIANT_FALSE), S_OK);
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Replace, u"colour"), VARIANT_TRUE);
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Bidirectional, u"colour"), VARIANT_FALSE);
    // Any nonzero flag is bidirectional.
    ASSERT_EQ(Add(*thesaurus, u"big", {u"large"}, VARIANT_FALSE, 1), S_OK);
    // The flag went in as 1 and comes back as VARIANT_TRUE, so it is stored as a yes or no and not
    // as the number given.
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Bidirectional, u"big"), VARIANT_TRUE);

    // Arrays of BSTR, and through a VARIANT by reference.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    // The elements are written straight into the array's data. From then on the array owns the two
    // BSTRs, and they are freed with it.
    BSTR* elements = static_cast<BSTR*>(texts->pvData);
    elements[0] = SysAllocString(u"quick");
    elements[1] = SysAllocString(u"rapid");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_ARRAY | VT_BSTR;
    inner.parray = texts;
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BYREF | VT_VARIANT;
    // Only a pointer to inner, which keeps owning the array. Clearing inner after the call
    // therefore releases everything, and byReference needs no clearing.
    byReference.pvarVal = &inner;
    ASSERT_EQ(thesaurus->AddKeyword(Text(u"fast"), byReference, VARIANT_FALSE, VARIANT_FALSE), S_OK);
    EXPECT_EQ(SynonymsOf(*thesaurus, u"fast"), (std::vector<std::u16string>{u"quick", u"rapid"}));
    VariantClear(&inner);

    // Unreadable or missing arrays change nothing and say nothing.
    const std::vector<std::u16string> before = Keywords(*thesaurus);
    SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 1);
    VARIANT numeric;
    VariantInit(&numeric);
    numeric.vt = VT_ARRAY | VT_I4;
    numeric.parray = numbers;
    VARIANT nothing;
    VariantInit(&nothing);
    // Only the type is set here and in dangling below: one announces an array and the other a
    // VARIANT by reference, and neither is supplied.
    nothing.vt = VT_ARRAY | VT_VARIANT;
    VARIANT dangling;
    VariantInit(&dangling);
    dangling.vt = VT_BYREF | VT_VARIANT;
    for (const VARIANT* refused : {&numeric, &nothing, &dangling}) {
        // Cleared in each round, so that the check for absent error information speaks about this
        // call alone.
        ClearErrorInfo();
        EXPECT_EQ(thesaurus->AddKeyword(Text(u"slow"), *refused, VARIANT_FALSE, VARIANT_FALSE), E_INVALIDARG);
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    VariantClear(&numeric);
    // VariantClear has left single as VT_EMPTY, and the keyword is null as well.
    EXPECT_EQ(thesaurus->AddKeyword(nullptr, single, VARIANT_FALSE, VARIANT_FALSE), E_INVALIDARG);
    // A keyword there already: the thesaurus's message.
    EXPECT_EQ(Add(*thesaurus, u"CAR", {u"motorcar"}, VARIANT_FALSE, VARIANT_FALSE), E_INVALIDARG);
    // CAR collides with car because keywords are compared without regard to letter case. The
    // message quotes the keyword as the caller wrote it.
    EXPECT_EQ(TakeErrorInfo().description,
              u"The CAR keyword already exists. It could be due to bidirectional mapping.");
    EXPECT_EQ(Keywords(*thesaurus), before);
}

// With a bidirectional mapping car -> automobile, auto the thesaurus also answers for automobile
// and auto, each leading back to car. These generated entries are listed as keywords but belong to
// the mapping: they are not saved on their own and disappear with it.
TEST_F(ThesaurusFixture, ABidirectionalMappingGeneratesItsSynonymsEntries)
{
    const auto thesaurus = Load();
    ASSERT_EQ(Add(*thesaurus, u"car", {u"automobile", u"auto"}, VARIANT_FALSE, VARIANT_TRUE), S_OK);
    // The keywords are expected in alphabetical order, while the synonyms of car further down keep
    // the order in which they were added.
    EXPECT_EQ(Keywords(*thesaurus), (std::vector<std::u16string>{u"auto", u"automobile", u"car"}));
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Bidirectional, u"car"), VARIANT_TRUE);
    EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Generated, u"car"), VARIANT_FALSE);
    for (const char16_t* synonym : {u"automobile", u"auto"}) {
        EXPECT_EQ(FlagOf(*thesaurus, &IThesaurus::Generated, synonym), VARIANT_TRUE) << Utf8(synonym);
        // A generated entry names only the keyword it came from, not the other synonyms:
        // automobile leads to car but not to auto.
        EXPECT_EQ(SynonymsOf(*thesaurus, synonym), std::vector<std::u16string>{u"car"});
    }
    // Lookups ignore letter case.
    EXPECT_EQ(SynonymsOf(*thesaurus, u"CaR"), (std::vector<std::u16string>{u"automobile", u"auto"}));
    ASSERT_EQ(thesaurus->Save(), S_OK);
    const std::string saved = m_Stored.Text();
    std::size_t mappings = 0;
    // The blank at the end of the search text keeps the enclosing <mappings> element out of the
    // count. Starting at + 1 moves past the match just found.
    for (std::size_t at = saved.find("<mapping "); at != std::string::npos; at = saved.find("<mapping ", at + 1))
        ++mappings;
    // Three keywords but one mapping: the generated entries are left out of the XML.
    EXPECT_EQ(mappings, 1u) << saved;
    EXPECT_NE(saved.find("keyword=\"car\""), std::string::npos) << saved;
    // Removal ignores letter case too, and taking away car must take auto and automobile with it.
    ASSERT_EQ(thesaurus->RemoveKeyword(Text(u"Car")), S_OK);
    EXPECT_TRUE(Keywords(*thesaurus).empty());
}

// Lookups of an unknown or empty keyword fail without a message and leave their out parameters
// alone, whereas RemoveKeyword explains an unknown keyword in the error information.
TEST_F(ThesaurusFixture, AKeywordWithoutEntry)
{
    const auto thesaurus = Load();
    ASSERT_EQ(Add(*thesaurus, u"car", {u"auto"}, VARIANT_FALSE, VARIANT_FALSE), S_OK);
    VARIANT_BOOL flag = 7;
    SAFEARRAY* synonyms = nullptr;
    for (const char16_t* keyword : {u"boat", u""}) {
        ClearErrorInfo();
        EXPECT_EQ(thesaurus->Synonyms(Text(keyword), &synonyms), E_INVALIDARG);
        for (const Flag lookup : {&IThesaurus::Replace, &IThesaurus::Bidirectional, &IThesaurus::Generated})
            EXPECT_EQ((thesaurus.Get()->*lookup)(Text(keyword), &flag), E_INVALIDARG);
        EXPECT_FALSE(TakeErrorInfo().present);
    }
    // Still the starting values after all the failed lookups, so a caller's variable is written on
    // success only.
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(synonyms, nullptr);
    EXPECT_EQ(thesaurus->Synonyms(nullptr, &synonyms), E_INVALIDARG);
    // The keyword exists in this and the next call, so the null result pointer alone is what gets
    // refused.
    EXPECT_EQ(thesaurus->Synonyms(Text(u"car"), nullptr), E_INVALIDARG);
    EXPECT_EQ(thesaurus->Replace(Text(u"car"), nullptr), E_INVALIDARG);
    EXPECT_EQ(thesaurus->get_Keywords(nullptr), E_INVALIDARG);
    EXPECT_EQ(thesaurus->RemoveKeyword(Text(u"boat")), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().description, u"Error removing boat because this keyword cannot be found in the thesaurus.");
    EXPECT_EQ(thesaurus->RemoveKeyword(Text(u"")), E_INVALIDARG);
    EXPECT_EQ(thesaurus->RemoveKeyword(nullptr), E_INVALIDARG);
    EXPECT_EQ(Keywords(*thesaurus), std::vector<std::u16string>{u"car"});
}

// Takes a save and a load through an error answered by the instance, a load through XML that
// cannot be read, and a save through a broken pipe. A failure must reach the caller as E_FAIL with
// a text, without an object and without a lock left behind.
TEST_F(ThesaurusFixture, FailedLoadsAndSaves)
{
    // The instance's error.
    m_Fake.AnswerOnce(InstanceMessages::SaveThesaurus,
                      FakeInstance::Error(u"The thesaurus path is either empty or invalid."));
    // The error above waits for a save, so this load is still answered normally.
    const auto thesaurus = Load();
    ASSERT_EQ(Add(*thesaurus, u"car", {u"auto"}, VARIANT_FALSE, VARIANT_FALSE), S_OK);
    ClearErrorInfo();
    EXPECT_EQ(thesaurus->Save(), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"The thesaurus path is either empty or invalid.");
    // A refused save does not touch the object: the edit is still there and could be saved again.
    EXPECT_EQ(Keywords(*thesaurus), std::vector<std::u16string>{u"car"});
    m_Fake.AnswerOnce(InstanceMessages::LoadThesaurus, FakeInstance::Error(u"No such index."));
    IDispatch* refused = nullptr;
    EXPECT_EQ(m_Index->get_Thesaurus(&refused), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"No such index.");
    EXPECT_EQ(refused, nullptr);

    // A text the reader refuses: its message, and no object.
    m_Stored.Text("<mappings><mapping><synonyms><synonym value=\"x\"/></synonyms></mapping></mappings>");
    // The instance answers this load successfully. The failure comes afterwards, when the mapping
    // without a keyword attribute is read.
    EXPECT_EQ(m_Index->get_Thesaurus(&refused), E_FAIL);
    EXPECT_EQ(TakeErrorInfo().description, u"Thesaurus mappings must have a keyword.");
    EXPECT_EQ(refused, nullptr);

    // A pipe cut during the save: the pipe's text, the connection's lock free.
    m_Fake.BreakOn(InstanceMessages::SaveThesaurus);
    ClearErrorInfo();
    EXPECT_EQ(thesaurus->Save(), E_FAIL);
    const ErrorRecord broken = TakeErrorInfo();
    EXPECT_TRUE(broken.present);
    // The wording for a broken pipe is not fixed here, only that there is some.
    EXPECT_FALSE(broken.description.empty());
    const InstanceConnectionPtr connection = RootOf(m_Admin).Connection();
    ASSERT_FALSE(connection.IsNull());
    bool free = false;
    // The thread that left a lock held may be able to take it again if the lock is re-entrant, so
    // only an attempt from a second thread shows that it is free. The result is read after join,
    // which also orders the access to free.
    std::thread other([&] {
        free = connection->TryLock();
        if (free)
            connection->Unlock();
    });
    other.join();
    EXPECT_TRUE(free);
    // Later exchanges on the dead pipe fail so too.
    EXPECT_EQ(thesaurus->Save(), E_FAIL);
    EXPECT_EQ(m_Index->get_Thesaurus(&refused), E_FAIL);
}

// Starts from a stored replace mapping, adds a bidirectional and a plain one, and compares a
// reload with the edited object. Generated entries are compared too, although the XML does not
// contain them, so loading has to build them again.
TEST_F(ThesaurusFixture, LoadEditSaveLoadGivesTheSameThesaurus)
{
    m_Stored.Text("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<mappings>\n"
                  "<mapping keyword=\"colour\" type=\"replace\" bidirectional=\"false\"><synonyms>"
                  "<synonym value=\"color\"/></synonyms></mapping>\n</mappings>\n");
    const auto first = Load();
    ASSERT_EQ(Keywords(*first), std::vector<std::u16string>{u"colour"});
    ASSERT_EQ(Add(*first, u"car", {u"automobile", u"auto"}, VARIANT_FALSE, VARIANT_TRUE), S_OK);
    ASSERT_EQ(Add(*first, u"big", {u"large", u"huge"}, VARIANT_FALSE, VARIANT_FALSE), S_OK);
    ASSERT_EQ(first->Save(), S_OK);
    const auto second = Load();
    const std::vector<std::u16string> keywords = Keywords(*first);
    ASSERT_EQ(Keywords(*second), keywords);
    for (const std::u16string& keyword : keywords) {
        SCOPED_TRACE(Utf8(keyword));
        EXPECT_EQ(SynonymsOf(*second, keyword), SynonymsOf(*first, keyword));
        for (const Flag flag : {&IThesaurus::Replace, &IThesaurus::Bidirectional, &IThesaurus::Generated})
            EXPECT_EQ(FlagOf(*second, flag, keyword), FlagOf(*first, flag, keyword));
    }
}

// ---- A real word list ----

// The first `wanted` entries of a MyThes data file (UTF-8: "word|meanings",
// then per meaning "(part of speech)|synonym|..."), as one thesaurus's XML:
// entries and synonyms Windows-1252 can hold, the synonyms the thesaurus
// takes, every tenth mapping bidirectional where it can be.
std::string MyThesAsXML(const std::string& path, std::size_t wanted, std::size_t& mappings)
{
    // A file that cannot be opened makes the first getline fail. The function then returns an
    // empty text with mappings at 0, which the caller's assertion reports.
    std::ifstream file(path);
    std::string line;
    mappings = 0;
    // Reads and drops the first line, which in a MyThes data file names the encoding and is not an
    // entry.
    if (!std::getline(file, line))
        return {};
    // Converts to code page 1252 and back. A character the code page lacks does not come back as
    // itself, so the two texts differ.
    const auto fits1252 = [](const std::u16string& text) {
        std::string narrow;
        VorskCharset::Conv::ConvertFromWide(1252, text, narrow);
        std::u16string back;
        VorskCharset::Conv::ConvertToWide(1252, narrow, back);
        return back == text;
    };
    VorskLanguage::Thesaurus thesaurus(Tolvan::ResultLoadThesaurus::DEFAULT_STEMMING_TYPE);
    while (mappings < wanted && std::getline(file, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        const std::u16string keyword = Platform::WidenUtf8(line.substr(0, bar));
        // atoi stops at the first character that is not a digit, so "car|2" gives 2. Text without
        // a number gives 0, and no meaning lines are read.
        const int meanings = std::atoi(line.c_str() + bar + 1);
        std::vector<std::u16string> synonyms;
        // Reads all meaning lines of the entry even if its keyword is rejected later. Checking the
        // keyword before this loop would leave the stream in the middle of an entry.
        for (int m = 0; m < meanings && std::getline(file, line); ++m) {
            // For "(noun)|auto|car" the first bar is at 6, which skips the part of speech. The
            // next bar is at 11, so 11 - 6 - 1 = 4 characters give "auto". Then no bar follows,
            // the rest gives "car", and start becomes npos, which ends the loop.
            for (std::size_t start = line.find('|'); start != std::string::npos;) {
                const std::size_t end = line.find('|', start + 1);
                const std::u16string synonym =
                    Platform::WidenUtf8(line.substr(start + 1, end == std::string::npos ? end : end - start - 1));
                if (!synonym.empty() && fits1252(synonym) &&
                    std::find(synonyms.begin(), synonyms.end(), synonym) == synonyms.end())
                    synonyms.push_back(synonym);
                start = end;
            }
        }
        if (!fits1252(keyword) || synonyms.empty())
            continue;
        // Synonyms the thesaurus refuses (the keyword itself once prepared,
        // nothing once prepared, repeated once prepared) are left out.
        std::vector<std::u16string> taken;
        for (const std::u16string& synonym : synonyms) {
            std::vector<std::u16string> trial = taken;
            trial.push_back(synonym);
            // A new thesaurus for each trial, so a refusal can only come from this keyword and its
            // synonyms and not from entries collected earlier. The trial is bidirectional, which
            // tests the synonyms as keywords as well.
            VorskLanguage::Thesaurus probe(Tolvan::ResultLoadThesaurus::DEFAULT_STEMMING_TYPE);
            try {
                probe.AddKeyword(keyword, trial, VorskLanguage::Thesaurus::Or, true);
                taken = trial;
            } catch (const VorskLanguage::ThesaurusException&) {
            }
        }
        if (taken.empty())
            continue;
        // Counts successful additions, so it is true at 0, 10, 20 and so on. If an entry is
        // refused altogether, the count stays and the next entry gets the same choice.
        const bool bidirectional = mappings % 10 == 0;
        // A bidirectional attempt can clash with a keyword already present. The entry is then
        // tried one way, and it is skipped without being counted if that fails too.
        for (const bool both : {bidirectional, false}) {
            try {
                thesaurus.AddKeyword(keyword, taken, VorskLanguage::Thesaurus::Or, both);
                ++mappings;
                break;
            } catch (const VorskLanguage::ThesaurusException&) {
            }
        }
    }
    std::string xml;
    thesaurus.SaveToXML(xml);
    return xml;
}

TEST_F(ThesaurusFixture, ARealWordListSurvivesLoadSaveLoad)
{
    std::size_t mappings = 0;
    const std::string xml = MyThesAsXML("/usr/share/mythes/th_en_US_v2.dat", 400, mappings);
    ASSERT_EQ(mappings, 400u) << "mythes-en-us is missing or short";
    m_Stored.Text(xml);
    const auto first = Load();
    const std::vector<std::u16string> keywords = Keywords(*first);
    // More keywords than mappings shows that some bidirectional mappings were taken and that their
    // generated entries were rebuilt by the load.
    ASSERT_GT(keywords.size(), 400u);
    ASSERT_EQ(first->Save(), S_OK);
    // Nothing was edited, so the saved text must equal the loaded one byte for byte, order
    // included.
    EXPECT_EQ(m_Stored.Text(), xml);
    const auto second = Load();
    ASSERT_EQ(Keywords(*second), keywords);
    // The assertions are fatal, so the first keyword that differs ends the test, and the trace
    // names it. Replace is not compared, as the list was built with Or throughout.
    for (const std::u16string& keyword : keywords) {
        SCOPED_TRACE(Utf8(keyword));
        ASSERT_EQ(SynonymsOf(*second, keyword), SynonymsOf(*first, keyword));
        ASSERT_EQ(FlagOf(*second, &IThesaurus::Generated, keyword), FlagOf(*first, &IThesaurus::Generated, keyword));
        ASSERT_EQ(FlagOf(*second, &IThesaurus::Bidirectional, keyword),
                  FlagOf(*first, &IThesaurus::Bidirectional, keyword));
    }
}

} // namespace KytoAdmin::Testing::ThesaurusObjects
