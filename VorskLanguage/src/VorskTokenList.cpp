// The token list's storage: records in memory or spilled to disk, string
// buffers, the string cache and the word map.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskLanguageException.h>
#include <VorskLanguage/VorskTokenList.h>

#include "VorskTokenRecord.h"

#include <VorskFile/VorskDiskBuffer.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace VorskLanguage::Quorin {

// ---- String cache -------------------------------------------------------------

// The most recently used stored texts, each with its last-use stamp. Removing
// an entry never frees the stored text, which tokens may still use.
class TokenList::StringCache {
public:
    explicit StringCache(std::uint32_t limit) : m_Limit(limit) {}

    // The stored copy of the text, its stamp refreshed; null when absent.
    const char16_t* Find(std::u16string_view text)
    {
        // The lookup goes by content, so the caller's text need not be the stored one.
        const auto found = m_Stamps.find(text);
        if (found == m_Stamps.end())
            return nullptr;
        // The stamp is the key of m_ByStamp, so a new stamp means taking the entry out and adding
        // it again. Both maps must hold the same stamp for a text, or the eviction in Insert would
        // drop the wrong one.
        m_ByStamp.erase(found->second);
        found->second = m_Counter++;
        m_ByStamp.emplace(found->second, found->first);
        // The result is the key's own storage, the zero-terminated copy in a string buffer, and
        // not the text that was asked for.
        return found->first.data();
    }

    // Adds a stored text; past the limit the least recently used entry goes.
    void Insert(std::u16string_view stored)
    {
        const auto [entry, added] = m_Stamps.emplace(stored, m_Counter);
        // A text already present keeps its old stamp; refreshing is the work of Find.
        if (!added)
            return;
        m_ByStamp.emplace(m_Counter++, stored);
        // One entry comes in and at most one goes out. With a limit of 2, adding a and b, finding
        // a and then adding c drops b, whose stamp is by then the lowest.
        if (m_Stamps.size() > m_Limit) {
            const auto oldest = m_ByStamp.begin();
            m_Stamps.erase(oldest->second);
            m_ByStamp.erase(oldest);
        }
    }

    void Clear()
    {
        // The counter runs on, so stamps stay unique across a clear.
        m_Stamps.clear();
        m_ByStamp.clear();
    }

private:
    std::uint32_t m_Limit;
    std::uint64_t m_Counter = 0;
    // The keys view texts in the list's string buffers, so the entries must be cleared whenever
    // those buffers are freed.
    std::unordered_map<std::u16string_view, std::uint64_t> m_Stamps;
    // Ordered by stamp, so the first entry is the least recently used one.
    std::map<std::uint64_t, std::u16string_view> m_ByStamp;
};

// ---- Construction and limits ----------------------------------------------------

TokenList::TokenList()
{
    m_Records.reserve(RESERVED_RECORDS);
}

TokenList::TokenList(const Context& context) : TokenList()
{
    SetLimits(context);
}

// Defined here, where StringCache is a complete type, because destroying the cache pointer needs
// its definition.
TokenList::~TokenList() = default;

void TokenList::SetLimits(const Context& context)
{
    m_ProcessingRules = context.ProcessingRules();
    m_MaxOccurrences = context.MaxCanonWordOccurences();
    m_StringBufferSize = context.TokenListStringBufferSize();
    // The size is used when the cache is created; a cache that exists already keeps its limit.
    m_StringCacheSize = context.EffectiveStringCacheSize();
    m_MemoryLimit = context.TokenListMaxMemoryForTokens();
    m_SpillFolder = context.TokenListTempPath();
    // Marks the current string buffer as full, so the next stored text opens a buffer of the new
    // size. The old one may be smaller than the new size suggests.
    m_CharactersUsed = m_StringBufferSize;
}

