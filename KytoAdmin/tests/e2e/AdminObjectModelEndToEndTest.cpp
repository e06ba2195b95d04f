// The object model of sources and schedules against a real stand-alone
// instance: what the objects record is what the instance takes, and what
// they load is what it keeps.

#include "AdminObjectModelTestSupport.h"
#include "AdminScriptSupport.h"
#include "StandaloneInstance.h"

#include "COMAddressPatterns.h"
#include "COMAdmin.h"
#include "COMSources.h"

#include <KytoAdmin/KytoAdminModule.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>
#include <filesystem>
#include <thread>

namespace KytoAdmin::Testing::ObjectModelEndToEnd {

using namespace Platform;
using Tolvan::Testing::StandaloneInstance;

// What the instance wrote: its error stream and its System log.
std::string InstanceLog(const StandaloneInstance& instance)
{
    // Starts with the error stream, then adds each file of the log folder whose name begins with
    // "System", headed by its path, so that one string serves as a test's failure message.
    std::string text = instance.Errors();
    // With an error code given, opening a folder that is absent yields an empty listing instead of
    // an exception, so a failure message can be built even when the instance wrote no logs.
    std::error_code ignored;
    for (const auto& file : std::filesystem::directory_iterator(instance.LogFilesPath(), ignored)) {
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test: "System.log" passes, "OldSystem.log" is passed over.
        if (file.path().filename().string().rfind("System", 0) != 0)
            continue;
        std::string log = Vorsk::Testing::ReadFile(file.path().string());
        // Zero bytes would spoil the printed message. ASCII text stored in two bytes a character
        // comes out as plain one-byte text.
        log.erase(std::remove(log.begin(), log.end(), '\0'), log.end());
        text += "\n" + file.path().string() + ":\n" + log;
    }
    return text;
}

// A root connected to the stand-alone instance.
Vorsk::SmartPtr<IAdmin> ConnectedRoot(const StandaloneInstance& instance)
{
    // EXPECT is used because the ASSERT macros return without a value and so don't compile in a
    // function that returns one. After a failed connection the test is marked as failed, but the
    // caller still gets the root and goes on.
    const auto admin = MakeRoot();
    EXPECT_EQ(ConnectRoot(*admin, instance.Instance()), S_OK)
        << Utf8(TakeErrorInfo().description) << InstanceLog(instance);
    return admin;
}

// Takes over the caller's reference to `object` and gives back its `I` face under a reference of
// its own. The result is null when `object` is null or doesn't answer to `I`, so callers check it
// before use.
template <class I>
Vorsk::SmartPtr<I> As(IDispatch* object)
{
    // The false keeps the pointer from adding a reference: the one that came with the out
    // parameter is the one released when `held` goes out of scope.
    Vorsk::SmartPtr<IDispatch> held(object, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    // QueryInterface has already counted a reference for `face`, so it is adopted too. It keeps
    // the object alive once `held` lets go.
    return Vorsk::SmartPtr<I>(face, false);
}

Vorsk::SmartPtr<ISchedules> SchedulesOf(IAdmin& admin)
{
    // Stays null if the getter fails. As passes the null on, which is why the callers assert
    // IsNull before they use the collection.
    IDispatch* schedules = nullptr;
    EXPECT_EQ(admin.get_Schedules(&schedules), S_OK) << Utf8(TakeErrorInfo().description);
    return As<ISchedules>(schedules);
}

// A schedule added, applied, and read back by a new collection; the
// statistics answer.
TEST(SchedulesEndToEnd, AnAddedScheduleIsKeptByTheInstance)
{
    StandaloneInstance instance;
    // The order matters: the instance has to run before it can be set up, and it is set up before
    // a root connects to it. SetUp reports in words, with "no error" for success.
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    const auto schedules = SchedulesOf(*admin);
    ASSERT_FALSE(schedules.IsNull());
    ISchedule* added = nullptr;
    ASSERT_EQ(schedules->Add(Text(u"Nightly"), &added), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<ISchedule> nightly(added, false);
    ASSERT_EQ(nightly->put_Hour(3), S_OK);
    VariantArray monday(std::vector<std::u16string>{u"monday"});
    ASSERT_EQ(nightly->put_WeekDays(monday.AsVariant()), S_OK);
    BSTR word = nullptr;
    // The hour and the days reach the instance with this call. The word it answers with isn't
    // looked at here; the script test at the end of the file expects it to be "none".
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);

    // Makes the root let go of the collection it handed out, so that the next get_Schedules builds
    // a new one. Without this the checks below could be reading the objects just written to.
    ASSERT_EQ(admin->DiscardChanges(), S_OK);
    const auto reloaded = SchedulesOf(*admin);
    ASSERT_FALSE(reloaded.IsNull());
    // `schedules` is still held, so its address can't have been used again, and a different
    // pointer does mean a different collection.
    EXPECT_NE(reloaded.Get(), schedules.Get());
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(reloaded->get_ItemByName(Text(u"Nightly"), &item), S_OK);
    const auto kept = Held<ISchedule>(item);
    // Starts at a value the test doesn't expect, so a getter that returned S_OK without writing
    // anything would not pass.
    std::int32_t hour = -1;
    EXPECT_EQ(kept->get_Hour(&hour), S_OK);
    EXPECT_EQ(hour, 3);
    SAFEARRAY* days = nullptr;
    ASSERT_EQ(kept->get_WeekDays(&days), S_OK);
    EXPECT_EQ(TakeTexts(days), (std::vector<std::u16string>{u"monday"}));

    IDispatch* statistics = nullptr;
    EXPECT_EQ(admin->get_Statistics(VARIANT_TRUE, &statistics), S_OK) << Utf8(TakeErrorInfo().description);
    // The test asks no more than that the call succeeds. The object isn't put into a smart
    // pointer, so its reference is given back by hand.
    if (statistics != nullptr)
        statistics->Release();
    instance.Kill();
}

// A section of the instance, fetched through the root's connection.
SectionPtr FetchSection(COMAdmin& root, const std::u16string& path)
{
    // The objects of the root share one connection. The lock is held until the return, so that no
    // other exchange can come between the request and the reading of its answer on the pipe.
    InstanceConnectionLock lock(*root.Connection());
    Tolvan::ResultRetrieveConfigSection result;
    SendRequestRetrieveConfigSection(path, *root.Connection()->GetPipe(), result);
    std::u16string error;
    // GetError is true when the instance answered with an error, and fills in its text. The
    // section is returned even then, so callers that can meet a missing one test it with IsNull.
    EXPECT_FALSE(result.GetError(error)) << Utf8(error);
    return result.Section();
}

// The sources of a collection, loaded over its real "Sources" section with
// the root as their owner.
Vorsk::SmartPtr<COMSources> LoadSources(COMAdmin& root, const std::u16string& collection)
{
    // Fetched anew from the instance at every call, so a second LoadSources shows what was stored
    // and not what an earlier collection holds in memory.
    const SectionPtr container = FetchSection(root, collection + u"/Sources");
    COMSources* created = nullptr;
    EXPECT_EQ(COMSources::CreateInstance(&created), S_OK);
    Vorsk::SmartPtr<COMSources> sources(created, false);
    // Without a container nothing is loaded, and the caller gets the newly created collection as
    // it is.
    if (!container.IsNull()) {
        EXPECT_EQ(CodeOf([&] {
                      // The root's own list of pending changes is handed over, so that what is
                      // added or removed through this collection goes out with the root's
                      // ApplyChanges.
                      sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges());
                  }),
                  S_OK);
    }
    return sources;
}

// A source's address patterns over its container, the source's scheme
// mirrored into it as the source does when it hands them out.
Vorsk::SmartPtr<COMAddressPatterns> LoadPatterns(COMAdmin& root, const SectionPtr& source)
{
    // `source` has to be the section of one source, with both an AddressPatterns section and a
    // SchemeType value in it, since both are used without a check.
    const SectionPtr container = source->GetSection(u"AddressPatterns");
    // The validation rule is copied with the value, so the container's SchemeType is bound by the
    // same rule as the source's.
    container->CreateValue(u"SchemeType", source->GetConstValue(u"SchemeType")->WSValue())
        ->ValidationRule(source->GetConstValue(u"SchemeType")->ValidationRule());
    COMAddressPatterns* created = nullptr;
    EXPECT_EQ(COMAddressPatterns::CreateInstance(&created), S_OK);
    Vorsk::SmartPtr<COMAddressPatterns> patterns(created, false);
    EXPECT_EQ(CodeOf([&] {
                  patterns->Load(container, false, u"AddressPattern", &root, root.Connection(), root.PendingChanges());
              }),
              S_OK);
    return patterns;
}

// A file source made by code 5: found by name, given a pattern that the
// instance takes and keeps normalised, then removed for good.
TEST(SourcesEndToEnd, APatternIsKeptAndARemovedSourceIsGone)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const std::string share = instance.Folder().File("share");
    Vorsk::Testing::WriteFile(share + "/page.html", "<html><title>Page</title></html>");
    // Given a folder, this makes the index with a source already in collection 1: the checks below
    // find it under the name "pages" with the ID 1. Without a folder, as in later tests, the
    // collection starts empty.
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    const std::u16string collection = u"/Kyto/PhysicalIndexes/3/Collections/1";
    const auto admin = ConnectedRoot(instance);
    COMAdmin& root = RootOf(admin);

