// The file crawler's handling of one file, on real files over the
// in-memory index: the reasons for indexing, exclusions, content, access
// rights, stream properties, access times and files held by other programs.

#include "FileCrawlerTestSupport.h"

#include <CommandDispatcher/AddCommand.h>
#include <Platform/RuntimeDirectory.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <Tolvan/LoggingFields.h>
#include <VorskFile/VorskOLEPropertyStorage.h>
#include <VorskFile/VorskOLEStorage.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <linux/capability.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace Tolvan::FileTesting {
namespace {

class FileCrawlerIndexingTest : public CrawlerFixture {
protected:
    FileCrawlerIndexingTest() { crawler->Start(false); }

    // The add commands queued so far.
    std::vector<Vorsk::SmartPtr<AddCommand>> Adds() const
    {
        std::vector<Vorsk::SmartPtr<AddCommand>> adds;
        for (const CommandPtr& command : index.Commands()) {
            if (command->GetType() == Command::ADD)
                adds.emplace_back(static_cast<AddCommand*>(command.Get()));
        }
        return adds;
    }
    Vorsk::SmartPtr<Document> LastDocument() const
    {
        const auto adds = Adds();
        return adds.empty() ? Vorsk::SmartPtr<Document>() : adds.back()->GetDocument();
    }
    std::u16string LastComment() const
    {
        const auto adds = Adds();
        return adds.empty() ? std::u16string() : adds.back()->GetLogEntry()->GetComment();
    }
    static std::u16string IdentityText(const VorskSecurity::NetworkID& identity)
    {
        std::u16string text;
        identity.GetSIDSP()->AsString(text);
        return text;
    }
    static std::vector<std::u16string> Texts(const SecurityAccess::IdentitySet& identities)
    {
        std::vector<std::u16string> texts;
        for (const auto& identity : identities)
            texts.push_back(IdentityText(identity));
        std::sort(texts.begin(), texts.end());
        return texts;
    }
};

// Runs `work` on a thread without the capabilities that let root past
// permission bits (capabilities are per thread), so that a file of mode 0
// refuses it too.
void WithoutFileCapabilities(const std::function<void()>& work)
{
    std::thread([&work] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[capability / 32].effective &= ~(1u << (capability % 32));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        work();
    }).join();
}

TEST_F(FileCrawlerIndexingTest, EachReasonHasItsComment)
{
    SourceOptions options = Options();
    FileInformationSourcePtr source = MakeSource(options);
    const std::string file = Write("a.txt", "alpha beta");
    const std::u16string uri = URIOf(file);

    // New, then unchanged, then forced, then modified.
    EXPECT_TRUE(Process(file, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + uri + u" (New document)");
    EXPECT_EQ(ContentOf(*LastDocument()), "alpha beta");
    EXPECT_FALSE(LastDocument()->IsReference());
    EXPECT_EQ(LastDocument()->URI(), uri);
    EXPECT_EQ(LastDocument()->OriginalSize(), 10u);
    EXPECT_EQ(LastDocument()->GetSourceKey(), options.Key);
    EXPECT_EQ(Adds().back()->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_SIZE), u"10");
    EXPECT_EQ(Adds().back()->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION), u"Collection");
    EXPECT_EQ(Adds().back()->GetLogEntry()->GetField(LoggingFields::FIELD_CRAWLER_OPERATION),
              LoggingFields::CRAWLER_OPERATION_INDEX);
    EXPECT_FALSE(Process(file, *source));
    EXPECT_EQ(Adds().size(), 1u);
    EXPECT_TRUE(Process(file, *source, true));
    EXPECT_EQ(LastComment(), u"Crawling: " + uri + u" (Force Refresh)");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_TRUE(Process(file, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + uri + u" (Document was modified)");
    EXPECT_EQ(LastDocument()->ModifiedDate(), Vorsk::DateTime(1000000));
    // An entry not handed on is cancelled, not logged.
    EXPECT_TRUE(log->ClosedEntries().empty());
}

