#include "MemoryIndexDispatcher.h"

#include <CommandDispatcher/CommandRecord.h>
#include <CommandDispatcher/CommandWithDocument.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <utility>
#include <iterator>
#include <set>
#include <stdexcept>

namespace Tolvan::Testing {

namespace {

bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The parent's form that its children's URIs begin with.
std::u16string ChildPrefix(const std::u16string& parent)
{
    if (parent.empty() || parent.back() == u'/')
        return parent;
    return parent + u'/';
}

bool IsAttachmentURI(const std::u16string& uri)
{
    return uri.find(u'?') != std::u16string::npos;
}

// Fills a page: at most `count` (0: all) of `matches`, `next` the first
// one that did not fit, or empty.
void TakePage(const std::vector<std::u16string>& matches, std::uint32_t count, std::u16string& next,
              std::vector<std::u16string>& uris)
{
    next.clear();
    std::uint32_t taken = 0;
    for (const std::u16string& uri : matches) {
        if (count != 0 && taken == count) {
            next = uri;
            return;
        }
        uris.push_back(uri);
        ++taken;
    }
}

} // namespace

MemoryIndexDispatcher::~MemoryIndexDispatcher() = default;

std::u16string MemoryIndexDispatcher::Fold(const std::u16string& uri, bool isCaseSensitive)
{
    std::u16string folded = uri;
    if (!isCaseSensitive)
        Vorsk::ToLowerInPlace(folded);
    return folded;
}

void MemoryIndexDispatcher::OpenJournal(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Journal = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::app);
    if (!*m_Journal)
        throw std::runtime_error("cannot open the journal " + path);
}

// Journal record: u32 length, then i32 type code, the command's record and,
// for a command with a document, the document's dates, delete count,
// depth and checksum.
void MemoryIndexDispatcher::WriteJournal(const CommandPtr& command)
{
    if (!m_Journal)
        return;
    VorskFile::MemoryBuffer buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << static_cast<std::int32_t>(command->GetType());
    command->SaveToStream(stream);
    const Vorsk::SmartPtr<Document>* document = nullptr;
    if (command->HasDocument())
        document = &static_cast<CommandWithDocument&>(*command).GetDocument();
    const bool hasDocument = document != nullptr && !document->IsNull();
    stream << hasDocument;
    if (hasDocument) {
        const Document& doc = **document;
        stream << doc.ModifiedDate() << doc.RetrievedDate() << doc.DeleteCount() << doc.Depth() << doc.CRC();
    }
    std::string bytes(buffer.Size(), '\0');
    buffer.SeekG(0);
    buffer.Get(bytes.data(), static_cast<unsigned int>(bytes.size()));
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    m_Journal->write(reinterpret_cast<const char*>(&length), sizeof(length));
    m_Journal->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_Journal->flush();
}

std::uint32_t MemoryIndexDispatcher::Replay(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::uint32_t applied = 0;
    std::size_t position = 0;
    while (position + sizeof(std::uint32_t) <= all.size()) {
        std::uint32_t length = 0;
        std::copy_n(all.data() + position, sizeof(length), reinterpret_cast<char*>(&length));
        position += sizeof(length);
        if (position + length > all.size())
            break;
        VorskFile::MemoryBuffer buffer(all.data() + position, length);
        position += length;
        Vorsk::BinaryStream stream(buffer);
        std::int32_t type = 0;
        stream >> type;
        const CommandPtr command = ReadCommandRecord(type, stream, LogEntryPtr());
        if (command.IsNull())
            break;
        bool hasDocument = false;
        stream >> hasDocument;
        if (hasDocument) {
            Vorsk::SmartPtr<Document> document(new Document());
            Vorsk::DateTime modified;
            Vorsk::DateTime retrieved;
            std::uint16_t deleteCount = 0;
            std::uint32_t depth = 0;
            std::uint32_t crc = 0;
            stream >> modified >> retrieved >> deleteCount >> depth >> crc;
            document->URI(command->GetURI());
            document->ModifiedDate(modified);
            document->RetrievedDate(retrieved);
            document->DeleteCount(deleteCount);
            document->Depth(depth);
            document->CRC(crc);
            static_cast<CommandWithDocument&>(*command).SetDocument(document);
        }
        command->Canceled();
        std::lock_guard<std::mutex> lock(m_Lock);
        Apply(command);
        ++applied;
    }
    return applied;
}