    auto sources = LoadSources(root, collection);
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(sources->get_ItemByName(Text(u"pages"), &item), S_OK);
    const auto source = Held<ISource>(item);
    std::int32_t id = -1;
    ASSERT_EQ(source->get_ID(&id), S_OK);
    EXPECT_EQ(id, 1);
    {
        // The child sections of "Sources" are named by the source's ID, hence "1" for the source
        // found above.
        const auto patterns = LoadPatterns(root, sources->Section()->GetSection(u"1"));
        std::int32_t count = 0;
        EXPECT_EQ(patterns->get_Count(&count), S_OK);
        // The source comes with one pattern of its own, so the one added next is the second.
        EXPECT_EQ(count, 1);
        IAddressPattern* added = nullptr;
        ASSERT_EQ(patterns->Add(Text(Platform::WidenUtf8(share) + u"/sub/*"), &added), S_OK)
            << Utf8(TakeErrorInfo().description);
        // The new object itself isn't needed, so its reference is given back at once. The pattern
        // stays in the collection and among the pending changes.
        added->Release();
        BSTR word = nullptr;
        ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
        Take(word);
    }
    {
        // A new load reads the pattern back as it was stored.
        const auto reloaded = LoadSources(root, collection);
        const auto patterns = LoadPatterns(root, reloaded->Section()->GetSection(u"1"));
        std::int32_t count = 0;
        EXPECT_EQ(patterns->get_Count(&count), S_OK);
        EXPECT_EQ(count, 2);
        VARIANT pattern;
        VariantInit(&pattern);
        // Positions count from 1, so 2 is the pattern added above, after the source's own.
        ASSERT_EQ(patterns->get_Item(2, &pattern), S_OK);
        BSTR expression = nullptr;
        ASSERT_EQ(Held<IAddressPattern>(pattern)->get_Expression(&expression), S_OK);
        EXPECT_EQ(Take(expression), u"file://" + Platform::WidenUtf8(share) + u"/sub/*");
    }