void TokenList::ResetContent()
{
    m_OpenHandles = 0;
    m_TokenCount = 0;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<Token>().swap(m_Records);
    m_Records.reserve(RESERVED_RECORDS);
    m_Spill.reset();
    // Changes waiting in held blocks are dropped, not written, since the spill they belong to is
    // gone.
    ForgetSpilledBlocks();
    // The keys of the word map point into the string buffers, as do those of the cache below, so
    // both must be emptied along with them.
    m_Words.clear();
    // With no buffer left this again counts as full, and StoreString starts a fresh one.
    m_CharactersUsed = m_StringBufferSize;
    m_BufferByAddress.clear();
    m_StringBuffers.clear();
    if (m_Cache)
        m_Cache->Clear();
}

void TokenList::Clear()
{
    ResetContent();
}

void TokenList::ClearCache()
{
    // Forgets which texts were stored but not the texts themselves. Tokens stay valid, and an
    // equal text added later gets a second copy.
    if (m_Cache)
        m_Cache->Clear();
}

// ---- Texts ----------------------------------------------------------------------

const char16_t* TokenList::StoreString(std::u16string_view text)
{
    const std::uint64_t needed = static_cast<std::uint64_t>(text.size()) + 1;
    char16_t* copy;
    // The difference is taken with a sign because a text longer than a buffer leaves
    // m_CharactersUsed above the buffer size. With a size of 1000 and 1500 used, the room is -500,
    // and nothing is put behind it.
    if (!m_StringBuffers.empty() &&
        static_cast<std::int64_t>(needed) <=
            static_cast<std::int64_t>(m_StringBufferSize) - static_cast<std::int64_t>(m_CharactersUsed)) {
        copy = m_StringBuffers.back().characters.get() + m_CharactersUsed;
        m_CharactersUsed += static_cast<std::uint32_t>(needed);
    } else {
        // A text too long for a normal buffer gets one of exactly its own length, terminator
        // included.
        const std::uint64_t size = std::max<std::uint64_t>(m_StringBufferSize, needed);
        // Buffers are numbered as if laid end to end: sizes of 1000, 1500 and 1000 start at 0,
        // 1000 and 2500. Spilled records refer to texts by this offset instead of by address.
        const std::uint64_t start =
            m_StringBuffers.empty() ? 0 : m_StringBuffers.back().start + m_StringBuffers.back().size;
        auto characters = std::make_unique<char16_t[]>(size);
        copy = characters.get();
        m_StringBuffers.push_back({std::move(characters), static_cast<std::uint32_t>(size), start});
        try {
            // The address map and the buffer list must agree, so when the map cannot take the
            // entry, the buffer is removed again.
            m_BufferByAddress.emplace(copy, m_StringBuffers.size() - 1);
        } catch (...) {
            m_StringBuffers.pop_back();
            throw;
        }
        // Counts in the newest buffer alone; room left at the end of an earlier one stays unused.
        m_CharactersUsed = static_cast<std::uint32_t>(needed);
    }
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    return copy;
}

// Equal texts share one copy while the cache remembers them, so a stored text must not be changed
// afterwards.
const char16_t* TokenList::StoreThroughCache(std::u16string_view text)
{
    if (m_Cache) {
        if (const char16_t* cached = m_Cache->Find(text))
            return cached;
    }
    const char16_t* stored = StoreString(text);
    // The entry views the stored copy, because the caller's text may not outlive the call.
    if (m_Cache)
        m_Cache->Insert(std::u16string_view(stored, text.size()));
    return stored;
}

std::uint32_t TokenList::TextReference(const char16_t* text)
{
    if (text == nullptr)
        return NULL_TEXT_REFERENCE;
    // std::less orders pointers into different arrays, where the plain operator gives no defined
    // order.
    const std::less<const char16_t*> before;
    const StringBuffer* holder = nullptr;
    // The newest buffer is tried first, as a text stored a moment ago lies there.
    if (!m_StringBuffers.empty()) {
        const StringBuffer& last = m_StringBuffers.back();
        if (!before(text, last.characters.get()) && before(text, last.characters.get() + last.size))
            holder = &last;
    }
    if (holder == nullptr) {
        // upper_bound gives the first buffer that begins after the text, so just the one before it
        // can hold the text. Its end still has to be checked, as the address may lie in a gap
        // between buffers.
        auto found = m_BufferByAddress.upper_bound(text);
        if (found != m_BufferByAddress.begin()) {
            const StringBuffer& candidate = m_StringBuffers[(--found)->second];
            if (before(text, candidate.characters.get() + candidate.size))
                holder = &candidate;
        }
    }
    if (holder == nullptr) {
        // A text the list does not hold: keep a copy, so the record never
        // refers to storage that may go away.
        text = StoreString(text);
        // StoreString puts its copy in the last buffer, whether that one was new or had room.
        holder = &m_StringBuffers.back();
    }
    const std::uint64_t reference = holder->start + static_cast<std::uint64_t>(text - holder->characters.get());
    // The sum is formed in 64 bits, so an offset too large for the field is noticed. The value
    // kept for null must not come out for a real text either.
    if (reference >= NULL_TEXT_REFERENCE)
        throw LanguageException(u"The token list holds more text than a spilled record can refer to");
    return static_cast<std::uint32_t>(reference);
}