void MemoryIndexDispatcher::OnCommitRequest(std::function<void()> look)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_CommitLook = std::move(look);
}

void MemoryIndexDispatcher::CommitCurrentTransaction()
{
    std::function<void()> look;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        look = m_CommitLook;
    }
    if (look)
        look();
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_CommitRequests;
        m_CommandsAtLastCommitRequest = m_Commands.size();
    }
    m_CommitRequested.notify_all();
}

bool MemoryIndexDispatcher::WaitForCommitRequests(std::uint32_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_CommitRequested.wait_for(lock, timeout, [&] { return m_CommitRequests >= count; });
}

void MemoryIndexDispatcher::AddPending(const CommandPtr& command)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Pending.push_back(command);
}

void MemoryIndexDispatcher::GetPendingCommands(const SourceKey& key, PendingCommands& commands)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto pending = m_Pending.begin(); pending != m_Pending.end();) {
        if ((*pending)->GetSourceKey() == key) {
            commands.push_back(*pending);
            pending = m_Pending.erase(pending);
        } else {
            ++pending;
        }
    }
}

void MemoryIndexDispatcher::AddCommand(const Vorsk::SmartPtr<Command>& command)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Commands.push_back(command);
    WriteJournal(command);
    Apply(command);
}

void MemoryIndexDispatcher::EraseBelow(SourceIndex& index, const std::u16string& uri, Below below)
{
    const std::u16string attachments = uri + u'?';
    const std::u16string children = ChildPrefix(uri);
    for (auto entry = index.lower_bound(uri); entry != index.end();) {
        const std::u16string& held = entry->first;
        bool erase = false;
        if (held == uri || StartsWith(held, attachments))
            erase = true;
        else if (StartsWith(held, children))
            erase = below == Below::All ||
                    (below == Below::Direct && held.find(u'/', children.size()) == std::u16string::npos);
        else if (!StartsWith(held, uri))
            break;
        entry = erase ? index.erase(entry) : std::next(entry);
    }
}

void MemoryIndexDispatcher::Apply(const CommandPtr& command)
{
    SourceIndex& index = m_Index[command->GetSourceKey()];
    const std::u16string& uri = command->GetURI();
    switch (command->GetType()) {
    case Command::ADD:
    case Command::INTERNAL_ADD:
    case Command::ADD_ATTACHMENT: {
        Entry entry;
        entry.Doc = static_cast<CommandWithDocument&>(*command).GetDocument();
        if (!entry.Doc.IsNull()) {
            entry.ModifiedDate = entry.Doc->ModifiedDate();
            entry.RetrievedDate = entry.Doc->RetrievedDate();
            entry.DeleteCount = entry.Doc->DeleteCount();
            entry.Depth = entry.Doc->Depth();
            entry.CRC = entry.Doc->CRC();
        }
        index[uri] = entry;
        break;
    }
    case Command::UPDATE: {
        const auto held = index.find(uri);
        if (held != index.end()) {
            const auto& update = static_cast<const UpdateCommand&>(*command);
            held->second.DeleteCount = update.GetDeleteCount();
            held->second.ModifiedDate = update.GetModifiedDate();
        }
        break;
    }
    case Command::REMOVE_DOCUMENT:
        EraseBelow(index, uri, Below::None);
        break;
    case Command::DELETE_URI:
        EraseBelow(index, uri,
                   static_cast<const DeleteURICommand&>(*command).GetRecursive() ? Below::All : Below::Direct);
        break;
    case Command::REMOVE_OLDER_THAN: {
        const Vorsk::DateTime date = static_cast<const RemoveOlderThanCommand&>(*command).GetOlderThan();
        std::erase_if(index, [&date](const auto& held) { return held.second.RetrievedDate < date; });
        break;
    }
    case Command::REMOVE_SOURCE:
        index.clear();
        break;
    }
}

std::vector<CommandPtr> MemoryIndexDispatcher::Commands() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Commands;
}