TEST_F(FileCrawlerIndexingTest, ActionChangesBetweenReferenceAndRetrieve)
{
    FileInformationSourcePtr source = MakeSource(Options());
    const std::string retrieved = Write("doc.txt", "text");
    const std::string referenced = Write("doc.ref", "reference");
    ASSERT_TRUE(Process(retrieved, *source));
    ASSERT_TRUE(Process(referenced, *source));
    EXPECT_TRUE(LastDocument()->IsReference());
    EXPECT_EQ(LastDocument()->DocumentData().Size(), 0u);

    // The types swap their actions.
    const ExtensionMappingPtr swapped(new ExtensionMapping());
    swapped->AddExtension(u".txt", Settings(ExtensionSettings::Reference));
    swapped->AddExtension(u".ref", Settings(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError));
    source->SetExtensionMapping(swapped);
    EXPECT_TRUE(Process(retrieved, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + URIOf(retrieved) + u" (Action for document type changed)");
    EXPECT_TRUE(LastDocument()->IsReference());
    EXPECT_TRUE(Process(referenced, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + URIOf(referenced) + u" (Action for document type changed)");
    EXPECT_EQ(ContentOf(*LastDocument()), "reference");

    // A reference whose conversion had failed stays one while a failed
    // conversion means "reference"; with "ignore" it is retrieved again.
    Testing::MemoryIndexDispatcher::Entry failed = index.Get(source->GetSourceKey(), URIOf(referenced));
    failed.Doc->IsReference(true);
    failed.Doc->ConversionFailed(true);
    index.Put(source->GetSourceKey(), URIOf(referenced), failed);
    EXPECT_FALSE(Process(referenced, *source));
    swapped->AddExtension(u".ref", Settings(ExtensionSettings::Retrieve));
    const ExtensionMappingPtr ignoring(new ExtensionMapping());
    ignoring->AddExtension(u".ref", Settings(ExtensionSettings::Retrieve, ExtensionSettings::IgnoreOnError));
    source->SetExtensionMapping(ignoring);
    EXPECT_TRUE(Process(referenced, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + URIOf(referenced) + u" (Action for document type changed)");
}

TEST_F(FileCrawlerIndexingTest, ExcludedFilesAreRemovedFromTheIndex)
{
    FileInformationSourcePtr source = MakeSource(Options());
    const std::string hidden = Write(".hidden.txt", "h");
    const std::string ignored = Write("scratch.tmp", "t");
    const std::string outside = Write("../outside-" + std::to_string(::getpid()) + ".txt", "o");
    const std::string inside = Write("inside.txt", "i");
    ASSERT_EQ(::symlink(outside.c_str(), tree.File("out-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(inside.c_str(), tree.File("in-link.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.File("pipe.txt").c_str(), 0644), 0);
    const std::string fifo = tree.File("pipe.txt");

    // Each of them as indexed earlier.
    Testing::MemoryIndexDispatcher::Entry entry;
    for (const std::string& path : {hidden, ignored, tree.File("out-link.txt"), fifo})
        index.Put(source->GetSourceKey(), URIOf(path), entry);

    for (const std::string& path : {hidden, ignored, tree.File("out-link.txt"), fifo}) {
        EXPECT_FALSE(Process(path, *source)) << path;
        EXPECT_FALSE(index.Holds(source->GetSourceKey(), URIOf(path))) << path;
    }
    const auto commands = index.Commands();
    ASSERT_EQ(commands.size(), 4u);
    for (const CommandPtr& command : commands) {
        EXPECT_EQ(command->GetType(), Command::REMOVE_DOCUMENT);
        EXPECT_EQ(command->GetLogEntry()->GetComment(), u"Remove document " + command->GetURI());
    }
    // Not indexed: nothing to remove.
    EXPECT_FALSE(Process(fifo, *source));
    EXPECT_EQ(index.Commands().size(), 4u);
    // A link to a file inside the tree is indexed under the link's address.
    EXPECT_TRUE(Process(tree.File("in-link.txt"), *source));
    EXPECT_EQ(LastDocument()->URI(), URIOf(tree.File("in-link.txt")));
    EXPECT_EQ(ContentOf(*LastDocument()), "i");
    // Hidden files are indexed when the source asks for them.
    SourceOptions options = Options();
    options.Flags.IndexHiddenFiles = true;
    EXPECT_TRUE(Process(hidden, *MakeSource(options)));
    ::unlink(outside.c_str());
}

TEST_F(FileCrawlerIndexingTest, FilterVerboseEntryNoExtensionAndNonLatinNames)
{
    SourceOptions options = Options();
    options.Verbose = true;
    options.AllowAll = false;
    FileInformationSourcePtr source = MakeSource(options);
    source->AddAddressPattern(u"*.txt", WILDCARD_PATTERN, true);
    source->AddAddressPattern(u"*/private/*", WILDCARD_PATTERN, false);
    const std::string refused = Write("private/secret.txt", "s");
    const std::string greek = Write("έγγραφο-文書.txt", "καλημέρα");
    EXPECT_FALSE(Process(refused, *source));
    EXPECT_TRUE(Process(greek, *source));
    EXPECT_EQ(LastDocument()->URI(), URIOf(greek));
    EXPECT_EQ(ContentOf(*LastDocument()), "καλημέρα");
    EXPECT_NE(LastDocument()->URI().find(u"έγγραφο-文書.txt"), std::u16string::npos);

    // Unchanged, verbose: one closed entry with the unchanged status.
    EXPECT_FALSE(Process(greek, *source));
    const auto closed = log->ClosedEntries();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].Comment, u"Unchanged: " + URIOf(greek));
    EXPECT_EQ(closed[0].Entry->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
              LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
    EXPECT_EQ(closed[0].Entry->GetField(LoggingFields::FIELD_CRAWLER_URI), URIOf(greek));
    EXPECT_EQ(closed[0].Entry->GetField(LoggingFields::FIELD_CRAWLER_COLLECTION), u"Collection");

    // A file without extension takes the settings of the key ".": the
    // empty-extension settings here say "reference on error", the default
    // says "ignore on error".
    ExtensionSettings settings;
    crawler->GetExtensionSettingsForFile(VorskFile::PathT<char16_t>(Wide(tree.File("README"))), *source, settings);
    EXPECT_EQ(settings.ActionOnError(), ExtensionSettings::ReferenceOnError);
    crawler->GetExtensionSettingsForFile(VorskFile::PathT<char16_t>(Wide(tree.File("A.TXT"))), *source, settings);
    EXPECT_EQ(settings.ActionOnError(), ExtensionSettings::IgnoreOnError);
}

TEST_F(FileCrawlerIndexingTest, AccessListsGiveTheAllowedAndDeniedReaders)
{
    if (::geteuid() != 0 || std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setfacl";
    SourceOptions options = Options();
    options.IndexSecurity = true;
    FileInformationSourcePtr source = MakeSource(options);
    const std::string file = Write("rights.txt", "r");
    ASSERT_EQ(std::system(("chmod 640 '" + file + "' && setfacl -m u:daemon:r,u:bin:-,g:sys:r '" + file + "'").c_str()),
              0);
    // Below a folder only its owner may search, root alone reads it.
    ASSERT_EQ(::chmod(tree.Path().c_str(), 0700), 0);
    SecurityAccess rights;
    crawler->GetFileSecurityAccess(Wide(file), rights);
    EXPECT_EQ(Texts(rights.Allowed), (std::vector<std::u16string>{u"S-1-22-1-0"}));
    // Below folders every account may search, the file's own list.
    ASSERT_EQ(::chmod(tree.Path().c_str(), 0755), 0);
    crawler->GetFileSecurityAccess(Wide(file), rights);
    // The owner (root), daemon, the owning group (root) and sys may read;
    // bin may not: a named user's entry comes before the groups' and the
    // others'.
    EXPECT_EQ(Texts(rights.Allowed),
              (std::vector<std::u16string>{u"S-1-22-1-0", u"S-1-22-1-1", u"S-1-22-2-0", u"S-1-22-2-3"}));
    const std::vector<std::u16string> denied = Texts(rights.Denied);
    EXPECT_NE(std::find(denied.begin(), denied.end(), u"S-1-22-1-2"), denied.end());
    EXPECT_EQ(std::find(denied.begin(), denied.end(), u"S-1-22-1-1"), denied.end());

    ASSERT_TRUE(Process(file, *source));
    EXPECT_EQ(Texts(LastDocument()->DocumentSecurity().Allowed), Texts(rights.Allowed));
    EXPECT_FALSE(Process(file, *source));
    // A new reader: the rights changed.
    ASSERT_EQ(std::system(("setfacl -m u:bin:r '" + file + "'").c_str()), 0);
    EXPECT_TRUE(Process(file, *source));
    EXPECT_EQ(LastComment(), u"Crawling: " + URIOf(file) + u" (Document security settings changed)");

    // Without IndexSecurity: the world alone, and rights never re-index.
    FileInformationSourcePtr open = MakeSource(Options());
    const std::string other = Write("open.txt", "o");
    ASSERT_TRUE(Process(other, *open));
    const SecurityAccess& world = LastDocument()->DocumentSecurity();
    ASSERT_EQ(world.Allowed.size(), 1u);
    EXPECT_EQ(*world.Allowed.begin(), FileCrawler::DefaultIdentity());
    EXPECT_EQ(IdentityText(*world.Allowed.begin()), u"S-1-1-0");
    EXPECT_TRUE(world.Denied.empty());
    ASSERT_EQ(std::system(("setfacl -m u:daemon:- '" + other + "'").c_str()), 0);
    EXPECT_FALSE(Process(other, *open));
}

// The summary-information stream of the committed Word file.
std::string SummaryStreamOfMemo(VorskFile::OLE::PropertyStorage::PropertyMultiMap& properties)
{
    const std::string bytes =
        Vorsk::Testing::ReadFile(std::string(CRAWLERS_TEST_SUPPORT) + "/../../../VorskFile/tests/data/memo.doc");
    Vorsk::ByteStreamBuf source(bytes);
    const VorskFile::OLE::Storage root("", source);
    Vorsk::ByteStreamBuf stream;
    root.ReadStream(u"\x0005SummaryInformation", stream);
    root.Properties(properties);
    return stream.Bytes();
}

std::string Text(const VorskFile::OLE::PropertyStorage::PropertyMultiMap& properties, const std::string& name)
{
    std::string joined;
    const auto [first, last] = properties.equal_range(name);
    for (auto value = first; value != last; ++value) {
        const std::string text = value->second.AsString();
        if (!text.empty())
            joined += (joined.empty() ? "" : " ") + text;
    }
    return joined;
}

TEST_F(FileCrawlerIndexingTest, NamedStreamPropertiesFillFieldsAndTitle)
{
    VorskFile::OLE::PropertyStorage::PropertyMultiMap properties;
    const std::string summary = SummaryStreamOfMemo(properties);
    ASSERT_FALSE(summary.empty());
    ASSERT_EQ(Text(properties, "title"), "Quarterly Report");
    ASSERT_FALSE(Text(properties, "author").empty());

    FileInformationSourcePtr source = MakeSource(Options());
    source->AddCustomField("sysauthor", "author", 0, std::string());
    source->AddCustomField("Title", "title", 0, std::string());
    source->AddCustomField("sys", "sys", 0, std::string());
    source->AddCustomField("sysNumberOfPages", "pages", 0, std::int32_t(0));
    const std::string file = Write("memo.txt", "memo");
    // Named streams as file servers keep them, the property set's name
    // starting with its 0x05.
    const std::string name = std::string("user.DosStream.\x05SummaryInformation:$DATA");
    ASSERT_EQ(::setxattr(file.c_str(), name.c_str(), summary.data(), summary.size(), 0), 0);
    const std::string garbage = "user.DosStream.garbage:$DATA";
    ASSERT_EQ(::setxattr(file.c_str(), garbage.c_str(), "not a property set", 18, 0), 0);

    ASSERT_TRUE(Process(file, *source));
    const Vorsk::SmartPtr<Document> document = LastDocument();
    EXPECT_EQ(document->Title(), u"Quarterly Report");
    std::string text;
    const CustomField* author = document->GetCustomField("sysauthor");
    ASSERT_NE(author, nullptr);
    EXPECT_FALSE(author->IsEmpty());
    author->GetValue(text);
    EXPECT_EQ(text, Text(properties, "author"));
    // A field without "sys" takes the property of its own name.
    const CustomField* title = document->GetCustomField("Title");
    ASSERT_NE(title, nullptr);
    title->GetValue(text);
    EXPECT_EQ(text, "Quarterly Report");
    // "sys" alone looks for a property of that very name: there is none.
    const CustomField* bare = document->GetCustomField("sys");
    ASSERT_NE(bare, nullptr);
    bare->GetValue(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ContentOf(*document), "memo");

    // Only the garbage stream: skipped, the document indexed as usual.
    const std::string plain = Write("plain.txt", "plain");
    ASSERT_EQ(::setxattr(plain.c_str(), garbage.c_str(), "\xFE\xFF\x00\x00", 4, 0), 0);
    ASSERT_TRUE(Process(plain, *source));
    EXPECT_EQ(LastDocument()->Title(), u"");
    EXPECT_EQ(ContentOf(*LastDocument()), "plain");
}

// Another program holding the file: util-linux flock --exclusive, until
// killed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) : m_Path(path)
    {
        m_Child = ::fork();
        if (m_Child == 0) {
            // A group of its own: the sleep it runs keeps the lock too.
            ::setpgid(0, 0);
            ::execlp("flock", "flock", "--exclusive", path.c_str(), "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Held once a shared lock of our own is refused.
        EXPECT_TRUE(WaitFor([&] {
            const int descriptor = ::open(path.c_str(), O_RDONLY);
            const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
            ::close(descriptor);
            return held;
        }, 10));
    }
    ~LockHolder() { Release(); }
    void Release()
    {
        if (m_Child <= 0)
            return;
        // The whole group: flock and the sleep it runs, which is not ours to
        // wait for: the lock goes once the kernel has ended it.
        ::kill(-m_Child, SIGKILL);
        ::waitpid(m_Child, nullptr, 0);
        m_Child = -1;
        EXPECT_TRUE(WaitFor([&] {
            const int descriptor = ::open(m_Path.c_str(), O_RDONLY);
            const bool free = ::flock(descriptor, LOCK_SH | LOCK_NB) == 0;
            ::close(descriptor);
            return free;
        }, 10));
    }

private:
    std::string m_Path;
    pid_t m_Child = -1;
};

TEST_F(FileCrawlerIndexingTest, FilesHeldByAnotherProgramAreRetriedLater)
{
    SourceOptions options = Options();
    crawler->AddSource(MakeSource(options));
    FileInformationSourcePtr source = crawler->FindSource(options.Key);
    const std::string file = Write("busy.txt", "busy");
    std::int32_t now = 1000000;
    crawler->SetClock([&now] { return Vorsk::DateTime(now); });

    LockHolder holder(file);
    EXPECT_FALSE(Process(file, *source));
    EXPECT_FALSE(Process(file, *source, true));
    ASSERT_EQ(crawler->MissedFiles().size(), 1u);
    EXPECT_EQ(crawler->MissedFiles()[0]->Path, Wide(file));

    // Due at once, then after 60, 120 and 240 s: each failed round doubles
    // the delay of the next.
    const std::int32_t delays[] = {0, 60, 120, 240};
    for (const std::int32_t delay : delays) {
        now += delay - 1;
        crawler->RetryMissedFiles();
        if (delay != 0) {
            ASSERT_EQ(crawler->MissedFiles().size(), 1u);
            EXPECT_EQ(crawler->MissedFiles()[0]->NextTry, Vorsk::DateTime(now + 1)) << delay;
            now += 1;
            crawler->RetryMissedFiles();
        }
        ASSERT_EQ(crawler->MissedFiles().size(), 1u);
        EXPECT_EQ(crawler->MissedFiles()[0]->RetryDelay, (delay == 0 ? 120 : delay * 4)) << delay;
    }
    EXPECT_TRUE(Adds().empty());

    // Released: indexed once at its next try, and no longer listed.
    holder.Release();
    now += 480;
    crawler->RetryMissedFiles();
    EXPECT_TRUE(crawler->MissedFiles().empty());
    ASSERT_EQ(Adds().size(), 1u);
    EXPECT_EQ(ContentOf(*LastDocument()), "busy");
    EXPECT_EQ(Adds().back()->GetLogEntry()->GetComment(), u"Crawling missed file " + URIOf(file));

    // The delay never passes one day.
    LockHolder again(file);
    EXPECT_FALSE(Process(file, *source, true));
    for (int round = 0; round < 14; ++round) {
        now += MissedFileRecord::LONGEST_RETRY_DELAY;
        crawler->RetryMissedFiles();
    }
    ASSERT_EQ(crawler->MissedFiles().size(), 1u);
    EXPECT_EQ(crawler->MissedFiles()[0]->RetryDelay, MissedFileRecord::LONGEST_RETRY_DELAY);
    // Stopping the source's refreshes drops its missed files, and so does
    // removing the source.
    crawler->StopRefresh(options.Key);
    EXPECT_TRUE(crawler->MissedFiles().empty());
    EXPECT_FALSE(Process(file, *source, true));
    ASSERT_EQ(crawler->MissedFiles().size(), 1u);
    crawler->RemoveSource(options.Key);
    EXPECT_TRUE(crawler->MissedFiles().empty());
}

// The document's own buffer spills into the service's temporary folder; when
// its file cannot be made there, that says nothing of the file crawled: the
// document as indexed stays, and the log names its address.
TEST_F(FileCrawlerIndexingTest, ADocumentBufferThatCannotSpillKeepsTheIndexedDocument)
{
    FileInformationSourcePtr source = MakeSource(Options());
    // Content that does not compress: more than the buffer keeps in memory.
    std::string content(400000, '\0');
    std::uint32_t state = 12345;
    for (char& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    const std::string file = Write("large.bin", content);
    Testing::MemoryIndexDispatcher::Entry entry;
    index.Put(source->GetSourceKey(), URIOf(file), entry);

    // The folder comes back as it was: an empty one is the account's
    // private temporary folder.
    std::string kept = Document::GetTemporaryPath();
    if (kept.empty()) {
        ASSERT_EQ(Platform::TempDirectory(kept), 0);
    }
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string gone = scratch.File("spill");
    Document::SetTemporaryPath(gone);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    const bool queued = Process(file, *source, true);
    Document::SetTemporaryPath(kept);

    EXPECT_FALSE(queued);
    EXPECT_TRUE(index.Holds(source->GetSourceKey(), URIOf(file)));
    for (const CommandPtr& command : index.Commands())
        EXPECT_NE(command->GetType(), Command::REMOVE_DOCUMENT) << Vorsk::Testing::Utf8(command->GetURI());
    EXPECT_TRUE(log->Saw(URIOf(file) + u": ")) << Vorsk::Testing::Utf8(log->Comments().empty() ? u"" : log->Comments().back());

    // With its folder back, the same file is queued.
    EXPECT_TRUE(Process(file, *source, true));
    EXPECT_EQ(ContentOf(*LastDocument()), content);
}

TEST_F(FileCrawlerIndexingTest, AnAccessTimeThatCannotBePutBackIsReported)
{
    // Neither the owner nor CAP_FOWNER: no O_NOATIME, and the access time
    // the copy moved cannot be put back.
    SourceOptions options = Options();
    options.Flags.PreserveLastAccessDate = true;
    FileInformationSourcePtr source = MakeSource(options);
    const std::string file = Write("foreign.txt", "foreign");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 1, 1), 0);
    } else {
        GTEST_SKIP() << "needs root to give the file another owner";
    }
    const struct timespec times[2] = {{100000, 0}, {200000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    WithoutFileCapabilities([&] { EXPECT_TRUE(Process(file, *source)); });
    EXPECT_EQ(ContentOf(*LastDocument()), "foreign");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    if (status.st_atim.tv_sec == 100000)
        GTEST_SKIP() << "the file system did not move the access time";
    EXPECT_TRUE(log->Saw(u"Unable to restore Last Access Date for file: " + Wide(file) + u"."));
}

TEST_F(FileCrawlerIndexingTest, PreservedAccessTimeStaysOlderThanTheModification)
{
    SourceOptions options = Options();
    options.Flags.PreserveLastAccessDate = true;
    FileInformationSourcePtr source = MakeSource(options);
    const std::string file = Write("old.txt", "kept");
    const struct timespec times[2] = {{100000, 0}, {200000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_TRUE(Process(file, *source));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_atim.tv_sec, 100000);
    EXPECT_EQ(status.st_mtim.tv_sec, 200000);
    EXPECT_FALSE(log->Saw(u"Unable to restore"));
}

TEST_F(FileCrawlerIndexingTest, ObserverCallsLogNoAccessDenial)
{
    FileInformationSourcePtr source = MakeSource(Options());
    const std::string file = Write("closed.txt", "c");
    ::chmod(file.c_str(), 0);
    Testing::MemoryIndexDispatcher::Entry entry;
    index.Put(source->GetSourceKey(), URIOf(file), entry);
    WithoutFileCapabilities([&] {
        EXPECT_FALSE(Process(file, *source, true, true));
        EXPECT_FALSE(log->Saw(u"Access is denied"));
        EXPECT_FALSE(Process(file, *source, true));
    });
    EXPECT_TRUE(log->Saw(u"Access is denied for the file or folder " + Wide(file)));
    // The indexed document is removed.
    EXPECT_FALSE(index.Holds(source->GetSourceKey(), URIOf(file)));
}

} // namespace
} // namespace Tolvan::FileTesting
