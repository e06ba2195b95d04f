#pragma once
// The message files of a Maildir store read and parsed ahead of the one
// who opens them, on threads of their own: a mail store is mostly read in
// the order its folders list their messages, and reading a file and
// parsing its MIME structure is most of what opening a message costs. The
// threads touch no world: what they give is put into a message under the
// world's lock when it is opened (PutParsedMessage), so a message opened
// reads as it would have read if it had been read then.
//
// The threads run nicer than the one that starts them (reading ahead may
// not be needed; the work that is needed now goes first). What is read
// ahead is bounded: at most `window` files ahead of the last
// one asked for, and no new file read while what waits to be taken holds
// more than `budget` bytes once parsed (HeldBytes); a file larger than the
// budget is read and parsed by one thread at a time. What is never taken (a reader that
// stopped or went elsewhere) is dropped once more than four windows wait.

#include "MaildirFolders.h"
#include "MaildirParse.h"

#include <Platform/KernelReaders.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Platform::MailModel {

// Names one message file: the store's folders, its folder ("INBOX" or a
// dot-named folder) and part (cur/ or new/) and its name there, its unique
// part (the name before ":2,") and the path it was listed under (what the
// read-ahead knows it by).
struct MessageFileName {
    std::shared_ptr<MaildirFolders> folders;  // shared by the store's files
    std::string dirName;
    MaildirFolders::Part part = MaildirFolders::CUR;
    std::string name;
    std::string unique;
    std::string path;
};

// The unique part of a message file name: what comes before ":2,".
std::string MaildirUniquePart(const std::string& fileName);

// A message file as read.
struct MessageFile {
    // The file's status could be read: its modification time and size.
    bool stated = false;
    std::int64_t modified = 0;  // Unix seconds
    std::int64_t size = 0;
    // Its bytes were read and parsed into `message`.
    bool read = false;
    ParsedMessage message;
    // Who the kernel lets read the file (its folders above included); no
    // one but root when the file could not be opened.
    Platform::KernelReaders readers = Platform::KernelReaders::Nobody();
};

// Files larger than `alone` bytes are read and parsed one at a time, each
// holding `lock`: the threads that read ahead and the one that opens a
// message share a gate.
struct ParseGate {
    std::uint64_t alone = 0;
    std::mutex lock;
};

// Reads the file, opened in its folder's descriptor without following a
// link and without blocking, a regular file only (checked on the open file
// before anything is read; a link is passed over and logged): when it is
// gone from where it was listed (its flags changed), the file of the same
// unique part in cur/ or new/. Its status, readers and bytes all come from
// the one descriptor. Files larger than `largest` bytes are stated but not
// read. The lines of the header block past the bounds of one are left out
// as the file is read (they never take memory) and counted as one part
// left out.
MessageFile ReadMessageFile(const MessageFileName& name, std::uint64_t largest, ParseGate& gate);

// Puts what was read into the message: the file's times and size, its
// readers (PR_KYTO_READERS), then what the file holds.
void PutMessageFile(Message& message, MessageFile&& file);

class MaildirReadAhead {
public:
    MaildirReadAhead(unsigned threads, std::size_t window, std::uint64_t budget, std::uint64_t largest);
    // Stops the threads; what they read is dropped.
    ~MaildirReadAhead();
    MaildirReadAhead(const MaildirReadAhead&) = delete;
    MaildirReadAhead& operator=(const MaildirReadAhead&) = delete;

    // The files of one folder, in the order they are listed.
    using FileList = std::shared_ptr<const std::vector<MessageFileName>>;

    // The file at `index` of `files`, read: the one read ahead, waited for
    // while a thread reads it, else read now on the calling thread. The
    // files after it, up to the window, are read ahead.
    MessageFile Take(const FileList& files, std::size_t index);

private:
    enum class State { QUEUED, READING, DONE, FAILED };
    struct Slot {
        MessageFileName name;
        State state = State::QUEUED;
        std::uint64_t serial = 0;
        std::uint64_t bytes = 0;
        MessageFile file;
    };

    // Queues the files after `index` up to the window once fewer than half
    // of them are queued; `guard` holds m_Lock.
    void Ahead(std::unique_lock<std::mutex>& guard, const FileList& files, std::size_t index);
    // Drops the oldest files no one took beyond four windows; whether any was.
    bool DropOldest();
    void Work();

    const unsigned m_ThreadCount;
    const std::size_t m_Window;
    const std::uint64_t m_Budget;
    const std::uint64_t m_Largest;
    ParseGate m_Gate;

    mutable std::mutex m_Lock;
    std::condition_variable m_WorkChanged;  // what the threads wait for
    std::condition_variable m_FileRead;     // what a caller of Take or Ahead waits for
    std::uint32_t m_Takers = 0;             // callers waiting for a file being read
    std::size_t m_Niced = 0;                // threads that made themselves nicer
    const void* m_AheadList = nullptr;      // the list read ahead last
    std::size_t m_AheadEnd = 0;             // and the end of what was queued of it
    bool m_Stopping = false;
    std::unordered_map<std::string, Slot> m_Slots;  // by path
    std::deque<std::string> m_Queue;                 // paths to read, in order
    std::deque<std::pair<std::uint64_t, std::string>> m_Order;  // slots by age
    std::uint64_t m_NextSerial = 1;
    std::uint64_t m_WaitingBytes = 0;
    std::vector<std::thread> m_Threads;
};

} // namespace Platform::MailModel
