#include "MaildirReadAhead.h"

#include <PlatformMAPI/MAPITags.h>
#include <PlatformMAPI/MaildirProvider.h>

#include <Platform/OleTime.h>

#include <VorskNetworkHelper/VorskMailHeader.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace Platform::MailModel {

namespace {

// How much nicer than the thread that starts them the reading threads are.
constexpr int READ_AHEAD_NICENESS = 10;

// Another name of the folder's files of the unique part `name.unique` (its
// flags changed since it was listed), in cur/ or new/, the part it is in
// into `part`; false when there is none.
bool FindByUniquePart(const MessageFileName& name, MaildirFolders::Part& part, std::string& found)
{
    for (const MaildirFolders::Part each : {MaildirFolders::CUR, MaildirFolders::NEW}) {
        WalkedFolder::Ptr folder;
        if (name.folders->Open(name.dirName, each, folder) != 0)
            continue;
        std::vector<WalkedFolder::Entry> entries;
        folder->List(entries);
        for (const WalkedFolder::Entry& entry : entries)
            if (MaildirUniquePart(entry.name) == name.unique && (each != name.part || entry.name != name.name)) {
                part = each;
                found = entry.name;
                return true;
            }
    }
    return false;
}

// Opens the file `file` of the part `part` of the message's folder: 0, or
// an errno value (ELOOP for a link, logged).
int OpenMessageFile(const MessageFileName& name, MaildirFolders::Part part, const std::string& file,
                    WalkedFolder::Ptr& folder, OwnedDescriptor& descriptor)
{
    if (const int error = name.folders->Open(name.dirName, part, folder))
        return error;
    const int error = folder->OpenFile(file, O_RDONLY, descriptor);
    if (error == ELOOP)
        name.folders->LinkPassedOver(folder->Path(), file);
    return error;
}

// The file's bytes up to its end, or up to the first failure, with the
// lines of its header block past the bounds of one (MailHeader::
// HeaderBound) left out as they are read, so that they never take memory;
// `cut` says whether any was. The header block ends at its first empty line
// (a lone CR counts as empty), as the header reader ends it. A file no
// larger than the byte bound is read whole (the parse bounds its header).
std::string ReadBounded(int descriptor, std::uint64_t size, bool& cut)
{
    constexpr std::size_t CHUNK = 64 * 1024;
    constexpr std::size_t HEADER_BYTES = VorskNetwork::MailHeader::MAXIMUM_HEADER_BYTES;
    enum class Stage { HEADER, SKIPPING, BODY };
    // A file no larger than the byte bound costs no more than it: it is read
    // whole, and its header bounded as it is parsed.
    Stage stage = size <= HEADER_BYTES ? Stage::BODY : Stage::HEADER;
    cut = false;
    VorskNetwork::MailHeader::HeaderBound bound;
    std::string bytes;
    std::string line;             // the header line being read, without its LF
    std::size_t skippedLine = 0;  // bytes of the line being skipped so far
    bool skippedCR = false;       // and whether they are a lone CR
    const std::unique_ptr<char[]> chunk(new char[CHUNK]);
    std::uint64_t done = 0;
    for (;;) {
        const std::uint64_t left = size > done ? size - done : 0;
        if (stage == Stage::BODY && left > 0) {
            // The rest of the file as stated goes straight into the bytes.
            const std::size_t at = bytes.size();
            bytes.resize(at + static_cast<std::size_t>(left));
            const ssize_t got = ::read(descriptor, bytes.data() + at, static_cast<std::size_t>(left));
            bytes.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::uint64_t>(got);
            continue;
        }
        const ssize_t got = ::read(descriptor, chunk.get(), CHUNK);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
        std::string_view rest(chunk.get(), static_cast<std::size_t>(got));
        while (!rest.empty() && stage != Stage::BODY) {
            const std::size_t lineFeed = rest.find('\n');
            if (stage == Stage::HEADER) {
                if (lineFeed == std::string_view::npos) {
                    line.append(rest);
                    rest = {};
                    if (line.size() >= HEADER_BYTES) {
                        // A line that cannot be kept, however it ends.
                        cut = true;
                        stage = Stage::SKIPPING;
                        skippedLine = line.size();
                        skippedCR = false;
                        std::string().swap(line);
                    }
                    break;
                }
                line.append(rest.substr(0, lineFeed));
                rest.remove_prefix(lineFeed + 1);
                const bool empty = line.empty() || line == "\r";
                if (empty || bound.Keep(line, line.size() + 1)) {
                    bytes += line;
                    bytes += '\n';
                    if (empty)
                        stage = Stage::BODY;
                } else {
                    cut = true;
                    stage = Stage::SKIPPING;
                    skippedLine = 0;
                    skippedCR = false;
                }
                line.clear();
                continue;
            }
            // Skipping up to the first empty line, which is kept.
            if (lineFeed == std::string_view::npos) {
                skippedCR = skippedLine == 0 && rest == "\r";
                skippedLine += rest.size();
                break;
            }
            const bool loneCR = (skippedLine == 0 && lineFeed == 1 && rest[0] == '\r') || (skippedCR && lineFeed == 0);
            if ((skippedLine == 0 && lineFeed == 0) || loneCR) {
                bytes += loneCR ? "\r\n" : "\n";
                stage = Stage::BODY;
            }
            skippedLine = 0;
            skippedCR = false;
            rest.remove_prefix(lineFeed + 1);
        }
        if (stage == Stage::BODY)
            bytes.append(rest);
    }
    // A header that never ends: its last line as far as it went.
    if (stage == Stage::HEADER && !line.empty() && bound.Keep(line, line.size()))
        bytes += line;
    return bytes;
}

} // namespace