    // This goes through the collection loaded at the start of the test. The removal reaches the
    // instance with the ApplyChanges that follows.
    ASSERT_EQ(sources->Remove(1), S_OK) << Utf8(TakeErrorInfo().description);
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);
    // Asks the instance over a separate client instead of through the object model, so the answer
    // can't come from anything the root still holds in memory.
    auto client = instance.Client();
    Tolvan::RequestGetSourceInfo request;
    const std::u16string path = collection + u"/Sources/1";
    request.SourceID(path);
    const auto answer = client->Ask<Tolvan::ResultDefaultCommand>(Tolvan::InstanceMessages::GetSourceInfo, request);
    std::u16string error;
    // Here an error is the success. Its exact text is compared, so that a request refused for some
    // other reason doesn't pass as proof of the removal.
    EXPECT_TRUE(answer.GetError(error));
    EXPECT_EQ(error, u"The section " + path + u" does not exist.");
    client->End();
    instance.Kill();
}

// Calls the getter it is given on `source` and turns the IDispatch it hands out into the wanted
// interface by way of As. A getter that fails marks the test as failed and leads to a null result.
template <class I>
Vorsk::SmartPtr<I> ChildOf(ISource& source, HRESULT (ISource::*getter)(IDispatch**))
{
    IDispatch* child = nullptr;
    EXPECT_EQ((source.*getter)(&child), S_OK) << Utf8(TakeErrorInfo().description);
    return As<I>(child);
}

