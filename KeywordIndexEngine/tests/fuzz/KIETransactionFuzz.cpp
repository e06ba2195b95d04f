// The journal and slice-transaction readers over damaged files. The first
// byte chooses how the rest is read: bit 0 a compressed journal (else
// plain), bit 1 document-level security, bit 2 the rest as an extended
// information record of the URI store instead of a file. The rest is the
// whole file: header, body and trailer.
//
// A reader either fails with a library exception or gives records; it
// never reads outside the file and never allocates from a claimed count.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>
#include <KeywordIndexEngine/URIStoreRecords.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// One file per process, in a folder of its own made at the first input
// and removed at exit.
struct KIEFuzzScratch {
    std::string folder;
    std::string path;

    KIEFuzzScratch()
    {
        char name[] = "/tmp/KIETransactionFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        path = folder + "/Index-0000000001.trn";
    }
    ~KIEFuzzScratch()
    {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
};

const std::string& KIEFuzzJournalPath()
{
    static const KIEFuzzScratch scratch;
    return scratch.path;
}

void ReadKIEFuzzTransaction(bool compressed, bool documentLevelSecurity)
{
    using namespace Tolvan::SliceTransactionLayout;
    Tolvan::KIETransaction journal(KIEFuzzJournalPath(), compressed);
    journal.Open(true);
    (void)journal.GetBytesReadPct();
    try {
        (void)ReadTrailer(journal);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    }
    DocumentRecord record;
    // Each record takes at least 36 bytes of body, so this ends.
    while (ReadDocument(journal, record, documentLevelSecurity)) {
        try {
            (void)DecodeWordBlock(record.WordBlock);
        } catch (const Vorsk::BaseException&) {
        }
    }
    (void)ReadSections(journal);
    (void)journal.GetBytesReadPct();
    if (journal.SaveStateForResume()) {
        journal.Close();
        journal.Open(true);
        journal.Resume();
    }
    journal.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (mode & 4) {
            Tolvan::URIStoreRecords::CachedExtendedInfo info;
            info.Load(rest);
            Tolvan::URIStoreRecords::CachedExtendedInfo again;
            again.Load(info.Save());
            if (!again.SameContent(info))
                std::abort();
            return 0;
        }
        std::FILE* file = std::fopen(KIEFuzzJournalPath().c_str(), "wb");
        if (file == nullptr)
            std::abort();
        std::fwrite(rest.data(), 1, rest.size(), file);
        std::fclose(file);
        ReadKIEFuzzTransaction((mode & 1) != 0, (mode & 2) != 0);
    } catch (const Vorsk::BaseException&) {
        // Damaged data is refused with a library exception.
    }
    return 0;
}