std::string MaildirUniquePart(const std::string& fileName)
{
    const auto info = fileName.find(':');
    return info == std::string::npos ? fileName : fileName.substr(0, info);
}

MessageFile ReadMessageFile(const MessageFileName& name, std::uint64_t largest, ParseGate& gate)
{
    MessageFile file;
    WalkedFolder::Ptr folder;
    OwnedDescriptor descriptor;
    int error = OpenMessageFile(name, name.part, name.name, folder, descriptor);
    if (error == ENOENT) {
        MaildirFolders::Part part = name.part;
        std::string found;
        if (FindByUniquePart(name, part, found))
            error = OpenMessageFile(name, part, found, folder, descriptor);
    }
    struct stat status {};
    if (error != 0 || ::fstat(descriptor.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return file;
    file.stated = true;
    file.modified = status.st_mtime;
    file.size = status.st_size;
    KernelReaders readers;
    if (folder->ReadersOf(descriptor.Get(), status, name.folders->Groups(), readers) == 0)
        file.readers = std::move(readers);
    if (static_cast<std::uint64_t>(status.st_size) > largest)
        return file;
    // Reads block as usual from here on.
    ::fcntl(descriptor.Get(), F_SETFL, ::fcntl(descriptor.Get(), F_GETFL) & ~O_NONBLOCK);
    // A file larger than the read-ahead's budget is read and parsed by one
    // thread at a time: what it costs once parsed is its bytes at least.
    std::unique_lock<std::mutex> alone(gate.lock, std::defer_lock);
    if (static_cast<std::uint64_t>(status.st_size) > gate.alone)
        alone.lock();
    bool cut = false;
    std::string text = ReadBounded(descriptor.Get(), static_cast<std::uint64_t>(status.st_size), cut);
    file.message = ParseMaildirMessage(std::move(text), cut ? 1 : 0);
    file.read = true;
    return file;
}

namespace {

// The readers' form in PR_KYTO_READERS.
Bytes ReadersProperty(const KernelReaders& readers)
{
    Bytes bytes(1, '\x01');
    for (const std::vector<SidBytes>& side : {readers.AllowedSids(), readers.DeniedSids()}) {
        bytes += static_cast<char>(side.size() & 0xFF);
        bytes += static_cast<char>((side.size() >> 8) & 0xFF);
        for (const SidBytes& sid : side)
            bytes.append(sid.begin(), sid.end());
    }
    return bytes;
}

} // namespace

void PutMessageFile(Message& message, MessageFile&& file)
{
    if (file.stated) {
        message.properties.Set(PR_LAST_MODIFICATION_TIME, FileTimeOfUnixSeconds(file.modified));
        message.properties.Set(PR_MESSAGE_DELIVERY_TIME, FileTimeOfUnixSeconds(file.modified));
        message.properties.Set(PR_MESSAGE_SIZE, file.size);
    }
    message.properties.Set(PR_KYTO_READERS, ReadersProperty(file.readers));
    if (file.read)
        PutParsedMessage(message, std::move(file.message));
}

MaildirReadAhead::MaildirReadAhead(unsigned threads, std::size_t window, std::uint64_t budget,
                                   std::uint64_t largest)
    : m_ThreadCount(threads), m_Window(window), m_Budget(budget), m_Largest(largest)
{
    m_Gate.alone = budget;
}

MaildirReadAhead::~MaildirReadAhead()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Stopping = true;
    }
    m_WorkChanged.notify_all();
    for (std::thread& thread : m_Threads)
        thread.join();
}

