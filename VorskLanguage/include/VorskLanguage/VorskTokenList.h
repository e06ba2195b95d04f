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
//     Its file lies in the context's token-list folder (TokenListTempPath),
//     else in DefaultTempPath(): a caller that runs under an account of its
//     own names a folder of that account, whatever its environment says;
//     A spilled record is RECORD_SIZE little-endian bytes: its texts are
//     32-bit references into the list's string buffers (character offsets
//     counted over all buffers) or the two inline characters, so no address
//     ever reaches the temporary file;
//   - a spilled list reads its records back a block of 2048 at a time and
//     keeps the four blocks used last in memory, as records and as tokens
//     (576 KiB); an update of a held record changes the block, which is
//     written back when it goes: the analysis steps walk runs of
//     neighbouring tokens, so most reads and updates cost neither a stream
//     access nor the decoding of a record;
//   - once spilled, an optional least-recently-used string cache lets
//     repeated texts share one stored copy;
//   - with the word-occurrence rule the list records, for each canonical
//     word, the indexes of the tokens where it occurs.
//
// Reading and updating (the analysis steps reach the tokens only so):
//   - TokenConstIterator: an index and a cached copy of the token there,
//     loaded on first look; moving costs nothing. On a spilled list a
//     first look outside the blocks held is one seek and one block read,
//     so steps walk in order.
//   - Sentence and SentenceConstIterator: runs of tokens with one sentence
//     number (a return to an earlier number starts a new sentence).
//   - Word and WordConstIterator: the entries of the word map.
//   - UpdatableToken: a counted, writable copy of one token, written back
//     when its last reference goes (or at once by GetValidIterator).
//   - TokenListWindow (below): the same over a range of the list.
// Iterators, sentences, words and windows refer to their list and must not
// outlive it. Indexes outside the list raise std::out_of_range.
//
// A list belongs to the one thread that builds or reads it; nothing locks.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskToken.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskVector.h>

#include <VorskBase/VorskSmartPtr.h>

#include <array>
#include <cstdint>
#include <iosfwd>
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

class VORSKLANGUAGE_EXPORT TokenList {
public:
    // The size of one record as the memory limit counts it and as the spill
    // file stores it.
    static constexpr std::uint32_t RECORD_SIZE = 32;
    // Records reserved in memory by a new, cleared or loaded list.
    static constexpr std::uint32_t RESERVED_RECORDS = 4096;
    // The reference of a null text in a spilled record.
    static constexpr std::uint32_t NULL_TEXT_REFERENCE = 0xFFFFFFFF;

    // The token indexes of one word.
    using WordPositions = Vorsk::FastVector<std::uint32_t>;
    using WordPositionsRef = Vorsk::RefCount<WordPositions>;
    // Canonical word (a stored text) -> its token indexes, in code-unit order.
    using WordMap = std::map<std::u16string_view, WordPositionsRef>;

    class TokenConstIterator {
    public:
        // No list, index 0.
        TokenConstIterator() = default;

        // Same list and index; the cached token is not compared.
        bool operator==(const TokenConstIterator& other) const
        {
            return m_List == other.m_List && m_Index == other.m_Index;
        }
        bool operator!=(const TokenConstIterator& other) const { return !(*this == other); }
        // By list address, then by index.
        bool operator<(const TokenConstIterator& other) const;
        bool operator<=(const TokenConstIterator& other) const { return !(other < *this); }
        bool operator>(const TokenConstIterator& other) const { return other < *this; }
        bool operator>=(const TokenConstIterator& other) const { return !(*this < other); }
        int operator-(const TokenConstIterator& other) const
        {
            return static_cast<int>(m_Index) - static_cast<int>(other.m_Index);
        }

        TokenConstIterator& operator++() { return Move(1); }
        TokenConstIterator& operator--() { return Move(-1); }
        TokenConstIterator operator++(int);
        TokenConstIterator operator--(int);
        TokenConstIterator& operator+=(int n) { return Move(n); }
        TokenConstIterator& operator-=(int n) { return Move(-n); }
        TokenConstIterator operator+(int n) const;
        TokenConstIterator operator-(int n) const;

