#pragma once
// "config.trn", the configuration transaction file: the changes applied to
// the configuration in memory since the current configuration file was
// saved, so that a restart can apply them again. It lies in the folder of
// the current file, exists while such changes are pending, and is deleted
// by the configuration's commit.
//
// The file is a plain sequence of change records with no header, count or
// terminator, appended request after request in the order of each
// request's list. A record is the stream form of a ChangeConfig:
//
//   Action u32 | Name | Path | Type | IsValueSequence (1 byte, 0 or 1) |
//   Value | ID u32
//
// integers little-endian; each string a u16 count of UTF-16 units (or
// 0xFFFF and a u32 count, for 0xFFFF units or more) and the units.
//
// Only whole requests are ever kept: the records of a request that fails
// are cut back off. A crash while records are appended can leave the last
// record cut short; that torn tail ends the file: reading gives the whole
// records before it and cuts it off, and so does the next append.
//
// The file is created with mode 0600 and held under an exclusive lock while
// it is read or written; every change is flushed to the disk before the
// file is closed. The change requests and the start-up replay use it under
// the instance's locks; nothing here is synchronised.

#include <KytoInstance/KytoInstanceExport.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class KYTOINSTANCE_EXPORT ConfigTransactionFile {
public:
    using Change = RequestChangeConfig::ChangeConfig;

    // What reading found.
    struct Contents {
        // The whole records, in file order.
        std::vector<Change> Changes;
        // The bytes they take, from the start.
        std::uint32_t WholeLength = 0;
        // The bytes after them: a record cut short.
        std::uint32_t TornLength = 0;
    };

    // Where the file stood before an append, to cut it back to.
    struct Mark {
        std::uint32_t Length = 0;
        bool Created = false;
    };

    // The file in the folder of `currentConfigFile`.
    explicit ConfigTransactionFile(const std::string& currentConfigFile);

    const std::string& Path() const noexcept { return m_Path; }
    bool Exists() const;

    // The records of `records` from its get position to its end; a record
    // that the end cuts short is the torn tail. Memory grows with the bytes
    // that are there, whatever a count claims.
    static Contents Parse(Vorsk::BinaryStreamBuf& records);
    // The stream form of `changes`, as they are appended.
    static std::string Encode(const std::vector<Change>& changes);

    // Every whole record of the file, cutting a torn tail off it; a missing
    // file reads as empty. File errors raise the file library's exceptions.
    Contents Read() const;
    // Appends `records` (whole records, possibly none), creating the file
    // when it is missing, and returns where it stood before. File errors
    // (VorskFile::FileNotEnoughFreeSpace for a full disk) leave it as it
    // was, as far as the disk allows.
    Mark Append(const std::string& records) const;
    // Cuts the file back to where an append found it: a file the append
    // created is removed.
    void CutBack(const Mark& mark) const;

    // Called after every piece (at most 32768 bytes) that any append of
    // the process writes, with the bytes of that append written so far
    // (null: none); crash tests stop a process there.
    static void SetAppendObserver(void (*observer)(std::uint32_t written));

private:
    std::string m_Path;
};

} // namespace Tolvan