MessageFile MaildirReadAhead::Take(const FileList& files, std::size_t index)
{
    const MessageFileName& name = (*files)[index];
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        Ahead(guard, files, index);
        auto slot = m_Slots.find(name.path);
        if (slot != m_Slots.end() && slot->second.state == State::READING) {
            ++m_Takers;
            m_FileRead.wait(guard, [&] {
                slot = m_Slots.find(name.path);
                return slot == m_Slots.end() || slot->second.state != State::READING;
            });
            --m_Takers;
        }
        if (slot != m_Slots.end()) {
            const bool done = slot->second.state == State::DONE;
            MessageFile file = std::move(slot->second.file);
            const bool overBudget = m_WaitingBytes >= m_Budget;
            m_WaitingBytes -= slot->second.bytes;
            // A queued file is no longer read ahead: the thread that meets
            // it finds no slot.
            m_Slots.erase(slot);
            if (overBudget && m_WaitingBytes < m_Budget)
                m_WorkChanged.notify_all();
            if (done)
                return file;
        }
    }
    return ReadMessageFile(name, m_Largest, m_Gate);
}

void MaildirReadAhead::Ahead(std::unique_lock<std::mutex>& guard, const FileList& files, std::size_t index)
{
    if (m_ThreadCount == 0 || m_Window == 0)
        return;
    std::size_t from = index + 1;
    if (m_AheadList == files.get() && m_AheadEnd > from) {
        if (m_AheadEnd - from > m_Window / 2)
            return;
        from = m_AheadEnd;
    }
    const std::size_t end = std::min(files->size(), index + 1 + m_Window);
    m_AheadList = files.get();
    m_AheadEnd = end;
    bool queued = false;
    for (; from < end; ++from) {
        const MessageFileName& name = (*files)[from];
        const auto [slot, added] = m_Slots.try_emplace(name.path);
        if (!added)
            continue;
        slot->second.name = name;
        slot->second.serial = m_NextSerial++;
        m_Order.emplace_back(slot->second.serial, name.path);
        m_Queue.push_back(name.path);
        queued = true;
    }
    const bool dropped = DropOldest();
    if (!queued) {
        if (dropped)
            m_WorkChanged.notify_all();
        return;
    }
    if (m_Threads.empty()) {
        try {
            for (unsigned thread = 0; thread < m_ThreadCount; ++thread)
                m_Threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer threads read ahead; with none, each file is read when
            // its message is opened.
        }
        // Each thread is made nicer first thing; none reads before.
        m_FileRead.wait(guard, [this] { return m_Niced == m_Threads.size(); });
    }
    m_WorkChanged.notify_all();
}

bool MaildirReadAhead::DropOldest()
{
    bool dropped = false;
    while (m_Slots.size() > 4 * m_Window && !m_Order.empty()) {
        const auto [serial, path] = m_Order.front();
        const auto slot = m_Slots.find(path);
        if (slot == m_Slots.end() || slot->second.serial != serial) {
            m_Order.pop_front();
            continue;
        }
        // A file being read is the oldest left: what follows waits for it.
        if (slot->second.state == State::READING)
            break;
        m_Order.pop_front();
        m_WaitingBytes -= slot->second.bytes;
        m_Slots.erase(slot);
        dropped = true;
    }
    // The age list keeps no more than what it names, and what it named.
    while (m_Order.size() > 8 * m_Window && !m_Order.empty()) {
        const auto slot = m_Slots.find(m_Order.front().second);
        if (slot != m_Slots.end() && slot->second.serial == m_Order.front().first)
            break;
        m_Order.pop_front();
    }
    return dropped;
}

void MaildirReadAhead::Work()
{
    // Reading ahead is work that may not be needed: it yields to the
    // threads that do what is needed now.
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(niceness + READ_AHEAD_NICENESS, 19));
    std::unique_lock<std::mutex> guard(m_Lock);
    ++m_Niced;
    m_FileRead.notify_all();
    for (;;) {
        m_WorkChanged.wait(guard,
                           [this] { return m_Stopping || (!m_Queue.empty() && m_WaitingBytes < m_Budget); });
        if (m_Stopping)
            return;
        const std::string path = std::move(m_Queue.front());
        m_Queue.pop_front();
        auto slot = m_Slots.find(path);
        if (slot == m_Slots.end() || slot->second.state != State::QUEUED)
            continue;
        slot->second.state = State::READING;
        const MessageFileName name = slot->second.name;
        guard.unlock();
        MessageFile file;
        bool failed = false;
        try {
            file = ReadMessageFile(name, m_Largest, m_Gate);
        } catch (...) {
            // Read again by the one who opens it, who then meets the failure.
            failed = true;
        }
        guard.lock();
        slot = m_Slots.find(path);
        if (slot != m_Slots.end()) {
            slot->second.state = failed ? State::FAILED : State::DONE;
            slot->second.file = std::move(file);
            slot->second.bytes = failed ? 0 : HeldBytes(slot->second.file.message);
            m_WaitingBytes += slot->second.bytes;
        }
        if (m_Takers != 0)
            m_FileRead.notify_all();
    }
}

} // namespace Platform::MailModel