        // The token (loaded on first look).
        Token operator*() const { return *operator->(); }
        // Valid until the iterator moves or ends.
        const Token* operator->() const;
        // The token at index + n.
        Token operator[](int n) const;

        std::uint32_t Index() const { return m_Index; }
        const TokenList* List() const { return m_List; }

    private:
        friend class TokenList;
        TokenConstIterator(const TokenList* list, std::uint32_t index) : m_List(list), m_Index(index) {}
        TokenConstIterator& Move(int n)
        {
            m_Index = static_cast<std::uint32_t>(static_cast<std::int64_t>(m_Index) + n);
            m_Loaded = false;
            return *this;
        }

        const TokenList* m_List = nullptr;
        std::uint32_t m_Index = 0;
        mutable bool m_Loaded = false;
        mutable Token m_Token;
    };

    // A run of tokens with one sentence number: [begin, end).
    class Sentence {
    public:
        Sentence() = default;
        Sentence(const TokenList* list, const TokenConstIterator& begin, const TokenConstIterator& end)
            : m_List(list), m_Begin(begin), m_End(end)
        {
        }
        virtual ~Sentence();
        Sentence(const Sentence&) = default;
        Sentence& operator=(const Sentence&) = default;

        TokenConstIterator TokensBegin() const { return m_Begin; }
        TokenConstIterator TokensEnd() const { return m_End; }
        // The sentence number of its first token.
        std::uint32_t SentenceNumber() const { return m_Begin->SentenceNumber(); }
        // Appends the raw text of its tokens (as TokenList::Text).
        void Text(std::u16string& out) const;

    protected:
        const TokenList* m_List = nullptr;
        TokenConstIterator m_Begin;
        TokenConstIterator m_End;
    };

    class SentenceConstIterator : public Sentence {
    public:
        SentenceConstIterator() = default;
        // The sentence that starts at `start`.
        SentenceConstIterator(const TokenList* list, const TokenConstIterator& start);
        // The given bounds.
        SentenceConstIterator(const TokenList* list, const TokenConstIterator& begin, const TokenConstIterator& end)
            : Sentence(list, begin, end)
        {
        }

        bool operator==(const SentenceConstIterator& other) const
        {
            return m_Begin == other.m_Begin && m_End == other.m_End;
        }
        bool operator!=(const SentenceConstIterator& other) const { return !(*this == other); }
        const Sentence& operator*() const { return *this; }
        const Sentence* operator->() const { return this; }
        // The next sentence: it begins at the old end.
        SentenceConstIterator& operator++();
        SentenceConstIterator operator++(int);
    };

    // An entry of the word map: the canonical text (held by the list) and
    // its token indexes.
    class Word {
    public:
        Word() = default;
        Word(std::u16string_view canonText, const WordPositionsRef& positions)
            : m_CanonText(canonText), m_Positions(positions)
        {
        }

        std::u16string_view CanonText() const { return m_CanonText; }
        const WordPositions& Positions() const { return *m_Positions; }
        const Word* operator->() const { return this; }

    private:
        std::u16string_view m_CanonText;
        WordPositionsRef m_Positions;
    };

    class WordConstIterator {
    public:
        WordConstIterator() = default;
        explicit WordConstIterator(WordMap::const_iterator position) : m_Position(position) {}

        bool operator==(const WordConstIterator& other) const { return m_Position == other.m_Position; }
        bool operator!=(const WordConstIterator& other) const { return !(*this == other); }
        Word operator*() const { return Word(m_Position->first, m_Position->second); }
        Word operator->() const { return **this; }
        WordConstIterator& operator++()
        {
            ++m_Position;
            return *this;
        }
        WordConstIterator operator++(int)
        {
            WordConstIterator old = *this;
            ++m_Position;
            return old;
        }

    private:
        WordMap::const_iterator m_Position;
    };

