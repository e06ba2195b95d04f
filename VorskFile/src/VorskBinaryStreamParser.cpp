/*
 * Reads a binary stream buffer one block at a time and cuts it into pieces: a given count of
 * bytes, or everything up to a delimiter or a set of bytes. Counted reads go through Fetch,
 * delimited ones through FetchDelimited, where a Scanner finds the stop byte; both take bytes from
 * m_Block and ask ReadData for more. What they consume can go to the keyword buffer, to the record
 * and, for delimited fetches, to a caller's MemoryBuffer. m_Current and m_StreamOffset have to
 * advance together, and a reload makes older pointers into m_Block stale.
 */
#include <VorskFile/VorskBinaryStreamParser.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace VorskFile {

namespace {

constexpr std::uint32_t RECORD_CHUNK_SIZE = 1024;

// Compares byte values instead of calling isalpha, so the locale has no say and bytes from 0x80 up
// are not letters.
bool IsAsciiLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Flipping bit 0x20 turns 'A' (0x41) into 'a' (0x61) and back. Non-letters must pass unchanged:
// '1' (0x31) would become 0x11.
std::uint8_t SwapCase(std::uint8_t c)
{
    return IsAsciiLetter(c) ? static_cast<std::uint8_t>(c ^ 0x20) : c;
}

// The range check keeps distinct bytes distinct: with bit 0x20 set, '[' (0x5B) would compare equal
// to '{' (0x7B).
std::uint8_t Fold(std::uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c | 0x20) : c;
}

// Finds the first byte at which a delimited fetch stops, from a table of
// the 256 byte values, or with memchr when a single value stops it.
class Scanner {
public:
    Scanner(const std::uint8_t* bytes, std::uint32_t length, BinaryStreamParser::FetchMode mode,
            bool caseSensitive)
    {
        // A sequence stops at its first byte.
        const std::uint32_t members = mode == BinaryStreamParser::FETCH_SEQUENCE ? std::min(length, 1u) : length;
        // FETCH_UNTIL_NOT stops at a byte outside the set, the other modes at one inside it. With
        // an empty set, FETCH_UNTIL therefore runs to the end of the data and FETCH_UNTIL_NOT
        // stops at once.
        const bool stopInside = mode != BinaryStreamParser::FETCH_UNTIL_NOT;
        // Most fetches stop at one or two bytes (a delimiter in either case):
        // those are searched directly, without building the byte table.
        if (stopInside) {
            for (std::uint32_t i = 0; i < members && m_FewCount >= 0; ++i) {
                AddFew(bytes[i]);
                if (!caseSensitive)
                    AddFew(SwapCase(bytes[i]));
            }
            // m_Stop stays unset on this path, so Find has to look at m_FewCount before it touches
            // the table.
            if (m_FewCount > 0)
                return;
        }
        m_FewCount = -1;
        bool in[256] = {};
        for (std::uint32_t i = 0; i < members; ++i) {
            in[bytes[i]] = true;
            if (!caseSensitive)
                in[SwapCase(bytes[i])] = true;
        }
        // One comparison serves both senses: members stop the fetch when stopInside is true, all
        // other bytes when it is false.
        for (int c = 0; c < 256; ++c)
            m_Stop[c] = in[c] == stopInside;
    }

    // A null result means that no byte in [from, end) stops the fetch, so the whole range is data.
    const std::uint8_t* Find(const std::uint8_t* from, const std::uint8_t* end) const
    {
        if (m_FewCount == 1)
            return static_cast<const std::uint8_t*>(std::memchr(from, m_Few[0], static_cast<std::size_t>(end - from)));
        if (m_FewCount > 1) {
            for (; from < end; ++from)
                for (int i = 0; i < m_FewCount; ++i)
                    if (*from == m_Few[i])
                        return from;
            return nullptr;
        }
        for (; from < end; ++from)
            if (m_Stop[*from])
                return from;
        return nullptr;
    }

private:
    static constexpr int MAX_FEW = 4;

