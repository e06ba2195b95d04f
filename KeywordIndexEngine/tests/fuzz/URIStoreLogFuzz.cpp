// The URI store's recovery over a damaged transaction log: the input is the
// log's body (the journal around it is made whole), which the store replays
// with Commit, or rolls back when Commit refuses it. Either way the store
// then answers, adds a document and commits it.
//
// Replay writes blocks where the log says, anywhere in 32-bit positions:
// the process's file-size limit (64 MiB) turns a far position into a
// refused write instead of gigabytes reserved on the fuzzing machine.

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// One folder per process, removed at exit.
struct URIStoreFuzzScratch {
    std::string folder;
    Tolvan::KeywordIndexEngineContainerConfig config;

    URIStoreFuzzScratch()
    {
        char name[] = "/tmp/URIStoreLogFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        config.SetConfigPath(Platform::WidenUtf8(folder));
        config.SetIndexFilesPath(Platform::WidenUtf8(folder));
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64u << 20, 64u << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~URIStoreFuzzScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

URIStoreFuzzScratch& URIStoreFuzzFolder()
{
    static URIStoreFuzzScratch scratch;
    return scratch;
}

void RunURIStoreFuzz(const std::string& body)
{
    URIStoreFuzzScratch& scratch = URIStoreFuzzFolder();
    for (const auto& item : std::filesystem::directory_iterator(scratch.folder))
        std::filesystem::remove(item.path());
    {
        Tolvan::KIETransaction log(scratch.folder + "/KIECURI-DocInfo.trn", true);
        log.Open(false);
        log.GetStream().Write(body.data(), static_cast<std::uint32_t>(body.size()));
        log.Close();
    }
    Tolvan::KIECFileURIDocument store(scratch.config, false);
    try {
        store.Commit();
    } catch (const Vorsk::BaseException&) {
        store.Rollback();
    }
    store.RecoveryDone();
    (void)store.GetNumberOfDocumentsInIndex();
    (void)store.GetDiskSpaceUsed();
    store.BeginTransaction();
    Tolvan::DocumentPtr document(new Tolvan::Document(true));
    document->URI(u"d/new");
    document->ETag("tag");
    std::uint32_t id;
    store.AddURI(u"d/new", Tolvan::SourceKey(1, 1, 1), Tolvan::DocumentConstPtr(document), id, true);
    store.PreCommit();
    store.Commit();
    Tolvan::DocumentInformation information;
    if (!store.GetDocumentInformation(u"d/new", Tolvan::SourceKey(1, 1, 1), true, information) ||
        information.GetETag() != "tag")
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        RunURIStoreFuzz(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Vorsk::BaseException&) {
        // A damaged log, or a store it left unusable, is refused with a
        // library exception.
    }
    return 0;
}
