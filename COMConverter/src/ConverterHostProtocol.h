#pragma once
// The converter host's pipe protocol: the calls of IZorvoIndexerConverter
// (IZorvoIndexerConverter.h) as messages between a client and the host that
// serves it, in place of the platform's marshalling.
//
// A client holds two connections: the call connection carries Initialize
// and Convert, the control connection Stop, UseNewConfig and Priority, so
// that those reach a conversion under way. Every message is one pipe
// message (VorskWindows/VorskNamedPipe.h) beginning with its code (u32);
// integers little-endian, wide strings in the binary stream's form; a block
// is a u32 byte count and that many bytes, read in bounded pieces as they
// arrive (a count the message does not back ends in
// BinaryStreamGetEOFException).
//
//   client to host
//     INITIALIZE      block: the initialisation stream
//     CONVERT         block: the document stream
//     STOP
//     USE_NEW_CONFIG  block: the new-configuration stream
//     PRIORITY        block: the priority stream
//     ENTRY_REPLY     i32 result, then the getter's value (below)
//   host to client
//     RESULT          i32 result; after INITIALIZE u32 build; after CONVERT
//                     i32 state and block: the result stream
//     ENTRY_CALL      u32 operation and its arguments: an operation on the
//                     Convert's log entry, during that Convert; a getter
//                     waits for ENTRY_REPLY
//     LOG_CALL        u32 operation, u64 entry id, [i32 change for
//                     ENTRY_CHANGED], the entry's snapshot: an entry logged
//                     beside the Convert's entry, in its log
//
// Entry operations and their arguments (getters marked *, with the value
// of their reply): CLOSE, CANCEL, IS_CLOSED* (i16), GET_LOG* (u8: the entry
// has a log), SET_FIELD (name, value), GET_FIELD* (name; value),
// SET_SEVERITY (i32), GET_SEVERITY* (i32), SET_DATE_TIME (i32),
// GET_DATE_TIME* (i32), SET_DURATION (f64), GET_DURATION* (f64),
// SET_PROGRESS (f64), GET_PROGRESS* (f64), SET_COMMENT (text), GET_COMMENT*
// (text), ENUM_FIELDS* (text: the names joined with "|").

#include <COMConverter/COMConverterExceptions.h>
#include <COMConverter/COMConverterExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskCOM {
struct IVorskLogEntryCallInterface;
}

namespace Tolvan {

// A message out of the protocol: an unknown code, or a reply where none is
// due.
VORSK_DECLARE_EXCEPTION(ConverterHostProtocolException, Vorsk::CallInterfaceException);

} // namespace Tolvan

namespace Tolvan::ConverterHostProtocol {

// The host's pipe: this prefix and a new UUID.
inline constexpr char PIPE_PREFIX[] = "KytoConverterHost-";

enum Message : std::uint32_t {
    INITIALIZE = 1,
    CONVERT = 2,
    STOP = 3,
    USE_NEW_CONFIG = 4,
    PRIORITY = 5,
    ENTRY_REPLY = 6,
    RESULT = 101,
    ENTRY_CALL = 102,
    LOG_CALL = 103,
};

enum EntryOperation : std::uint32_t {
    ENTRY_CLOSE = 1,
    ENTRY_CANCEL = 2,
    ENTRY_IS_CLOSED = 3,
    ENTRY_GET_LOG = 4,
    ENTRY_SET_FIELD = 5,
    ENTRY_GET_FIELD = 6,
    ENTRY_SET_SEVERITY = 7,
    ENTRY_GET_SEVERITY = 8,
    ENTRY_SET_DATE_TIME = 9,
    ENTRY_GET_DATE_TIME = 10,
    ENTRY_SET_DURATION = 11,
    ENTRY_GET_DURATION = 12,
    ENTRY_SET_PROGRESS = 13,
    ENTRY_GET_PROGRESS = 14,
    ENTRY_SET_COMMENT = 15,
    ENTRY_GET_COMMENT = 16,
    ENTRY_ENUM_FIELDS = 17,
};

// Whether the operation waits for the client's ENTRY_REPLY.
bool IsGetter(std::uint32_t operation) noexcept;

enum LogOperation : std::uint32_t {
    LOG_ENTRY_ADDED = 1,
    LOG_ENTRY_CLOSED = 2,
    LOG_ENTRY_CANCELLED = 3,
    LOG_ENTRY_CHANGED = 4,
};

// What a log receives of an entry: its values as they stand.
struct EntrySnapshot {
    std::u16string comment;
    std::int32_t severity = 0;
    std::int32_t dateTime = 0;
    double duration = 0;
    double progress = 0;
    std::vector<std::pair<std::u16string, std::u16string>> fields;

    // The values of a COM entry; what it does not give stays empty.
    static EntrySnapshot Of(VorskCOM::IVorskLogEntryCallInterface& entry);
    // Gives them to a COM entry (fields, then the others).
    void ApplyTo(VorskCOM::IVorskLogEntryCallInterface& entry) const;
};

// Fields are read one by one as they arrive.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const EntrySnapshot& snapshot);
COMCONVERTER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, EntrySnapshot& snapshot);

// A block of the bytes of `source` from its first one (its read position
// is moved), or of `count` bytes at `bytes`.
void WriteBlock(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& source);
void WriteBlock(Vorsk::BinaryStream& stream, const void* bytes, std::uint32_t count);
// Appends a block's bytes to `target`, in pieces of at most 64 KiB.
void ReadBlock(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& target);

// A request the host reads from a client.
struct Request {
    std::uint32_t code = 0;
};

// The host's request reader: the code, and for the requests that carry
// one, their block into `block` (emptied first). A code that is no request
// throws ConverterHostProtocolException; the message's end is left to the
// caller. (Exported for the fuzz target.)
COMCONVERTER_EXPORT Request ReadRequest(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& block);

} // namespace Tolvan::ConverterHostProtocol