    // Adds a stop byte to the short list; more than MAX_FEW turns the list off.
    void AddFew(std::uint8_t c)
    {
        // A byte without case arrives twice with the same value. Dropping the repeat leaves ':' as
        // a single entry, which keeps the memchr path open for it.
        for (int i = 0; i < m_FewCount; ++i)
            if (m_Few[i] == c)
                return;
        if (m_FewCount == MAX_FEW) {
            m_FewCount = -1;
            return;
        }
        m_Few[m_FewCount++] = c;
    }

    // The stop bytes when there are at most MAX_FEW of them (-1: use m_Stop).
    std::uint8_t m_Few[MAX_FEW] = {};
    int m_FewCount = 0;
    bool m_Stop[256];
};

bool InSkipSet(const char* skip, std::uint8_t c)
{
    // strchr also matches the terminator of `skip`, so without the test for 0 a NUL byte would
    // count as a member of the set.
    return c != 0 && std::strchr(skip, static_cast<char>(c)) != nullptr;
}

} // namespace

// One delimited fetch: what stops it and where its bytes go.
struct BinaryStreamParser::Delimited {
    // Only a view: the bytes have to live until the fetch returns.
    std::string_view delimiter;
    FetchMode mode;
    bool store;
    // Null when no caller's buffer takes part. The RefCount it points to may itself be null; the
    // buffer is then created when the first bytes arrive.
    Vorsk::RefCount<MemoryBuffer>* into = nullptr;
    // NUL-terminated set of bytes to drop ahead of the first byte that is stored in `into`.
    const char* skip = nullptr;
    bool removeNulls = false;
    // Puts one space in front of the data when leading bytes were dropped, and only if something
    // follows them.
    bool spaceForSkipped = false;
};

BinaryStreamParser::BinaryStreamParser(Vorsk::BinaryStreamBuf& buffer, bool caseSensitive)
    : m_Buffer(buffer), m_CaseSensitive(caseSensitive)
{
    Reset();
}

BinaryStreamParser::BinaryStreamParser(Vorsk::BinaryStream& stream, bool caseSensitive)
    : BinaryStreamParser(stream.GetBuffer(), caseSensitive)
{
}

BinaryStreamParser::~BinaryStreamParser() = default;

// Turning recording off empties the record, so its content has to be taken before that.
void BinaryStreamParser::SetRecordFetching(bool on)
{
    m_RecordFetching = on;
    if (!on)
        ClearRecord();
}

// A null m_Current marks that no block is loaded, which makes the next fetch read from the
// buffer's start. The record is not emptied here.
void BinaryStreamParser::Reset()
{
    m_Current = nullptr;
    m_BlockLength = 0;
    std::memset(m_Keyword, 0, sizeof m_Keyword);
    m_KeywordLength = 0;
    std::memset(m_Unsaved, 0, sizeof m_Unsaved);
    m_UnsavedLength = 0;
    m_Buffer.DropLookAhead();
    m_Buffer.SeekG(0);
    m_StreamOffset = 0;
}

void BinaryStreamParser::Seek(std::uint32_t offset)
{
    if ((m_Buffer.GetMode() & 3) == 3) {
        // Load the block that holds the byte before the offset, so that
        // the parser stands inside a loaded block.
        std::uint32_t blockStart = offset / BLOCK_SIZE * BLOCK_SIZE;
        std::uint32_t rest = offset - blockStart;
        // An offset on a block boundary is reached from the block before it. With blocks of 4096
        // bytes, offset 8192 gives blockStart 4096 and rest 4096, while offset 5000 gives 4096 and
        // 904.
        if (rest == 0 && offset != 0) {
            blockStart -= BLOCK_SIZE;
            rest = BLOCK_SIZE;
        }
        Reset();
        m_Buffer.SeekG(blockStart);
        // Fetch adds the bytes it passes to this count, so it has to hold the block's start first.
        m_StreamOffset = blockStart;
        Fetch(rest, false, true);
    } else {
        // Here the offset is reached by reading from the start and discarding, so the cost grows
        // with the offset.
        Reset();
        Fetch(offset, false, true);
    }
}