    // A writable copy of one token, counted; written back into the list
    // when the last reference is released. Changes go through the token's
    // setters; texts are changed only to texts that live as long as the
    // list. The list must outlive it.
    class UpdatableToken : public Token, public Vorsk::RefCounted {
    public:
        UpdatableToken(const UpdatableToken&) = delete;
        UpdatableToken& operator=(const UpdatableToken&) = delete;

        // Writes the token back now (the object stays) and returns a fresh
        // iterator at its index, which reads the update.
        TokenConstIterator GetValidIterator();
        std::uint32_t Index() const { return m_Index; }

    protected:
        friend class TokenList;
        UpdatableToken(TokenList* list, std::uint32_t index);
        // Writes back; a failure to write (a spilled list whose file
        // failed) loses the update, as a destructor cannot report it.
        ~UpdatableToken() override;

    private:
        TokenList* m_List;
        std::uint32_t m_Index;
    };
    using UpdatableTokenPtr = Vorsk::SmartPtr<UpdatableToken>;

    // An empty list with every limit 0: the first Add spills.
    TokenList();
    // An empty list with the context's limits.
    explicit TokenList(const Context& context);
    ~TokenList();

    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;

    // Copies the context's token-list settings: processing rules, maximum
    // occurrences per word, string buffer size, string cache size (0 when
    // the cache is off), memory limit and the folder of the spill file
    // (used at the next spill). Tokens, texts and an existing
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
    // Loads token `index` (borrowed or inline texts). Inline for a list in
    // memory: the analysis steps read every token many times.
    void GetAt(std::uint32_t index, Token& token) const
    {
        if (!m_Spill && index < m_TokenCount) {
            token = m_Records[index];
            return;
        }
        GetSpilledOrOutOfRange(index, token);
    }
    Token operator[](std::uint32_t index) const
    {
        Token token;
        GetAt(index, token);
        return token;
    }

    TokenConstIterator TokensBegin() const { return TokenConstIterator(this, 0); }
    TokenConstIterator TokensEnd() const { return TokenConstIterator(this, m_TokenCount); }
    // True at index 0, else when the token before has another sentence
    // number.
    bool IsSentenceBeginning(const TokenConstIterator& it) const;
    // True when no later token with another word position follows in the
    // same sentence: the next token whose word position differs from the
    // token's has another sentence number, or there is none.
    bool IsSentenceEnd(const TokenConstIterator& it) const;
    // Sets `out` on the last token of the sentence holding `it`.
    void LastTokenOfSentence(const TokenConstIterator& it, TokenConstIterator& out) const;
    SentenceConstIterator SentencesBegin() const { return SentenceConstIterator(this, TokensBegin()); }
    SentenceConstIterator SentencesEnd() const { return SentenceConstIterator(this, TokensEnd(), TokensEnd()); }

    WordConstIterator WordsBegin() const { return WordConstIterator(m_Words.begin()); }
    WordConstIterator WordsEnd() const { return WordConstIterator(m_Words.end()); }
    // The word-map entry of a canonical text; false (word untouched) when
    // absent.
    bool FindWord(const std::u16string& canonText, Word& word) const;

    // Appends the raw (raw true) or canonical texts of [first, last), one
    // blank wherever a token ends before the next begins in the source.
    void Text(std::uint32_t first, std::uint32_t last, std::u16string& out, bool raw) const;

    // A writable copy of the token, counted (one reference held).
    UpdatableTokenPtr UpdateToken(std::uint32_t index);
    UpdatableTokenPtr UpdateToken(const TokenConstIterator& it) { return UpdateToken(it.Index()); }
    // The number of updatable tokens not yet written back.
    std::uint32_t OpenHandles() const { return m_OpenHandles; }

    // Empties the string cache; stored texts stay valid.
    void ClearCache();
    // Eight lines of statistics: token count, string buffers, atomic tokens,
    // non-stop words, their average canonical length, tokens whose raw and
    // canonical texts are one stored string, sentences.
    void DumpStats(std::ostream& out) const;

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
    friend class Tokenizer;
    class StringCache;

