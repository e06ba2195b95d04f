#pragma once
// The byte tokenizer that document parsers, the MIME reader and the
// protocol clients put over a binary stream buffer.
//
// The parser reads its buffer in blocks of 4096 bytes and only ever holds
// the current block. Fetches consume bytes up to a delimiter byte, a
// delimiter sequence, a byte of a set or a byte outside a set, or a given
// number of bytes, copying what they consume into the keyword (the first
// 4096 bytes of a fetch; the last bytes of what overflowed it are kept as
// the unsaved data), into a caller's memory buffer, and into the record
// while record fetching is on. Fetches return true when the delimiter or
// the count was reached, false when the data ended first (everything up to
// the end is then consumed and stored). The end of the data is not an
// error; exceptions of the buffer pass through.
//
// Without case sensitivity the ASCII letters match their other case, and
// nothing else is folded. The bytes of a delimiter sequence after its first
// are always matched without regard to ASCII case.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VorskFile {

class MemoryBuffer;

class VORSKFILE_EXPORT BinaryStreamParser {
public:
    // How a delimited fetch uses its delimiter string.
    enum FetchMode : std::int32_t {
        FETCH_SEQUENCE = 0,  // stop at the sequence (a byte when it has one)
        FETCH_UNTIL_NOT = 1, // a set: stop at the first byte not in it
        FETCH_UNTIL = 2,     // a set: stop at the first byte in it
    };

    static constexpr std::uint32_t BLOCK_SIZE = 4096;
    static constexpr std::uint32_t KEYWORD_SIZE = 4096;
    static constexpr std::uint32_t UNSAVED_SIZE = 128;

    // Both rewind the buffer (dropping its pushed-back bytes) to read it
    // from its start. Neither the buffer nor the stream is owned.
    BinaryStreamParser(Vorsk::BinaryStreamBuf& buffer, bool caseSensitive);
    BinaryStreamParser(Vorsk::BinaryStream& stream, bool caseSensitive);
    ~BinaryStreamParser();
    BinaryStreamParser(const BinaryStreamParser&) = delete;
    BinaryStreamParser& operator=(const BinaryStreamParser&) = delete;

    void SetCaseSensitive(bool caseSensitive) { m_CaseSensitive = caseSensitive; }
    bool IsCaseSensitive() const { return m_CaseSensitive; }
    // Zero bytes are dropped as blocks are read: they reach no output and
    // are not counted in the stream offset.
    void IgnoreNulls(bool ignore) { m_IgnoreNulls = ignore; }
    // Turning it off also empties the record.
    void SetRecordFetching(bool on);

    // Rewinds to the start of the buffer and empties the keyword and the
    // unsaved data; the flags and the record stay.
    void Reset();
    // Positions the parser so that the next byte consumed is the byte at
    // `offset` of the buffer's data; past the end it stands at the end.
    void Seek(std::uint32_t offset);

    // Consumes exactly `count` bytes; `newRecord` empties the record first.
    bool Fetch(std::uint32_t count, bool store, bool newRecord);
    // Up to the next byte equal to `delimiter`, which stays unconsumed.
    bool FetchTo(char delimiter, bool store);
    // As FetchTo with store; only when the byte was found, `out` receives the keyword.
    bool FetchTo(char delimiter, std::string& out);
    // Up to and including the next occurrence of the sequence.
    bool FetchBeyond(std::string_view delimiter, bool store);
    bool FetchBeyond(std::string_view delimiter, std::string& out);
    // Up to the first byte in `set`, which stays unconsumed.
    bool FetchUntil(std::string_view set, bool store);
    bool FetchUntil(std::string_view set, std::string& out);
    // Up to the first byte not in `set`, which stays unconsumed.
    bool FetchUntilNot(std::string_view set, bool store);
    bool FetchUntilNot(std::string_view set, std::string& out);

    // The same fetches, appending what they consume to the memory buffer
    // held by `into` (created when empty). With `removeNulls` zero bytes are
    // left out; bytes of `skip` (zero-terminated, or null) at the front of
    // what the fetch consumes are left out, and replaced by one space when
    // `spaceForSkipped` is set.
    bool FetchIntoTo(Vorsk::RefCount<MemoryBuffer>& into, std::string_view delimiter, const char* skip,
                     bool removeNulls, bool spaceForSkipped);
    bool FetchIntoBeyond(Vorsk::RefCount<MemoryBuffer>& into, std::string_view delimiter, const char* skip,
                         bool removeNulls, bool spaceForSkipped);
    bool FetchIntoUntil(Vorsk::RefCount<MemoryBuffer>& into, std::string_view set, const char* skip,
                        bool removeNulls, bool spaceForSkipped);
    bool FetchIntoUntilNot(Vorsk::RefCount<MemoryBuffer>& into, std::string_view set, const char* skip,
                           bool removeNulls, bool spaceForSkipped);

    // The keyword, always zero-terminated.
    const char* GetKeywordBuffer() const { return m_Keyword; }
    std::uint32_t GetKeywordLen() const { return m_KeywordLength; }
    // Sets the keyword to the first `length` bytes of `text` (0: up to its
    // terminating zero), at most 4096; bytes after a zero in the text are zeros.
    void SetKeywordBuffer(const char* text, std::uint32_t length);
    const char* GetUnsavedData() const { return m_Unsaved; }
    std::uint32_t GetUnsavedDataLen() const { return m_UnsavedLength; }

    // Offset in the buffer's data of the next byte to consume.
    std::uint32_t GetCurrentStreamOffset() const { return m_StreamOffset; }
    // The next byte, unconsumed; 0 at the end of the data.
    char GetCurrentChar();

    std::uint32_t GetRecordFetchingSize() const;
    // Appends `count` bytes (0: all) of the record from `offset` to the destination.
    void GetRecordFetchingContent(MemoryBuffer& destination, std::uint32_t offset, std::uint32_t count);
    void GetRecordFetchingContent(std::string& destination, std::uint32_t offset, std::uint32_t count);
    void ClearFetchingBuffer();

private:
    struct Delimited;

    bool FetchDelimited(const Delimited& fetch);
    // Loads the next block behind the `keep` unconsumed bytes of the
    // current one; false when the data has ended (the kept bytes stay).
    bool ReadData(std::uint32_t keep = 0);
    bool VerifyData();
    void KeywordSafeAppend(const std::uint8_t* bytes, std::uint32_t count);
    void StoreFetchedData(const std::uint8_t* bytes, std::uint32_t count);
    void ClearKeywordBuffer();
    void ClearRecord();
    void CopyBuffer(std::string& out) const;
    std::uint32_t BlockLeft() const;

    Vorsk::BinaryStreamBuf& m_Buffer;
    Vorsk::RefCount<MemoryBuffer> m_Record;
    // The next unconsumed byte in the block, or null when none is loaded.
    const std::uint8_t* m_Current = nullptr;
    std::uint8_t m_Block[BLOCK_SIZE];
    std::uint32_t m_BlockLength = 0;
    char m_Keyword[KEYWORD_SIZE + 1];
    std::uint32_t m_KeywordLength = 0;
    char m_Unsaved[UNSAVED_SIZE + 1];
    std::uint32_t m_UnsavedLength = 0;
    bool m_CaseSensitive;
    std::uint32_t m_StreamOffset = 0;
    bool m_RecordFetching = false;
    bool m_IgnoreNulls = false;
};

} // namespace VorskFile