// ---- Blocks ------------------------------------------------------------------------

std::uint32_t BinaryStreamParser::BlockLeft() const
{
    return m_Current != nullptr ? static_cast<std::uint32_t>(m_Block + m_BlockLength - m_Current) : 0;
}

// Refills m_Block behind the `keep` unread bytes, which move from m_Current to its front. The
// result says whether new bytes came in, not whether the block holds any: with `keep` 3 at the end
// of the data it is false, yet those 3 bytes stay readable at m_Current.
bool BinaryStreamParser::ReadData(std::uint32_t keep)
{
    if (keep != 0 && m_Current != m_Block)
        std::memmove(m_Block, m_Current, keep);
    m_BlockLength = keep;
    for (;;) {
        if (!m_Buffer.HasLookAhead() && m_Buffer.EndOfFile())
            break;
        const std::uint32_t read = m_Buffer.Get(m_Block + keep, BLOCK_SIZE - keep);
        std::uint32_t length = read;
        // A read of nothing but NULs shrinks to length 0, and the loop then reads again; taken as
        // it is, it would look like the end of the data.
        if (m_IgnoreNulls) {
            std::uint8_t* const start = m_Block + keep;
            length = static_cast<std::uint32_t>(std::remove(start, start + read, std::uint8_t{0}) - start);
        }
        m_BlockLength = keep + length;
        // A buffer that is not at its end but yields nothing ends the data too.
        if (length != 0 || read == 0)
            break;
    }
    const bool loaded = m_BlockLength > keep;
    m_Current = m_BlockLength != 0 ? m_Block : nullptr;
    return loaded;
}

bool BinaryStreamParser::VerifyData()
{
    if (BlockLeft() != 0)
        return true;
    return ReadData();
}

// Loads a block if needed but consumes nothing. The result 0 stands for the end of the data as
// well as for a NUL byte.
char BinaryStreamParser::GetCurrentChar()
{
    if (!VerifyData())
        return 0;
    return static_cast<char>(*m_Current);
}

// ---- Outputs -------------------------------------------------------------------------

void BinaryStreamParser::ClearKeywordBuffer()
{
    m_KeywordLength = 0;
    m_Keyword[0] = 0;
}

void BinaryStreamParser::KeywordSafeAppend(const std::uint8_t* bytes, std::uint32_t count)
{
    const std::uint32_t fits = std::min(count, KEYWORD_SIZE - m_KeywordLength);
    if (fits != 0) {
        std::memcpy(m_Keyword + m_KeywordLength, bytes, fits);
        m_KeywordLength += fits;
        // The terminator may land at index KEYWORD_SIZE, so the array needs one byte more than
        // that.
        m_Keyword[m_KeywordLength] = 0;
        m_UnsavedLength = 0;
        m_Unsaved[0] = 0;
    }
    if (fits < count) {
        // Keep the last bytes of the run that overflowed, 128 at most.
        const std::uint32_t tail = std::min(count, UNSAVED_SIZE);
        // Older bytes make room for newer ones. With 128 bytes held and a tail of 28, keep is 100:
        // the last 100 move to the front and the 28 follow them.
        if (m_UnsavedLength + tail > UNSAVED_SIZE) {
            const std::uint32_t keep = UNSAVED_SIZE - tail;
            std::memmove(m_Unsaved, m_Unsaved + m_UnsavedLength - keep, keep);
            m_UnsavedLength = keep;
        }
        std::memcpy(m_Unsaved + m_UnsavedLength, bytes + count - tail, tail);
        m_UnsavedLength += tail;
        m_Unsaved[m_UnsavedLength] = 0;
    }
}

