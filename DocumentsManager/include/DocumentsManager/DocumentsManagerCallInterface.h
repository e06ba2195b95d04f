#pragma once
// The document store as its user, the index container, holds it: one copy
// of the bytes of each document, optionally compressed, with three dates,
// found by the pair (URI, key text). The virtual operations keep this
// order.
//
// Strings are UTF-16 and compared code unit by code unit, with case. Data
// buffers are read from their beginning and appended to, never cleared.
// Every change belongs to the store's transaction until PreCommit and
// Commit (or Rollback), which the container drives with its other commit
// participants.

#include <DocumentsManager/DocumentsManagerExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace DocumentsManagerNS {

class DOCUMENTSMANAGER_EXPORT DocumentsManagerCallInterface {
public:
    virtual ~DocumentsManagerCallInterface();

    // Finishes a pre-committed transaction (Commit) or discards a pending
    // one (Rollback); nothing on a read-only store.
    virtual void RecoverStableState() = 0;
    // Adds a copy; false, nothing done, when the key exists.
    virtual bool Add(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                     const Vorsk::DateTime& date, bool compress) = 0;
    // Replaces the data of an existing copy and sets its update and access
    // dates; id 3 when the key is missing.
    virtual bool Update(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                        const Vorsk::DateTime& date, bool compress) = 0;
    // Add when the key is missing, Update otherwise.
    virtual void AddOrUpdate(Vorsk::BinaryStreamBuf& data, const std::u16string& uri, const std::u16string& key,
                             const Vorsk::DateTime& date, bool compress) = 0;
    // Sets the update and access dates; false when the key is missing.
    virtual bool UpdateDocument(const std::u16string& uri, const std::u16string& key, const Vorsk::DateTime& date) = 0;
    // Deletes every copy updated before the date; true when any went.
    virtual bool Delete(const Vorsk::DateTime& date) = 0;
    // Deletes every copy of the URI, whatever its key text.
    virtual bool Delete(const std::u16string& uri) = 0;
    // Deletes one copy; false when missing.
    virtual bool Delete(const std::u16string& uri, const std::u16string& key) = 0;
    // Appends the copy's uncompressed bytes; false when missing.
    virtual bool Load(const std::u16string& uri, const std::u16string& key, Vorsk::BinaryStreamBuf& data) = 0;
    // The add, update and access dates; false when missing.
    virtual bool LoadInfo(const std::u16string& uri, const std::u16string& key, Vorsk::DateTime& addDate,
                          Vorsk::DateTime& updateDate, Vorsk::DateTime& accessDate) = 0;
    virtual bool Exists(const std::u16string& uri) = 0;
    virtual bool Exists(const std::u16string& uri, const std::u16string& key) = 0;
    // Builds the compacted copies of the store beside its files (the
    // progress entry may hold nothing); true unless an error is raised.
    virtual bool Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                        const std::atomic<bool>& cancel) = 0;
    // Puts the compacted copies in place of the live files.
    virtual void ApplyShrink() = 0;
    // Deletes the compacted copies.
    virtual void CancelShrink() = 0;
    virtual void PreCommit() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Appends every key (URI, key text), in key order.
    virtual void List(std::vector<std::pair<std::u16string, std::u16string>>& keys) = 0;
    // Appends the key texts of the URI's copies, in key order; true when any.
    virtual bool List(const std::u16string& uri, std::vector<std::u16string>& keys) = 0;
    // Bytes of the store's files on disk.
    virtual std::uint64_t GetSizeInBytes() = 0;
    virtual std::uint32_t GetNumberOfDocuments() = 0;
    virtual std::uint32_t GetNumberOfUniqueDocuments() = 0;

protected:
    DocumentsManagerCallInterface() = default;
    DocumentsManagerCallInterface(const DocumentsManagerCallInterface&) = default;
    DocumentsManagerCallInterface& operator=(const DocumentsManagerCallInterface&) = default;
};

} // namespace DocumentsManagerNS