const char16_t* TokenList::TextAt(std::uint32_t reference) const
{
    if (reference == NULL_TEXT_REFERENCE)
        return nullptr;
    // Finds the first buffer that starts beyond the reference; the one before it holds the text.
    // With starts of 0, 1000 and 2500, reference 1020 leads to the second buffer, at character 20.
    const auto holder = std::upper_bound(m_StringBuffers.begin(), m_StringBuffers.end(), reference,
                                         [](std::uint64_t offset, const StringBuffer& buffer) {
                                             return offset < buffer.start;
                                         });
    if (holder == m_StringBuffers.begin() || reference - (holder - 1)->start >= (holder - 1)->size)
        throw LanguageException(u"A spilled token record refers to no stored text");
    return (holder - 1)->characters.get() + (reference - (holder - 1)->start);
}

// ---- Records ----------------------------------------------------------------------

void TokenList::PackRecord(const Token& token, unsigned char (&record)[RECORD_SIZE])
{
    std::uint32_t rawField, canonField;
    // Inline texts have no place in a string buffer to refer to, so their characters go into the
    // two fields themselves. The state bit is kept in the record and tells UnpackRecord which form
    // to expect.
    if (token.IsState(Token::STATE_INLINE_TEXTS)) {
        rawField = TokenRecordDetail::InlineField(token.RawText()[0]);
        canonField = TokenRecordDetail::InlineField(token.CanonText()[0]);
    } else {
        rawField = TextReference(token.RawText());
        canonField = TextReference(token.CanonText());
    }
    TokenRecordDetail::Pack(token, rawField, canonField, record);
}

void TokenList::UnpackRecord(const unsigned char* record, Token& token) const
{
    const TokenRecordDetail::Fields fields = TokenRecordDetail::Unpack(record);
    if ((fields.state & Token::STATE_INLINE_TEXTS) != 0) {
        // These arrays end with the block, so this relies on SetTexts taking one-character texts
        // into the token itself.
        const char16_t raw[2] = {TokenRecordDetail::InlineCharacter(fields.rawField), 0};
        const char16_t canon[2] = {TokenRecordDetail::InlineCharacter(fields.canonField), 0};
        token.SetTexts(raw, canon, false);
    } else {
        token.SetTexts(TextAt(fields.rawField), TextAt(fields.canonField), false);
    }
    TokenRecordDetail::ApplyFields(fields, token);
}