// A length of 0 means the text's own length. A text shorter than `length` is padded with zeros
// that count as content: "ab" with length 5 gives a keyword length of 5.
void BinaryStreamParser::SetKeywordBuffer(const char* text, std::uint32_t length)
{
    if (length == 0)
        length = static_cast<std::uint32_t>(std::strlen(text));
    length = std::min(length, KEYWORD_SIZE);
    const std::size_t copied = strnlen(text, length);
    std::memcpy(m_Keyword, text, copied);
    std::memset(m_Keyword + copied, 0, length - copied);
    m_Keyword[length] = 0;
    m_KeywordLength = length;
}

void BinaryStreamParser::StoreFetchedData(const std::uint8_t* bytes, std::uint32_t count)
{
    if (m_Record.IsNull())
        m_Record = Vorsk::RefCount<MemoryBuffer>(new MemoryBuffer(RECORD_CHUNK_SIZE));
    m_Record->Put(bytes, count);
}

// Only the content goes; the MemoryBuffer object stays for the next fetch.
void BinaryStreamParser::ClearRecord()
{
    if (!m_Record.IsNull() && m_Record->Size() != 0)
        m_Record->Clear();
}

void BinaryStreamParser::ClearFetchingBuffer()
{
    ClearRecord();
}

std::uint32_t BinaryStreamParser::GetRecordFetchingSize() const
{
    return m_Record.IsNull() ? 0 : m_Record->Size();
}

// A count of 0 asks for everything from `offset` on. If nothing was ever recorded, the destination
// is left as it is.
void BinaryStreamParser::GetRecordFetchingContent(MemoryBuffer& destination, std::uint32_t offset,
                                                  std::uint32_t count)
{
    if (m_Record.IsNull())
        return;
    m_Record->SeekG(offset);
    m_Record->Copy(destination, count == 0 ? 0xFFFFFFFFu : count);
}

void BinaryStreamParser::GetRecordFetchingContent(std::string& destination, std::uint32_t offset,
                                                  std::uint32_t count)
{
    if (m_Record.IsNull())
        return;
    m_Record->SeekG(offset);
    m_Record->Copy(destination, count == 0 ? 0xFFFFFFFFu : count);
}

// Uses the stored length, so NUL bytes inside the keyword survive. Bytes that did not fit into the
// keyword buffer are not part of the result.
void BinaryStreamParser::CopyBuffer(std::string& out) const
{
    out.assign(m_Keyword, m_KeywordLength);
}

// ---- Fetches ---------------------------------------------------------------------------

bool BinaryStreamParser::Fetch(std::uint32_t count, bool store, bool newRecord)
{
    // Comes before the clearing, so a fetch tried at the end of the data leaves the earlier
    // keyword and record intact.
    if (!VerifyData())
        return false;
    if (store)
        ClearKeywordBuffer();
    if (newRecord)
        ClearRecord();
    for (;;) {
        const std::uint32_t piece = std::min(count, BlockLeft());
        if (store)
            KeywordSafeAppend(m_Current, piece);
        if (m_RecordFetching)
            StoreFetchedData(m_Current, piece);
        count -= piece;
        m_Current += piece;
        m_StreamOffset += piece;
        // Tested before the reload, so a count that ends exactly at the block's end does not load
        // another block.
        if (count == 0)
            return true;
        // The data ended short of the count. The bytes up to there have been consumed and handed
        // to the outputs all the same.
        if (!ReadData())
            return false;
    }
}

