#pragma once
// The token list: the container of the text-analysis engine. The tokenizer
// clears a list, gives it the limits of an analysis context and appends every
// token; key phrases, rhetoric, segments and summaries then read and mark the
// tokens by index, by sentence or through windows.
//
// A list holds long documents in bounded memory:
//   - token records are fixed-size; their texts live in large string buffers
//     owned by the list, never moved or freed before Clear, Load or
//     destruction (a record with two one-character texts keeps them inline);
//   - past a memory limit, counted in records of RECORD_SIZE bytes, every
//     record moves to a disk-spilling buffer while the texts stay in memory.
//     A spilled record is RECORD_SIZE little-endian bytes: its texts are
//     32-bit references into the list's string buffers (character offsets
//     counted over all buffers) or the two inline characters, so no address
//     ever reaches the temporary file;
//   - once spilled, an optional least-recently-used string cache lets
//     repeated texts share one stored copy;
//   - with the word-occurrence rule the list records, for each canonical
//     word, the indexes of the tokens where it occurs.
//
// A list belongs to the one thread that builds or reads it; nothing locks.

#include <VorskLanguage/VorskToken.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace VorskFile {
class DiskBuffer;
}

namespace VorskLanguage::Quorin {

class Context;

class TokenList {
public:
    // The size of one record as the memory limit counts it and as the spill
    // file stores it.
    static constexpr std::uint32_t RECORD_SIZE = 32;
    // Records reserved in memory by a new, cleared or loaded list.
    static constexpr std::uint32_t RESERVED_RECORDS = 4096;
    // The reference of a null text in a spilled record.
    static constexpr std::uint32_t NULL_TEXT_REFERENCE = 0xFFFFFFFF;

    // The token indexes of one word.
    using Positions = Vorsk::FastVector<std::uint32_t>;
    using PositionsRef = Vorsk::RefCount<Positions>;
    // Canonical word (a stored text) -> its token indexes, in code-unit order.
    using WordMap = std::map<std::u16string_view, PositionsRef>;

    // An empty list with every limit 0: the first Add spills.
    TokenList();
    // An empty list with the context's limits.
    explicit TokenList(const Context& context);
    ~TokenList();

    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;

    // Copies the context's token-list settings: processing rules, maximum
    // occurrences per word, string buffer size, string cache size (0 when
    // the cache is off) and memory limit. Tokens, texts and an existing
    // string cache are not touched.
    void SetLimits(const Context& context);

    // Stores a copy of the token (its texts copied into the list's string
    // buffers, or inline) and returns its index.
    std::uint32_t Add(const Token& token);
    // Cuts the list to `count` tokens; the word map, the texts and the
    // cache are kept. A larger count is refused (std::invalid_argument) and
    // changes nothing.
    void Resize(std::uint32_t count);
    // Empties the list; the limits are kept.
    void Clear();
    // Records an occurrence of the word at the token index: a new word is
    // stored (through the string cache when there is one); a known word
    // takes the index while it has fewer than the maximum occurrences (its
    // first occurrence always counts).
    void AddWordOccurence(const std::u16string& word, std::uint32_t index);

    std::uint32_t TokenCount() const { return m_TokenCount; }
    // Loads token `index` (borrowed or inline texts). An index outside the
    // list raises std::out_of_range.
    void GetAt(std::uint32_t index, Token& token) const;
    Token operator[](std::uint32_t index) const
    {
        Token token;
        GetAt(index, token);
        return token;
    }

    // Appends, for each index i of [first, last) whose mask[i - first] is
    // set, the token's raw (raw true) or canonical text, then one blank
    // when i + 1 < last and the token ends before token i + 1 begins in the
    // source; each run of unselected indexes appends "..." once.
    void TextMask(std::uint32_t first, std::uint32_t last, const std::vector<bool>& mask, std::u16string& out,
                  bool raw) const;

    const WordMap& Words() const { return m_Words; }
    bool IsSpilled() const { return m_Spill != nullptr; }
    bool HasStringCache() const { return m_Cache != nullptr; }
    std::size_t StringBufferCount() const { return m_StringBuffers.size(); }

    // The saved forms: binary (records of the token binary form and the
    // word list) or UTF-16 text (token dumps and word lines).
    static void Save(Vorsk::BinaryStreamBuf& buffer, const TokenList& list, bool binary);
    // Resets the list, takes the context's limits and rebuilds the list
    // from the form at the buffer's read position (any other first two
    // bytes load nothing). A damaged binary form raises the end-of-data
    // exception; a damaged text form stops at its first unreadable token
    // dump or word line. What was loaded before stays.
    static void Load(Vorsk::BinaryStreamBuf& buffer, const Context& context, TokenList& list);

private:
    friend class TokenListTestAccess;
    class StringCache;

    struct StringBuffer {
        std::unique_ptr<char16_t[]> characters;
        std::uint32_t size;   // in characters
        std::uint64_t start;  // offset of its first character over all buffers
    };

    // Overwrites record `index` (std::out_of_range outside the list). The
    // record keeps borrowed texts as given; owned texts, and in a spilled
    // list texts the list does not hold, are stored first.
    void UpdateToken(std::uint32_t index, const Token& token);
    // Records an occurrence of a canonical text stored by the list (or held
    // inline, when it is one character long and is stored first).
    void AddStoredWordOccurence(const char16_t* canon, std::uint32_t index);
    const char16_t* StoreString(std::u16string_view text);
    // The stored copy of a text, through the string cache when there is one.
    const char16_t* StoreThroughCache(std::u16string_view text);
    void AppendOccurrence(Positions& positions, std::uint32_t index) const;
    // Resets storage and word map, keeping limits and the cache object.
    void ResetContent();
    // Moves every memory record, and `pending`, to a new spill buffer.
    void SpillRecords(const Token& pending);

    // The spill form of a record and back.
    void PackRecord(const Token& token, unsigned char (&record)[RECORD_SIZE]);
    void UnpackRecord(const unsigned char (&record)[RECORD_SIZE], Token& token) const;
    std::uint32_t TextReference(const char16_t* text);
    const char16_t* TextAt(std::uint32_t reference) const;
    void WriteSpilledRecord(std::uint32_t index, const Token& token);

    std::uint32_t m_OpenHandles = 0;
    std::uint32_t m_TokenCount = 0;
    std::vector<Token> m_Records;
    std::unique_ptr<VorskFile::DiskBuffer> m_Spill;
    WordMap m_Words;
    std::uint32_t m_ProcessingRules = 0;
    std::uint32_t m_MaxOccurrences = 0;
    std::uint32_t m_StringBufferSize = 0;
    std::uint32_t m_StringCacheSize = 0;
    std::uint32_t m_MemoryLimit = 0;
    std::uint32_t m_CharactersUsed = 0;
    std::vector<StringBuffer> m_StringBuffers;
    std::map<const char16_t*, std::size_t> m_BufferByAddress;
    std::unique_ptr<StringCache> m_Cache;
};

} // namespace VorskLanguage::Quorin