// The children of a file source made by code 5, as the instance keeps
// them; a container made at the first read is taken by the instance.
TEST(SourceChildrenEndToEnd, TheSourcesChildrenAreTheInstances)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const std::string share = instance.Folder().File("share");
    Vorsk::Testing::WriteFile(share + "/page.html", "<html><title>Page</title></html>");
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    COMAdmin& root = RootOf(admin);
    const auto sources = LoadSources(root, u"/Kyto/PhysicalIndexes/3/Collections/1");
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(sources->get_Item(1, &item), S_OK);
    const auto source = Held<ISource>(item);

    const auto addresses = ChildOf<IStartingAddresses>(*source, &ISource::get_StartingAddresses);
    ASSERT_FALSE(addresses.IsNull());
    std::int32_t count = 0;
    EXPECT_EQ(addresses->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The section the collection was loaded from, so the stored values can be compared with what
    // the child objects report.
    const SectionPtr section = sources->Section()->GetSection(u"1");
    const SectionPtr address = section->GetSection(u"StartingAddresses")->GetSection(u"1");
    EXPECT_EQ(address->GetConstValue(u"Address")->WSValue(), Platform::WidenUtf8("file://" + share + "/"));
    EXPECT_EQ(address->GetConstValue(u"SchemeType")->WSValue(), u"files");
    const auto patterns = ChildOf<IAddressPatterns>(*source, &ISource::get_AddressPatterns);
    ASSERT_FALSE(patterns.IsNull());
    EXPECT_EQ(patterns->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // Both containers were there already, so reading them must not record a change. It also leaves
    // the list empty for the count of one below.
    EXPECT_TRUE(root.PendingChanges()->GetChanges().empty());

    // The section must be absent at this point, or the getter would have nothing to create and the
    // checks on the recorded change would mean nothing.
    ASSERT_FALSE(section->SectionExists(u"URIToFileMappings"));
    const auto mappings = ChildOf<IURIToFileMappings>(*source, &ISource::get_URIToFileMappings);
    ASSERT_FALSE(mappings.IsNull());
    // A reference to the root's live list and not a copy, so it is examined before ApplyChanges
    // deals with its entries.
    const auto& changes = root.PendingChanges()->GetChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Action(), Tolvan::RequestChangeConfig::CreateSection);
    EXPECT_EQ(changes[0].Name(), u"URIToFileMappings");
    // The path names the parent and ends in a slash; the new section's name is recorded apart from
    // it. Put together they give ".../Sources/1/URIToFileMappings", the path fetched after the
    // changes are applied.
    EXPECT_EQ(changes[0].Path(), u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1/");
    BSTR word = nullptr;
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);
    EXPECT_FALSE(FetchSection(root, u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1/URIToFileMappings").IsNull());
    instance.Kill();
}

// Pages of the Python documentation, where the system has them.
constexpr char PAGES[] = "/usr/share/doc/python3.11/html/tutorial";
// This page and the word below belong together: the tests search for the word and expect this
// page's address among the results. If one is changed, the other has to be changed to suit.
constexpr char TITLED_PAGE[] = "appetite.html";
constexpr char16_t TITLE_WORD[] = u"Whetting";

// Copies the tutorial's pages into `share`; false when there are none.
bool CopyPages(const std::string& share)
{
    // The callers skip their test on false, since these pages are not part of the test's own data.
    if (!std::filesystem::is_directory(PAGES))
        return false;
    // copy_file doesn't create folders, so the target has to exist first. It also throws if a file
    // of that name is already there, so `share` should be a new folder.
    std::filesystem::create_directories(share);
    // Lists the top folder without going into subfolders, so file names can't clash in the flat
    // copy.
    for (const auto& entry : std::filesystem::directory_iterator(PAGES))
        if (entry.path().extension() == ".html")
            std::filesystem::copy_file(entry.path(), share + "/" + entry.path().filename().string());
    return true;
}

// The addresses a query for `word` finds in "Docs" of physical index 3,
// once the instance has committed what it indexed (code 21).
std::vector<std::string> Found(const StandaloneInstance& instance, const std::u16string& word)
{
    auto client = instance.Client();
    // Has to come before the query: a page indexed or deleted a moment ago may not show in the
    // results until the commit. Callers that poll therefore commit again at each try.
    EXPECT_EQ(KytoServiceNS::Testing::AnswerError(client->Ask(Tolvan::InstanceMessages::FlushAllDocuments)),
              "no error");
    Tolvan::RequestPerformQuery request;
    request.Expression(word);
    // The query names the collection "Docs", while the configuration paths in these tests reach
    // theirs by number, as Collections/1.
    request.Collections({u"Docs"});
    // An upper limit on the addresses returned. A page ranked after the first 100 would look the
    // same to the callers as one that isn't indexed.
    request.NumberOfResult(100);
    request.PhysicalIndexID(3);
    const auto result = client->Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
    std::vector<std::string> addresses;
    for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
        addresses.push_back(entry->Document.GetURI());
    client->End();
    return addresses;
}

// Waits, generously, until `condition` holds.
bool Eventually(const std::function<bool()>& condition)
{
    // The steady clock isn't moved by changes to the system time, so the limit of 120 seconds
    // holds even if the clock is set during a test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        // Looked at after a failed try, so the condition is tested at least once. With a pause of
        // 200 ms there are at most about 600 tries, and a slow condition can run past the deadline
        // before it is noticed.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// A file source crawled on request, its status followed to the end of the
// run, live indexing turned on, one of its pages deleted from the index,
// and an address that is none of its own refused.
TEST(SourceRequestsEndToEnd, ASourceIsCrawledFollowedAndTrimmed)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("share");
    // Done before the instance starts, so that a skipped test leaves no process running and the
    // pages are in place when the crawl begins.
    if (!CopyPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    const auto sources = LoadSources(RootOf(admin), u"/Kyto/PhysicalIndexes/3/Collections/1");
    VARIANT item;
    VariantInit(&item);
    ASSERT_EQ(sources->get_Item(1, &item), S_OK);
    const auto source = Held<ISource>(item);

    // Returns without waiting for the crawl, so its end has to be found by polling.
    ASSERT_EQ(source->Refresh(VARIANT_FALSE), S_OK) << Utf8(TakeErrorInfo().description);
    // The run ends: nothing in progress, and a run that started. The file
    // crawler keeps its ended run among the current ones until the next
    // refresh makes it the source's last.
    std::int32_t status = -1;
    DATE started = 0;
    // `status` and `started` live outside the lambda, so that a timeout can print the last values
    // seen.
    EXPECT_TRUE(Eventually([&] {
        IDispatch* snapshot = nullptr;
        if (source->get_SourceInfo(&snapshot) != S_OK)
            return false;
        // A plain cast instead of QueryInterface: it relies on get_SourceInfo handing out the
        // ISourceInfo pointer itself. The snapshot is fetched anew at every try, since an old one
        // would not show progress.
        const Vorsk::SmartPtr<ISourceInfo> info(static_cast<ISourceInfo*>(snapshot), false);
        info->get_Status(&status);
        if (status != 0 && status != 1)
            return false;
        IRefreshInfo* last = nullptr;
        info->get_LastRefresh(&last);
        // When there is a last run, its start date alone decides. The current runs are looked
        // through when there is none yet.
        if (last != nullptr) {
            last->get_StartDate(&started);
            last->Release();
            // A DATE counts days, so neither the 0 that `started` begins with nor any date up to
            // day 25569 is taken for a run that really started.
            return started > 25569.0;
        }
        IRefreshInfos* runs = nullptr;
        info->get_CurrentRefreshes(&runs);
        const Vorsk::SmartPtr<IRefreshInfos> list(runs, false);
        std::int32_t count = 0;
        list->get_Count(&count);
        // Items count from 1 to the count inclusive. One run that has both the wanted state and a
        // real start date is enough.
        for (std::int32_t i = 1; i <= count; ++i) {
            VARIANT run;
            VariantInit(&run);
            list->get_Item(i, &run);
            const auto held = Held<IRefreshInfo>(run);
            std::int32_t state = -1;
            held->get_State(&state);
            held->get_StartDate(&started);
            if (state == 5 && started > 25569.0)
                return true;
        }
        return false;
    })) << status << " " << started << instance.Errors();

    // Takes effect without ApplyChanges: the getter below is expected to report it straight away.
    ASSERT_EQ(source->put_LiveIndexing(VARIANT_TRUE), S_OK) << Utf8(TakeErrorInfo().description);
    VARIANT_BOOL live = VARIANT_FALSE;
    ASSERT_EQ(source->get_LiveIndexing(&live), S_OK);
    EXPECT_EQ(live, VARIANT_TRUE);

    // The form in which the index gives addresses. DeleteURI below is given the same page as a
    // bare path, without the scheme.
    const std::string page = "file://" + share + "/" + TITLED_PAGE;
    // The page has to be seen in the index first, otherwise its absence after the deletion would
    // prove nothing.
    EXPECT_TRUE(Eventually([&] {
        const auto found = Found(instance, TITLE_WORD);
        return std::find(found.begin(), found.end(), page) != found.end();
    })) << instance.Errors();
    VARIANT_BOOL deleted = VARIANT_FALSE;
    ASSERT_EQ(source->DeleteURI(Text(Platform::WidenUtf8(share + "/" + TITLED_PAGE)), VARIANT_FALSE, VARIANT_TRUE,
                                &deleted),
              S_OK)
        << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    // DeleteURI's answer says that the deletion was accepted; the page may stay in the results for
    // a while after that, so its absence is waited for.
    EXPECT_TRUE(Eventually([&] {
        const auto found = Found(instance, TITLE_WORD);
        return std::find(found.begin(), found.end(), page) == found.end();
    })) << instance.Errors();

    // A path beside the shared folder and not under it, so it falls outside the source's
    // addresses. No file is needed there, as the address itself is refused.
    const std::string elsewhere = instance.Folder().File("elsewhere/page.html");
    // Drops any error text left by earlier calls, so that the description compared below comes
    // from the refused call.
    ClearErrorInfo();
    EXPECT_EQ(source->RefreshURI(Text(Platform::WidenUtf8(elsewhere)), VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE),
              KYTOADMIN_E_INVALID_ADDRESS);
    EXPECT_EQ(TakeErrorInfo().description, Platform::WidenUtf8(elsewhere) + u" is an invalid address for this source.");
    instance.Kill();
}

// A complete file source added to an empty collection: the instance takes
// it, judges its starting address a folder, crawls it on request and
// finds a page by its title; a missing folder is refused.
TEST(SourceAdditionsEndToEnd, AnAddedFileSourceIsCrawled)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("pages");
    if (!CopyPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    COMAdmin& root = RootOf(admin);
    const auto sources = LoadSources(root, u"/Kyto/PhysicalIndexes/3/Collections/1");
    std::int32_t count = -1;
    ASSERT_EQ(sources->get_Count(&count), S_OK);
    // The two-argument AddPhysicalIndex makes no source, so the one added next is the first in the
    // collection.
    ASSERT_EQ(count, 0);
    ISource* added = nullptr;
    ASSERT_EQ(sources->Add(Text(u"Pages"), Text(Platform::WidenUtf8(share)), Text(u"files"), &added), S_OK)
        << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<ISource> source(added, false);
    // The instance judged the folder: stored with a final "/".
    const SectionPtr section = sources->Section()->GetSection(u"0");
    EXPECT_EQ(section->GetSection(u"StartingAddresses")->GetSection(u"0")->GetConstValue(u"Address")->WSValue(),
              Platform::WidenUtf8("file://" + share + "/"));
    // A missing folder: refused, nothing left of it.
    IDispatch* child = nullptr;
    ASSERT_EQ(source->get_StartingAddresses(&child), S_OK);
    const auto addresses = As<IStartingAddresses>(child);
    IStartingAddress* missing = nullptr;
    const std::u16string nowhere = Platform::WidenUtf8(instance.Folder().File("nowhere"));
    ClearErrorInfo();
    // The error quotes the address just as it was given, with no scheme added. The out pointer has
    // to stay null and the count has to stay at 1.
    EXPECT_EQ(addresses->Add(Text(nowhere), &missing), KYTOADMIN_E_INVALID_STARTING_ADDRESS);
    EXPECT_EQ(TakeErrorInfo().description, u"The starting address " + nowhere + u" is invalid.");
    EXPECT_EQ(missing, nullptr);
    ASSERT_EQ(addresses->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    BSTR word = nullptr;
    // Has to come before Refresh: until the changes are applied, the instance doesn't have the
    // source it is asked to crawl.
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);
    {
        // The instance keeps one starting address.
        const SectionPtr kept =
            FetchSection(root, u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/0/StartingAddresses");
        // Fetched from the instance and not taken from `section`, so a refused address that had
        // still slipped into the pending changes would show up here.
        ASSERT_FALSE(kept.IsNull());
        std::vector<std::u16string> ids;
        kept->EnumSections(ids, u"StartingAddress");
        EXPECT_EQ(ids.size(), 1u);
    }
    ASSERT_EQ(source->Refresh(VARIANT_FALSE), S_OK) << Utf8(TakeErrorInfo().description);
    const std::string page = "file://" + share + "/" + TITLED_PAGE;
    EXPECT_TRUE(Eventually([&] {
        const auto found = Found(instance, TITLE_WORD);
        return std::find(found.begin(), found.end(), page) != found.end();
    })) << instance.Errors();
    instance.Kill();
}

// The web crawler watches nothing: live indexing turned on for a web
// source is refused, and the instance still reports it off.
TEST(SourceRequestsEndToEnd, AWebSourceIsNotWatchedLive)
{
    StandaloneInstance instance;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation"), "no error") << instance.Errors();
    const auto admin = ConnectedRoot(instance);
    const auto sources = LoadSources(RootOf(admin), u"/Kyto/PhysicalIndexes/3/Collections/1");
    ISource* added = nullptr;
    // Nothing listens on the discard port: a crawl of it finds nothing.
    ASSERT_EQ(sources->Add(Text(u"Site"), Text(u"http://127.0.0.1:9/"), Text(u"web"), &added), S_OK)
        << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<ISource> source(added, false);
    BSTR word = nullptr;
    // The source has to exist in the instance before live indexing can be asked about, so the
    // addition is applied first.
    ASSERT_EQ(admin->ApplyChanges(&word), S_OK) << Utf8(TakeErrorInfo().description) << instance.Errors();
    Take(word);
    ClearErrorInfo();
    EXPECT_EQ(source->put_LiveIndexing(VARIANT_TRUE), KYTOADMIN_E_INVALID_VALUE);
    EXPECT_EQ(TakeErrorInfo().description,
              u"Sources of the kind web are not watched live: live indexing is for sources of files only.");
    // Starts as true, so that the false expected below must have been written by the getter.
    VARIANT_BOOL live = VARIANT_TRUE;
    ASSERT_EQ(source->get_LiveIndexing(&live), S_OK) << Utf8(TakeErrorInfo().description);
    EXPECT_EQ(live, VARIANT_FALSE);
    // Turning it off is accepted for a web source, as that asks for nothing the crawler can't do.
    // Turning it on is what gets refused.
    EXPECT_EQ(source->put_LiveIndexing(VARIANT_FALSE), S_OK) << Utf8(TakeErrorInfo().description);
    instance.Kill();
}

// KytoScript with `words`, to its end; its files in the instance's folder.
ScriptRun RunKytoScript(const StandaloneInstance& instance, const std::vector<std::string>& words)
{
    // The qualification is needed: the bare name would find this function first and hide the
    // helper of the enclosing namespace.
    return Testing::RunKytoScript(instance.Folder().Path(), words);
}

// An administrator's script gives a file source a schedule that refreshes
// it every five seconds: the instance crawls it with no refresh asked for,
// and a new run over the same hive still holds the task.
TEST(TasksEndToEnd, AScheduledTaskRefreshesTheSource)
{
    StandaloneInstance instance;
    const std::string share = instance.Folder().File("scheduled");
    if (!CopyPages(share))
        GTEST_SKIP() << "no pages in " << PAGES;
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << instance.Errors();
    // The script creates the root by its registered name, so the module has to be registered
    // before the script runs. The last step of the test undoes this.
    ASSERT_EQ(RunKytoScript(instance, {"-RegServer", KYTO_ADMIN_MODULE}).status, 0);
    // The group "3.1.1" matches the source at PhysicalIndexes/3/Collections/1/Sources/1. The
    // script prints three lines: the schedule's ID, the ID the task holds for its schedule, and
    // the word from ApplyChanges.
    const std::string script = instance.Folder().Create(
        "schedule.js", "var admin = WScript.CreateObject(\"KytoAdmin.Admin.3.0\");\n"
                       "admin.Connect(\"localhost\", WScript.Arguments.toArray()[0], false, \"\");\n"
                       "var schedule = admin.Schedules.Add(\"Every five seconds\");\n"
                       "schedule.IntervalType = \"fixedinterval\";\n"
                       "schedule.FixedIntervalLength = 5;\n"
                       "var task = schedule.Tasks.Add(\"Refresh\", \"SourceTasks\", \"3.1.1\", \"periodicrefresh\");\n"
                       "WScript.Echo(schedule.ID);\n"
                       "WScript.Echo(task.ScheduleID);\n"
                       "WScript.Echo(admin.ApplyChanges());\n"
                       "WScript.Quit(0);\n");
    const ScriptRun run = RunKytoScript(instance, {script, instance.Instance()});
    ASSERT_EQ(run.status, 0) << run.errors << run.output;
    EXPECT_EQ(run.errors, "");
    const std::string& output = run.output;
    // The first line is the schedule's ID, which isn't known beforehand. With an ID of 4 the whole
    // output has to be "4", "4" and "none", each on its own line.
    const std::size_t first = output.find('\n');
    ASSERT_NE(first, std::string::npos) << output;
    const std::string scheduleID = output.substr(0, first);
    EXPECT_EQ(output, scheduleID + "\n" + scheduleID + "\nnone\n");

    // No refresh asked for: the schedule's task crawls the source.
    const std::string page = "file://" + share + "/" + TITLED_PAGE;
    EXPECT_TRUE(Eventually([&] {
        const auto found = Found(instance, TITLE_WORD);
        return std::find(found.begin(), found.end(), page) != found.end();
    })) << instance.Errors();

    {
        auto client = instance.Client();
        // Asked to shut down instead of being killed, so that the instance ends by itself and its
        // exit status can be checked below.
        EXPECT_EQ(KytoServiceNS::Testing::AnswerError(client->Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
    }
    EXPECT_EQ(instance.Wait(), 0) << instance.Errors();
    // Started again without SetUp or AddPhysicalIndex, so whatever is found from here on was kept
    // from the first run.
    ASSERT_TRUE(instance.Start());
    ASSERT_TRUE(instance.WaitUntilStarted()) << InstanceLog(instance);
    const auto admin = ConnectedRoot(instance);
    const auto schedules = SchedulesOf(*admin);
    ASSERT_FALSE(schedules.IsNull());
    VARIANT item;
    VariantInit(&item);
    // The schedule was added as "Every five seconds"; finding it in lower case shows that the
    // lookup by name ignores case.
    ASSERT_EQ(schedules->get_ItemByName(Text(u"every five seconds"), &item), S_OK);
    const auto schedule = Held<ISchedule>(item);
    std::int32_t id = -1;
    ASSERT_EQ(schedule->get_ID(&id), S_OK);
    EXPECT_EQ(std::to_string(id), scheduleID);
    ITasks* tasks = nullptr;
    ASSERT_EQ(schedule->get_Tasks(&tasks), S_OK) << Utf8(TakeErrorInfo().description);
    const Vorsk::SmartPtr<ITasks> list(tasks, false);
    ASSERT_EQ(list->get_ItemByName(Text(u"Refresh"), &item), S_OK);
    const auto task = Held<ITask>(item);
    std::int32_t scheduled = -1;
    EXPECT_EQ(task->get_ScheduleID(&scheduled), S_OK);
    // The link between the two has to survive the restart: the task must still name the schedule
    // it is listed under.
    EXPECT_EQ(scheduled, id);
    BSTR text = nullptr;
    ASSERT_EQ(task->get_GroupName(&text), S_OK);
    EXPECT_EQ(Take(text), u"3.1.1");
    // Takes back the registration made for the script, in the same folder as before.
    const ScriptRun unregistered = RunKytoScript(instance, {"-UnregServer", KYTO_ADMIN_MODULE});
    EXPECT_EQ(unregistered.status, 0) << unregistered.errors;
    instance.Kill();
}

} // namespace KytoAdmin::Testing::ObjectModelEndToEnd