// On success the parser stands on the stop byte, or on the last byte of a sequence; that byte is
// not consumed. On false the data ran out, and all of it has gone to the outputs.
bool BinaryStreamParser::FetchDelimited(const Delimited& fetch)
{
    const auto* delimiter = reinterpret_cast<const std::uint8_t*>(fetch.delimiter.data());
    const auto length = static_cast<std::uint32_t>(fetch.delimiter.size());
    // A sequence shorter than a block always leaves ReadData room for at least one new byte while
    // a partial match is kept.
    if (fetch.mode == FETCH_SEQUENCE && (length == 0 || length >= BLOCK_SIZE))
        throw std::invalid_argument("BinaryStreamParser : a delimiter sequence of 1 to 4095 bytes is needed!");
    const Scanner scanner(delimiter, length, fetch.mode, m_CaseSensitive);

    ClearRecord();
    ClearKeywordBuffer();
    bool firstPiece = true;
    bool skipped = false;

    // Hands a run of consumed bytes to the keyword, the record and `into`.
    const auto deliver = [&](const std::uint8_t* bytes, std::uint32_t count, bool foundInBlock) {
        if (fetch.store)
            KeywordSafeAppend(bytes, count);
        if (m_RecordFetching)
            StoreFetchedData(bytes, count);
        if (fetch.into == nullptr)
            return;
        // A run lies within one block, so the filtered copy cannot outgrow this array.
        std::uint8_t kept[BLOCK_SIZE];
        const std::uint8_t* out = bytes;
        std::uint32_t outLength = count;
        // Most runs hold no NUL: they are handed on without the copy.
        if (fetch.removeNulls && std::memchr(bytes, 0, count) != nullptr) {
            outLength = static_cast<std::uint32_t>(std::remove_copy(bytes, bytes + count, kept, std::uint8_t{0}) - kept);
            out = kept;
        }
        // firstPiece stays true until a byte is stored, so leading skip bytes are dropped even
        // when they stretch over several blocks.
        if (firstPiece && fetch.skip != nullptr) {
            while (outLength != 0 && InSkipSet(fetch.skip, *out)) {
                ++out;
                --outLength;
                skipped = true;
            }
        }
        if (outLength == 0)
            return;
        Vorsk::RefCount<MemoryBuffer>& into = *fetch.into;
        if (into.IsNull()) {
            // A run that ended at a stop byte is probably complete and gets a close fit: 20 bytes
            // ask for 21. A run cut off by the block's end will probably grow, so the same 20
            // bytes ask for 128.
            std::uint32_t chunk = std::min(count + 1, BLOCK_SIZE);
            if (!foundInBlock)
                chunk = std::max(chunk, 128u);
            into = Vorsk::RefCount<MemoryBuffer>(new MemoryBuffer(chunk));
        }
        if (firstPiece && skipped && fetch.spaceForSkipped)
            into->Put(" ", 1);
        into->Put(out, outLength);
        firstPiece = false;
    };

    for (;;) {
        if (!VerifyData())
            return false;
        const std::uint8_t* const end = m_Block + m_BlockLength;
        const std::uint8_t* const found = scanner.Find(m_Current, end);
        const std::uint8_t* const pieceEnd = found != nullptr ? found : end;
        const auto piece = static_cast<std::uint32_t>(pieceEnd - m_Current);
        if (piece != 0)
            deliver(m_Current, piece, found != nullptr);
        m_StreamOffset += piece;
        m_Current = pieceEnd;
        if (found == nullptr)
            continue;
        if (length == 1 || fetch.mode != FETCH_SEQUENCE)
            return true;

        // The rest of the sequence, matched without regard to ASCII case.
        // When the block ends inside it, the bytes from the first one on
        // move to the front of the next block, so the match goes on in one
        // block and a failed match resumes right after the first byte.
        for (;;) {
            // Take "--end" with "--e" left in the block: all 3 bytes match, ReadData(3) moves them
            // to the front, and the comparison starts over with more bytes behind them.
            const std::uint32_t available = BlockLeft();
            const std::uint32_t compared = std::min(available, length);
            std::uint32_t i = 1;
            while (i < compared && Fold(m_Current[i]) == Fold(delimiter[i]))
                ++i;
            if (i < compared)
                break; // no match
            if (compared == length) {
                m_Current += length - 1;
                m_StreamOffset += length - 1;
                return true;
            }
            if (!ReadData(available)) {
                // The data ended inside a partial match: those bytes are data.
                deliver(m_Current, available, false);
                m_StreamOffset += available;
                m_Current = nullptr;
                m_BlockLength = 0;
                return false;
            }
        }
        // Not the sequence: its first byte is data, and the search resumes after it.
        deliver(m_Current, 1, false);
        // Advancing by one byte finds overlapping starts. For "aab" in "aaab" the match fails at
        // the third byte, the first 'a' becomes data, and the search from the second 'a' succeeds.
        ++m_Current;
        ++m_StreamOffset;
    }
}