std::uint32_t MemoryIndexDispatcher::CommitRequests() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_CommitRequests;
}

std::size_t MemoryIndexDispatcher::CommandsAtLastCommitRequest() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_CommandsAtLastCommitRequest;
}

std::vector<std::u16string> MemoryIndexDispatcher::URIs(const SourceKey& key) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::u16string> uris;
    if (const auto source = m_Index.find(key); source != m_Index.end())
        for (const auto& entry : source->second)
            uris.push_back(entry.first);
    return uris;
}

bool MemoryIndexDispatcher::Holds(const SourceKey& key, const std::u16string& uri) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto source = m_Index.find(key);
    return source != m_Index.end() && source->second.count(uri) != 0;
}

MemoryIndexDispatcher::Entry MemoryIndexDispatcher::Get(const SourceKey& key, const std::u16string& uri) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto source = m_Index.find(key);
    if (source == m_Index.end())
        return Entry();
    const auto held = source->second.find(uri);
    return held == source->second.end() ? Entry() : held->second;
}

void MemoryIndexDispatcher::Put(const SourceKey& key, const std::u16string& uri, const Entry& entry)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Index[key][uri] = entry;
}

std::vector<SourceKey> MemoryIndexDispatcher::StoppedSources() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Stopped;
}

void MemoryIndexDispatcher::StopSource(const SourceKey& key)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopped.push_back(key);
}

void MemoryIndexDispatcher::SourceIsStopped(const SourceKey& key)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::erase(m_Stopped, key);
}

bool MemoryIndexDispatcher::GetDocumentInformation(const SourceKey& key, const std::u16string& uri,
                                                   bool isCaseSensitive, bool withSecurity,
                                                   DocumentInformation& information)
{
    const Entry entry = Get(key, Fold(uri, isCaseSensitive));
    if (!Holds(key, Fold(uri, isCaseSensitive)))
        return false;
    information.SetModifiedDate(entry.ModifiedDate);
    information.SetRetrievedDate(entry.RetrievedDate);
    information.SetDeleteCount(entry.DeleteCount);
    information.SetDepth(entry.Depth);
    information.SetCRC(entry.CRC);
    if (!entry.Doc.IsNull()) {
        information.SetIsReference(entry.Doc->IsReference());
        information.SetConversionFailed(entry.Doc->ConversionFailed());
        information.SetETag(entry.Doc->ETag());
        information.SetURICaption(entry.Doc->URICaption());
        if (withSecurity)
            information.SetSecurityAccess(entry.Doc->DocumentSecurity());
    }
    return true;
}

bool MemoryIndexDispatcher::DocumentIsIndexed(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive)
{
    return Holds(key, Fold(uri, isCaseSensitive));
}

void MemoryIndexDispatcher::GetDocuments(const SourceKey& key, const std::u16string& start, bool isCaseSensitive,
                                         std::uint32_t count, bool withAttachments, std::u16string& next,
                                         DocumentList& documents)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    next.clear();
    const SourceIndex& index = m_Index[key];
    std::uint32_t taken = 0;
    for (auto entry = index.lower_bound(Fold(start, isCaseSensitive)); entry != index.end(); ++entry) {
        if (!withAttachments && IsAttachmentURI(entry->first))
            continue;
        if (count != 0 && taken == count) {
            next = entry->first;
            return;
        }
        ++taken;
        Vorsk::SmartPtr<Document> document =
            entry->second.Doc.IsNull() ? Vorsk::SmartPtr<Document>(new Document()) : entry->second.Doc;
        documents.push_back(Vorsk::SmartPtrToConst<Document>(document));
    }
}

IndexedDocumentType MemoryIndexDispatcher::GetIndexedDocumentType(const SourceKey& key, const std::u16string& uri,
                                                                  bool isCaseSensitive)
{
    std::u16string address = Fold(uri, isCaseSensitive);
    if (!address.empty() && address.back() == u'/')
        address.pop_back();
    std::lock_guard<std::mutex> lock(m_Lock);
    const SourceIndex& index = m_Index[key];
    const auto first = index.lower_bound(address);
    if (first == index.end() || !StartsWith(first->first, address))
        return NOT_INDEXED;
    for (auto entry = first; entry != index.end() && StartsWith(entry->first, address); ++entry) {
        const std::u16string rest = entry->first.substr(address.size());
        if (rest.empty() || rest.front() == u'?')
            return INDEXED_FILE;
        if (rest.front() == u'/')
            return INDEXED_DIRECTORY;
    }
    return NOT_INDEXED;
}

