// The transactions writer over damaged converted streams: the input is the
// stream's uncompressed content, which the harness compresses into a
// document's PreProcessedData. AddDocument either records the document or
// fails with a library exception and leaves no trace; every 64 inputs the
// transaction is committed and read back whole through the layout reader.

#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../support/ConvertedDocumentWriter.h"

#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskException.h>
#include <VorskFile/VorskPath.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

// Keeps one index slice in a scratch folder alive for the whole run, so inputs build on each
// other's state. Each input becomes a document handed to the current writer, which shares the id
// map, statistics and lock held here. A writer is made on first need and dropped at commit, so the
// next input after a commit starts a new transaction file.
struct KIEConvertedFuzzSlice {
    KIEConvertedFuzzSlice()
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char name[] = "/tmp/KIEConvertedDocumentFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
        config.SetDocumentLevelSecurity(true);
        map = new Tolvan::FileDocIdIndexId(config, false);
        map->RecoveryDone();
    }
    ~KIEConvertedFuzzSlice()
    {
        // The writer was given the map, so it is released first, and both go before their folder
        // is deleted.
        writer = nullptr;
        map = nullptr;
        try {
            // An exception leaving a destructor would end the process, so a failed cleanup is
            // ignored.
            VorskFile::PathT<char>(folder).RecursiveDelete(true);
        } catch (const Vorsk::BaseException&) {
        }
    }

    Tolvan::FileTransactionsWriter& Writer()
    {
        if (!writer)
            writer = new Tolvan::FileTransactionsWriter(
                config, map, Tolvan::SliceTransactionFiles::FileName(folder, ++sequence), statistics, lock, nullptr);
        return *writer;
    }

    // Commits the transaction, reads it back whole, and deletes it.
    void CommitAndCheck()
    {
        if (!writer)
            return;
        writer->PreCommit();
        writer->Commit();
        // The sequence stays unchanged here, so the name built below is that of the file just
        // committed; only Writer() moves it on.
        writer = nullptr;
        const std::string name = Tolvan::SliceTransactionFiles::FileName(folder, sequence);
        if (!VorskFile::PathT<char>(name).IsFile())
            return;
        Tolvan::KIETransaction journal(name, true);
        journal.Open(true);
        (void)Tolvan::SliceTransactionLayout::ReadTrailer(journal);
        Tolvan::SliceTransactionLayout::DocumentRecord record;
        // The records are read up to the first false, before the sections that follow them.
        while (Tolvan::SliceTransactionLayout::ReadDocument(journal, record, true)) {
        }
        (void)Tolvan::SliceTransactionLayout::ReadSections(journal);
        journal.Clear();
    }

    std::string folder;
    Tolvan::KeywordIndexEngineInternalConfig config;
    Vorsk::SmartPtr<Tolvan::FileDocIdIndexId> map;
    Tolvan::KeywordIndexEngineSliceStatistics statistics;
    std::mutex lock;
    Vorsk::SmartPtr<Tolvan::FileTransactionsWriter> writer;
    std::uint32_t sequence = 0;
    std::uint32_t inputs = 0;
};

KIEConvertedFuzzSlice& KIEConvertedFuzz()
{
    static KIEConvertedFuzzSlice slice;
    return slice;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KIEConvertedFuzzSlice& slice = KIEConvertedFuzz();
    Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
    document->URI(u"file:///fuzz");
    document->SetCollectionID(static_cast<std::uint16_t>(size % 3));
    Tolvan::Testing::SetConvertedStream(*document, std::string(reinterpret_cast<const char*>(data), size));
    const std::uint32_t before = slice.map->GetCurrentDocId();
    try {
        // The counter serves as the index id, so refused inputs use up a number too and no id is
        // offered twice.
        slice.Writer().AddDocument(document, ++slice.inputs);
    } catch (const Vorsk::BaseException&) {
        // Refused: nothing of the document may remain.
        if (slice.map->GetCurrentDocId() != before || slice.map->GetDocId(slice.inputs) != 0xFFFFFF)
            std::abort();
    }
    // This runs outside the try, so a library exception while committing or reading back ends the
    // run instead of passing as a refusal.
    if (slice.inputs % 64 == 0)
        slice.CommitAndCheck();
    return 0;
}