void TokenList::WriteSpilledRecord(std::uint32_t index, const Token& token)
{
    // Positions in the spill are 32-bit, so the end of the record must fit too. The product is
    // formed in 64 bits, so that the check itself cannot wrap.
    if (static_cast<std::uint64_t>(index) * RECORD_SIZE + RECORD_SIZE > 0xFFFFFFFFull)
        throw LanguageException(u"A spilled token list holds at most 134217727 tokens");
    unsigned char record[RECORD_SIZE];
    PackRecord(token, record);
    // A held block takes the update of one of its records and writes it
    // back when it goes. A new record goes to the spill buffer at once (so
    // the buffer always holds every record, the held ones as they were
    // read), and extends a held block that ends where it begins.
    const std::uint32_t first = index - index % SPILL_BLOCK_RECORDS;
    SpillBlock* held = nullptr;
    // The test allows an offset equal to the count, which is the place of a new record directly
    // behind the block's last one.
    for (SpillBlock& block : m_SpillBlocks)
        if (block.first == first && index - first <= block.count)
            held = &block;
    const std::uint32_t offset = index - first;
    if (held != nullptr && offset < held->count) {
        // The bytes and the decoded token must change together: SpilledToken hands out the token,
        // WriteBack writes the bytes.
        std::memcpy(held->bytes.data() + static_cast<std::size_t>(offset) * RECORD_SIZE, record, RECORD_SIZE);
        UnpackRecord(record, held->tokens[offset]);
        held->dirty = true;
        return;
    }
    m_Spill->SeekP(index * RECORD_SIZE);
    m_Spill->Write(record, RECORD_SIZE);
    // A block still held here has its end exactly at the new record. It grows without becoming
    // dirty, because the spill has the record already.
    if (held != nullptr) {
        held->bytes.insert(held->bytes.end(), record, record + RECORD_SIZE);
        held->tokens.emplace_back();
        UnpackRecord(record, held->tokens.back());
        ++held->count;
    }
}

void TokenList::WriteBack(SpillBlock& block) const
{
    if (!block.dirty)
        return;
    // The whole block is written, the unchanged records included.
    m_Spill->SeekP(block.first * RECORD_SIZE);
    m_Spill->Write(block.bytes.data(), block.count * RECORD_SIZE);
    block.dirty = false;
}

// The index must be below m_TokenCount and the list must be spilled. The reference points into a
// held block and is good until that block changes or is replaced, so callers should copy the
// token.
const Token& TokenList::SpilledToken(std::uint32_t index) const
{
    // Rounds down to the start of the block: if blocks held 100 records, index 250 would belong to
    // the block that starts at 200.
    const std::uint32_t first = index - index % SPILL_BLOCK_RECORDS;
    // The block used last is tried before the others, which makes reading in sequence cheap.
    SpillBlock* target = &m_SpillBlocks[m_LastBlock];
    if (target->first != first) {
        target = nullptr;
        for (SpillBlock& block : m_SpillBlocks) {
            if (block.first == first) {
                target = &block;
                break;
            }
        }
    }
    if (target == nullptr) {
        // The block with the lowest use stamp is replaced, and its changes must reach the spill
        // before its contents are overwritten.
        target = &m_SpillBlocks[0];
        for (SpillBlock& block : m_SpillBlocks)
            if (block.used < target->used)
                target = &block;
        WriteBack(*target);
        // Held again only once read whole.
        target->first = NO_BLOCK;
        target->count = 0;
        // The last block of the list may be shorter than a full one.
        const std::uint32_t count = std::min(SPILL_BLOCK_RECORDS, m_TokenCount - first);
        target->bytes.resize(static_cast<std::size_t>(count) * RECORD_SIZE);
        m_Spill->SeekG(first * RECORD_SIZE);
        m_Spill->Read(target->bytes.data(), count * RECORD_SIZE);
        target->tokens.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            UnpackRecord(target->bytes.data() + static_cast<std::size_t>(i) * RECORD_SIZE, target->tokens[i]);
        target->first = first;
        target->count = count;
    }
    target->used = ++m_SpillUses;
    m_LastBlock = static_cast<std::size_t>(target - m_SpillBlocks.data());
    return target->tokens[index - first];
}

void TokenList::ForgetSpilledBlocks() const
{
    for (SpillBlock& block : m_SpillBlocks) {
        block.first = NO_BLOCK;
        block.count = 0;
        block.dirty = false;
        block.bytes.clear();
        block.tokens.clear();
    }
}