void MemoryIndexDispatcher::GetChildFilesFromURI(const SourceKey& key, const std::u16string& start,
                                                 bool isCaseSensitive, bool withAttachments,
                                                 const std::atomic<bool>& stop, std::uint32_t count,
                                                 const std::u16string& parent, std::u16string& next,
                                                 std::vector<std::u16string>& uris)
{
    const std::u16string prefix = ChildPrefix(Fold(parent, isCaseSensitive));
    const std::u16string from = start.empty() ? prefix : Fold(start, isCaseSensitive);
    std::vector<std::u16string> matches;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const SourceIndex& index = m_Index[key];
        for (auto entry = index.lower_bound(from); entry != index.end() && StartsWith(entry->first, prefix);
             ++entry) {
            if (stop) {
                next.clear();
                return;
            }
            const std::u16string name = entry->first.substr(prefix.size());
            const std::u16string path = name.substr(0, name.find(u'?'));
            if (path.empty() || path.find(u'/') != std::u16string::npos)
                continue;
            if (!withAttachments && path.size() != name.size())
                continue;
            matches.push_back(entry->first);
        }
    }
    TakePage(matches, count, next, uris);
}

void MemoryIndexDispatcher::GetChildDirectoriesFromURI(const SourceKey& key, const std::u16string& start,
                                                       bool isCaseSensitive, const std::atomic<bool>& stop,
                                                       std::uint32_t count, const std::u16string& parent,
                                                       std::u16string& next, std::vector<std::u16string>& uris)
{
    const std::u16string prefix = ChildPrefix(Fold(parent, isCaseSensitive));
    const std::u16string from = start.empty() ? prefix : Fold(start, isCaseSensitive);
    std::set<std::u16string> folders;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const SourceIndex& index = m_Index[key];
        for (auto entry = index.lower_bound(prefix); entry != index.end() && StartsWith(entry->first, prefix);
             ++entry) {
            if (stop) {
                next.clear();
                return;
            }
            const std::u16string name = entry->first.substr(prefix.size());
            const std::size_t slash = name.find(u'/');
            if (slash == std::u16string::npos || name.find(u'?') < slash)
                continue;
            const std::u16string folder = prefix + name.substr(0, slash);
            if (folder >= from)
                folders.insert(folder);
        }
    }
    TakePage(std::vector<std::u16string>(folders.begin(), folders.end()), count, next, uris);
}

void MemoryIndexDispatcher::GetURIsFromSource(const SourceKey& key, const std::u16string& start,
                                              bool withAttachments, const std::atomic<bool>& stop,
                                              std::uint32_t count, std::u16string& next,
                                              std::vector<std::u16string>& uris)
{
    std::vector<std::u16string> matches;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const SourceIndex& index = m_Index[key];
        for (auto entry = index.lower_bound(start); entry != index.end(); ++entry) {
            if (stop) {
                next.clear();
                return;
            }
            if (withAttachments || !IsAttachmentURI(entry->first))
                matches.push_back(entry->first);
        }
    }
    TakePage(matches, count, next, uris);
}

bool MemoryIndexDispatcher::HasChildren(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                        bool anyDepth)
{
    const std::u16string address = Fold(uri, isCaseSensitive);
    const std::u16string prefix = ChildPrefix(address);
    std::lock_guard<std::mutex> lock(m_Lock);
    const SourceIndex& index = m_Index[key];
    for (auto entry = index.lower_bound(address); entry != index.end() && StartsWith(entry->first, address);
         ++entry) {
        if (anyDepth || entry->first == address)
            return true;
        if (StartsWith(entry->first, prefix) && entry->first.find(u'/', prefix.size()) == std::u16string::npos)
            return true;
    }
    return false;
}

} // namespace Tolvan::Testing