    struct StringBuffer {
        std::unique_ptr<char16_t[]> characters;
        std::uint32_t size;   // in characters
        std::uint64_t start;  // offset of its first character over all buffers
    };

    // Overwrites record `index`. The record keeps borrowed texts as given;
    // owned texts, and in a spilled list texts the list does not hold, are
    // stored first.
    void UpdateToken(std::uint32_t index, const Token& token);
    // Writes an updatable token back and counts it closed.
    void ReleaseUpdatableToken(std::uint32_t index, const Token& token);
    // Whether the list was given limits (a string buffer size and a memory
    // limit).
    bool LimitsSets() const { return m_StringBufferSize != 0 && m_MemoryLimit != 0; }
    // Records an occurrence of a canonical text stored by the list (or held
    // inline, when it is one character long and is stored first).
    void AddStoredWordOccurence(const char16_t* canon, std::uint32_t index);
    const char16_t* StoreString(std::u16string_view text);
    // The stored copy of a text, through the string cache when there is one.
    const char16_t* StoreThroughCache(std::u16string_view text);
    void AppendOccurrence(WordPositions& positions, std::uint32_t index) const;
    // Resets storage and word map, keeping limits and the cache object.
    void ResetContent();
    // Moves every memory record, and `pending`, to a new spill buffer.
    void SpillRecords(const Token& pending);

    // The spill form of a record and back.
    void PackRecord(const Token& token, unsigned char (&record)[RECORD_SIZE]);
    // `record`: RECORD_SIZE bytes.
    void UnpackRecord(const unsigned char* record, Token& token) const;
    std::uint32_t TextReference(const char16_t* text);
    const char16_t* TextAt(std::uint32_t reference) const;
    void WriteSpilledRecord(std::uint32_t index, const Token& token);

    // The blocks of spilled records held in memory.
    static constexpr std::uint32_t SPILL_BLOCK_RECORDS = 2048;
    static constexpr std::size_t SPILL_HELD_BLOCKS = 4;
    static constexpr std::uint32_t NO_BLOCK = 0xFFFFFFFF;
    struct SpillBlock {
        std::uint32_t first = NO_BLOCK;  // index of its first record
        std::uint32_t count = 0;         // records it holds
        std::uint64_t used = 0;          // when it was used last
        bool dirty = false;              // written since it was read
        std::vector<unsigned char> bytes; // its records
        std::vector<Token> tokens;       // the same, decoded
    };
    // GetAt on a spilled list, or past the end (std::out_of_range).
    void GetSpilledOrOutOfRange(std::uint32_t index, Token& token) const;
    // The spilled token at `index` (< the token count), its block read
    // when it is not held (the block used least recently written back
    // first, when it was written).
    const Token& SpilledToken(std::uint32_t index) const;
    void WriteBack(SpillBlock& block) const;
    void ForgetSpilledBlocks() const;

    std::uint32_t m_OpenHandles = 0;
    std::uint32_t m_TokenCount = 0;
    std::vector<Token> m_Records;
    std::unique_ptr<VorskFile::DiskBuffer> m_Spill;
    mutable std::array<SpillBlock, SPILL_HELD_BLOCKS> m_SpillBlocks;
    mutable std::uint64_t m_SpillUses = 0;
    mutable std::size_t m_LastBlock = 0;
    WordMap m_Words;
    std::uint32_t m_ProcessingRules = 0;
    std::uint32_t m_MaxOccurrences = 0;
    std::uint32_t m_StringBufferSize = 0;
    std::uint32_t m_StringCacheSize = 0;
    std::uint32_t m_MemoryLimit = 0;
    // Empty: DefaultTempPath().
    std::string m_SpillFolder;
    std::uint32_t m_CharactersUsed = 0;
    std::vector<StringBuffer> m_StringBuffers;
    std::map<const char16_t*, std::size_t> m_BufferByAddress;
    std::unique_ptr<StringCache> m_Cache;
};

} // namespace VorskLanguage::Quorin