void TokenList::SpillRecords(const Token& pending)
{
    const std::uint32_t recordLimit = m_MemoryLimit / RECORD_SIZE;
    // The window is the memory limit cut down to whole records; with records of 32 bytes, a limit
    // of 1000 would give 31 records and 992 bytes.
    const std::uint32_t window = recordLimit * RECORD_SIZE;
    auto spill = std::make_unique<VorskFile::DiskBuffer>(m_SpillFolder.empty() ? DefaultTempPath() : m_SpillFolder,
                                                        std::min<std::uint32_t>(window, 65536),
                                                        window);
    unsigned char record[RECORD_SIZE];
    // Records go out in index order, so record i lies at i * RECORD_SIZE, which is where the other
    // methods look for it.
    for (const Token& token : m_Records) {
        PackRecord(token, record);
        spill->Write(record, RECORD_SIZE);
    }
    // The token that no longer fitted in memory is written as the last record, so Add must not
    // write it again.
    PackRecord(pending, record);
    spill->Write(record, RECORD_SIZE);
    ForgetSpilledBlocks();
    // The new spill takes over after all records are written. If a write throws before that, the
    // list still has its records in memory.
    m_Spill = std::move(spill);
    std::vector<Token>().swap(m_Records);
}

std::uint32_t TokenList::Add(const Token& token)
{
    Token record;
    TokenRecordDetail::CopyFieldsWithoutTexts(token, record);
    const char16_t* raw = token.RawText();
    const char16_t* canon = token.CanonText();
    // Two one-character texts are kept inside the record and use no string buffer.
    if (TokenRecordDetail::IsOneCharacter(raw) && TokenRecordDetail::IsOneCharacter(canon)) {
        record.SetTexts(raw, canon, false);
    } else {
        const char16_t* storedRaw = raw != nullptr ? StoreThroughCache(raw) : nullptr;
        // Equal raw and canon texts share one stored copy: "the" with "the" stores one text, "The"
        // with "the" stores two.
        const char16_t* storedCanon = storedRaw;
        if (canon == nullptr)
            storedCanon = nullptr;
        else if (raw == nullptr || std::u16string_view(canon) != std::u16string_view(raw))
            storedCanon = StoreThroughCache(canon);
        record.SetTexts(storedRaw, storedCanon, false);
    }

    const std::uint32_t index = m_TokenCount;
    if (m_Spill) {
        WriteSpilledRecord(index, record);
    } else if (index < m_MemoryLimit / RECORD_SIZE) {
        m_Records.push_back(record);
    } else {
        // The cache is created when the list first spills; until then texts are stored without a
        // search for an equal one.
        if (!m_Cache && m_StringCacheSize != 0)
            m_Cache = std::make_unique<StringCache>(m_StringCacheSize);
        SpillRecords(record);
    }

    // Stopwords are left out even when they are words. The canon text is taken from the record,
    // not from the caller's token, because the word map may keep a pointer to it as its key.
    if ((m_ProcessingRules & RULE_WORD_OCCURRENCES) != 0 && record.IsType(TYPE_WORD) &&
        !record.IsType(TYPE_STOPWORD) && record.CanonText() != nullptr)
        AddStoredWordOccurence(record.CanonText(), index);
    ++m_TokenCount;
    return index;
}

void TokenList::GetSpilledOrOutOfRange(std::uint32_t index, Token& token) const
{
    if (index >= m_TokenCount)
        throw std::out_of_range("token index beyond the token list");
    // Copies the token out, since the held block may be replaced by the next access.
    token = SpilledToken(index);
}

// Replaces the record alone; the word map keeps the positions it has.
void TokenList::UpdateToken(std::uint32_t index, const Token& token)
{
    if (index >= m_TokenCount)
        throw std::out_of_range("token index beyond the token list");
    if (m_Spill) {
        // Texts the list does not hold are stored by TextReference while the record is packed, so
        // no copying is needed here.
        WriteSpilledRecord(index, token);
        return;
    }
    Token& record = m_Records[index];
    if (token.IsState(Token::STATE_OWNED_TEXTS)) {
        // A list record never owns its texts: keep stored copies.
        const char16_t* raw = token.RawText() != nullptr ? StoreString(token.RawText()) : nullptr;
        const char16_t* canon = token.CanonText() != nullptr ? StoreString(token.CanonText()) : nullptr;
        TokenRecordDetail::CopyFieldsWithoutTexts(token, record);
        record.SetTexts(raw, canon, false);
    } else {
        record = token;
    }
}

