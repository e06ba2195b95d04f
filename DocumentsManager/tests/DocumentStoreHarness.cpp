/*
 * Drives the record tree, the block allocator and the transaction log directly, so that tests can
 * set up exact on-disk states. A write takes a block, puts the bytes into the log and then stores
 * a record pointing at the block. Reads ask the log first and the data file second. Every key has
 * the same second part, so a uri alone identifies a document.
 */
#include "DocumentStoreHarness.h"

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <stdexcept>

namespace DocumentsManagerNS::Testing {

namespace {

// The input is rewound before copying, and the output is read only after Flush, which pushes out
// what the compressor still holds.
std::string Compressed(const std::string& bytes)
{
    Data input(bytes);
    Data output;
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::OCompressedBuffer compressor(&output, &zlib, 65536);
    input.SeekG(0);
    input.Copy(compressor, input.Size());
    compressor.Flush();
    return output.Bytes();
}

} // namespace

// The log is built on *files, and members are initialized in the order of their declaration, so
// config, files and log must be declared in that order.
StoreHarness::StoreHarness(const std::string& folder)
    : config(StoreConfig(folder)), files(std::make_unique<DocumentStoreFiles>(config, true)),
      log(std::make_unique<TransactionLog>(config, *files))
{
}

// The uri must be new: a duplicate is noticed only at the insert, after the block is taken and the
// log written.
DocumentRecord StoreHarness::Put(const std::u16string& uri, const std::string& bytes, bool compress)
{
    Data data(compress ? Compressed(bytes) : bytes);
    DocumentRecord record;
    record.AddDate = record.UpdateDate = record.AccessDate = 1000;
    record.Length = data.Size() + MARKER_SIZE;
    record.Compressed = compress;
    // The block may be larger than asked for, so its size is recorded separately from Length.
    const Block block = files->TakeBlock(record.Length);
    record.Offset = block.Offset;
    record.BlockSize = block.Size;
    log->Write(block.Offset, data, data.Size());
    if (!files->Tree().Insert({DocumentKey(uri, u"k"), record}).second)
        throw std::logic_error("key exists");
    return record;
}

// Undoes in reverse order, log entry first and block second. No record is inserted, so the tree
// needs no undoing.
void StoreHarness::PutUndone(const std::string& bytes)
{
    Data data(bytes);
    const Block block = files->TakeBlock(data.Size() + MARKER_SIZE);
    log->Write(block.Offset, data, data.Size());
    log->UndoLastWrite();
    files->GiveBack(block);
}

DocumentRecord StoreHarness::Replace(const std::u16string& uri, const std::string& bytes)
{
    auto found = files->Tree().Find(DocumentKey(uri, u"k"));
    DocumentRecord record = found->second;
    Data data(bytes);
    const std::uint32_t length = data.Size() + MARKER_SIZE;
    // Stays in place if the copy fits and wastes less than the slack. The size test comes first
    // because the unsigned subtraction would wrap for a longer copy.
    if (!(record.BlockSize >= length && record.BlockSize - length < BLOCK_SLACK)) {
        // Returned before the new block is taken, so the old space can serve the new copy.
        files->ReturnBlock(record.Offset, record.BlockSize);
        const Block block = files->TakeBlock(length);
        record.Offset = block.Offset;
        record.BlockSize = block.Size;
    }
    record.Length = length;
    log->Write(record.Offset, data, data.Size());
    files->Tree().Update(found, {DocumentKey(uri, u"k"), record});
    return record;
}

void StoreHarness::Remove(const std::u16string& uri)
{
    auto found = files->Tree().Find(DocumentKey(uri, u"k"));
    // Gives back BlockSize, not Length, so slack is freed too, and does so while the iterator is
    // still valid.
    files->ReturnBlock(found->second.Offset, found->second.BlockSize);
    files->Tree().Erase(found);
}

std::string StoreHarness::Get(const std::u16string& uri)
{
    const DocumentRecord record = files->Tree().Find(DocumentKey(uri, u"k"))->second;
    Data out;
    // The log goes first because an uncommitted write is newer than what the data file holds at
    // that offset.
    if (!log->Read(record.Offset, record.Compressed, out) &&
        files->ReadBlock(record, reader, out) != DocumentStoreFiles::ReadResult::READ)
        throw std::runtime_error("no block");
    return out.Bytes();
}

bool StoreHarness::Has(const std::u16string& uri)
{
    return !files->Tree().Find(DocumentKey(uri, u"k")).IsEnd();
}

// Copies the tree into a map that can be compared after the store has moved on.
std::map<std::string, DocumentRecord> StoreHarness::Records()
{
    std::map<std::string, DocumentRecord> records;
    for (auto at = files->Tree().Begin(); !at.IsEnd(); ++at)
        records[Vorsk::Testing::Utf8(at->first.first)] = at->second;
    return records;
}

} // namespace DocumentsManagerNS::Testing