bool BinaryStreamParser::FetchTo(char delimiter, bool store)
{
    return FetchDelimited(Delimited{std::string_view(&delimiter, 1), FETCH_SEQUENCE, store});
}

// On false `out` keeps its old value, while the keyword buffer holds what was read.
bool BinaryStreamParser::FetchTo(char delimiter, std::string& out)
{
    if (!FetchTo(delimiter, true))
        return false;
    CopyBuffer(out);
    return true;
}

// FetchDelimited stops on the delimiter's last byte, which is still in the block, so the one-byte
// Fetch needs no check. It does not store, which leaves the keyword as fetched.
bool BinaryStreamParser::FetchBeyond(std::string_view delimiter, bool store)
{
    if (!FetchDelimited(Delimited{delimiter, FETCH_SEQUENCE, store}))
        return false;
    // The delimiter's last byte.
    Fetch(1, false, true);
    return true;
}

bool BinaryStreamParser::FetchBeyond(std::string_view delimiter, std::string& out)
{
    if (!FetchBeyond(delimiter, true))
        return false;
    CopyBuffer(out);
    return true;
}

// The stop byte stays unread, so calling again with the same set succeeds at once without moving;
// the caller has to consume it.
bool BinaryStreamParser::FetchUntil(std::string_view set, bool store)
{
    return FetchDelimited(Delimited{set, FETCH_UNTIL, store});
}

bool BinaryStreamParser::FetchUntil(std::string_view set, std::string& out)
{
    if (!FetchUntil(set, true))
        return false;
    CopyBuffer(out);
    return true;
}

bool BinaryStreamParser::FetchUntilNot(std::string_view set, bool store)
{
    return FetchDelimited(Delimited{set, FETCH_UNTIL_NOT, store});
}

bool BinaryStreamParser::FetchUntilNot(std::string_view set, std::string& out)
{
    if (!FetchUntilNot(set, true))
        return false;
    CopyBuffer(out);
    return true;
}

// The keyword buffer is cleared and stays empty. Skipping and NUL removal affect `into` alone; the
// record gets the bytes as they were read.
bool BinaryStreamParser::FetchIntoTo(Vorsk::RefCount<MemoryBuffer>& into, std::string_view delimiter,
                                     const char* skip, bool removeNulls, bool spaceForSkipped)
{
    return FetchDelimited(Delimited{delimiter, FETCH_SEQUENCE, false, &into, skip, removeNulls, spaceForSkipped});
}

bool BinaryStreamParser::FetchIntoBeyond(Vorsk::RefCount<MemoryBuffer>& into, std::string_view delimiter,
                                         const char* skip, bool removeNulls, bool spaceForSkipped)
{
    if (!FetchDelimited(Delimited{delimiter, FETCH_SEQUENCE, false, &into, skip, removeNulls, spaceForSkipped}))
        return false;
    Fetch(1, false, true);
    return true;
}

bool BinaryStreamParser::FetchIntoUntil(Vorsk::RefCount<MemoryBuffer>& into, std::string_view set,
                                        const char* skip, bool removeNulls, bool spaceForSkipped)
{
    return FetchDelimited(Delimited{set, FETCH_UNTIL, false, &into, skip, removeNulls, spaceForSkipped});
}

// `into` can still be null after a true result, when no byte was left to store in it.
bool BinaryStreamParser::FetchIntoUntilNot(Vorsk::RefCount<MemoryBuffer>& into, std::string_view set,
                                           const char* skip, bool removeNulls, bool spaceForSkipped)
{
    return FetchDelimited(Delimited{set, FETCH_UNTIL_NOT, false, &into, skip, removeNulls, spaceForSkipped});
}

} // namespace VorskFile