void TokenList::Resize(std::uint32_t count)
{
    if (count > m_TokenCount)
        throw std::invalid_argument("a token list is only cut by Resize");
    if (m_Spill) {
        // The write position marks where the cut is made.
        m_Spill->SeekP(count * RECORD_SIZE);
        m_Spill->ClearEnd();
        for (SpillBlock& block : m_SpillBlocks) {
            if (block.first == NO_BLOCK)
                continue;
            // A block wholly behind the cut is dropped without writing its changes, as its records
            // no longer exist.
            if (block.first >= count) {
                block.first = NO_BLOCK;
                block.count = 0;
                block.dirty = false;
            } else {
                // A block across the cut is shortened: one that starts at 200 keeps 50 records
                // when the list is cut to 250. It stays dirty if it was, and its new end lets
                // WriteSpilledRecord extend it again.
                block.count = std::min(block.count, count - block.first);
                block.bytes.resize(static_cast<std::size_t>(block.count) * RECORD_SIZE);
                block.tokens.resize(block.count);
            }
        }
    } else {
        m_Records.erase(m_Records.begin() + count, m_Records.end());
    }
    m_TokenCount = count;
}

// ---- Word occurrences -------------------------------------------------------------

void TokenList::AppendOccurrence(WordPositions& positions, std::uint32_t index) const
{
    // Once the limit is reached further positions are dropped, so the earliest ones remain.
    if (positions.size() < m_MaxOccurrences)
        positions.push_back(index);
}

void TokenList::AddStoredWordOccurence(const char16_t* canon, std::uint32_t index)
{
    // The text must be a stored one unless it is a single character, because the map may keep this
    // view as its key.
    const std::u16string_view word(canon);
    const auto found = m_Words.find(word);
    if (found != m_Words.end()) {
        AppendOccurrence(*found->second, index);
        return;
    }
    // A one-character text lives inline in a record that does not last.
    const std::u16string_view key = word.size() == 1 ? std::u16string_view(StoreString(word), 1) : word;
    WordPositionsRef positions(new WordPositions);
    positions->push_back(index);
    m_Words.emplace(key, std::move(positions));
}

void TokenList::AddWordOccurence(const std::u16string& word, std::uint32_t index)
{
    // The caller's string serves for the lookup; a stored copy is made for the key when the word
    // is new.
    const auto found = m_Words.find(word);
    if (found != m_Words.end()) {
        AppendOccurrence(*found->second, index);
        return;
    }
    WordPositionsRef positions(new WordPositions);
    positions->push_back(index);
    m_Words.emplace(std::u16string_view(StoreThroughCache(word), word.size()), std::move(positions));
}

// ---- Text of a range ----------------------------------------------------------------

void TokenList::TextMask(std::uint32_t first, std::uint32_t last, const std::vector<bool>& mask,
                         std::u16string& out, bool raw) const
{
    // The result is appended to `out`, whose earlier content stays.
    Token token, next;
    bool previousSelected = false;
    for (std::uint32_t i = first; i < last; ++i) {
        // The mask counts from `first`, not from the start of the list, and tokens beyond its end
        // count as not selected.
        const std::size_t flag = i - first;
        const bool selected = flag < mask.size() && mask[flag];
        if (!selected) {
            // A run of unselected tokens gives one "...": the mask 0, 1, 1, 0, 0 yields "...", two
            // texts and "...". The test for the first index covers a run at the start, which has
            // no selected token before it.
            if (previousSelected || i == first)
                out += u"...";
            previousSelected = false;
            continue;
        }
        GetAt(i, token);
        const char16_t* text = raw ? token.RawText() : token.CanonText();
        if (text != nullptr)
            out += text;
        if (i + 1 < last) {
            GetAt(i + 1, next);
            // One space stands for a gap of whatever size in the source. A token at 10 with length
            // 5 ends at 15, so a next one at 15 follows directly and one at 16 gets a space. The
            // next token need not be selected, so a space can also come before "...".
            if (static_cast<std::uint64_t>(token.SourcePosition()) + token.SourceLength() < next.SourcePosition())
                out += u' ';
        }
        previousSelected = true;
    }
}

} // namespace VorskLanguage::Quorin
