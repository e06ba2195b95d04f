#pragma once
// The store's on-disk layer without the store: the record tree, data file,
// free list and append position (DocumentStoreFiles) with the transaction
// log, driven as the store drives them.

#include "../src/DocumentsManagerFiles.h"
#include "../src/DocumentsManagerTransactionLog.h"

#include "DocumentsManagerTestSupport.h"

#include <map>
#include <memory>
#include <string>

namespace DocumentsManagerNS::Testing {

class StoreHarness {
public:
    explicit StoreHarness(const std::string& folder);

    // A new copy of `bytes` under (uri, "k"): a block taken, the data
    // logged, the record inserted. Returns the record.
    DocumentRecord Put(const std::u16string& uri, const std::string& bytes, bool compress = false);
    // A block taken and logged but not recorded, then the write undone:
    // what the store does when the insertion fails.
    void PutUndone(const std::string& bytes);
    // Rewrites (in place or moved, as the store decides) the copy of uri.
    DocumentRecord Replace(const std::u16string& uri, const std::string& bytes);
    // Returns the block of uri to the free list and erases the record.
    void Remove(const std::u16string& uri);
    // The data of uri, from the log or the data file.
    std::string Get(const std::u16string& uri);
    bool Has(const std::u16string& uri);

    void PreCommit() { log->PreCommit(files->GetAppendPosition()); }
    void Apply() { log->Apply(); }
    void Commit()
    {
        PreCommit();
        Apply();
    }
    void Discard() { log->Discard(); }
    void Recover() { log->Recover(); }

    // Every record: URI (as UTF-8) -> record.
    std::map<std::string, DocumentRecord> Records();

    DocumentsManagerConfig config;
    std::unique_ptr<DocumentStoreFiles> files;
    std::unique_ptr<TransactionLog> log;
    BlockReader reader;
};

} // namespace DocumentsManagerNS::Testing
