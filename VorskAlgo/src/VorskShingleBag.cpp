#include <VorskAlgo/VorskShingleBag.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskFnvHash.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VorskAlgo {

namespace {

constexpr char16_t SEPARATOR_UNITS[] = u"\t\r \n.,\"'`-_";

constexpr std::array<bool, 128> BuildSeparatorTable()
{
    std::array<bool, 128> table{};
    for (const char16_t c : SEPARATOR_UNITS)
        if (c != 0)
            table[c] = true;
    return table;
}

constexpr std::array<bool, 128> SEPARATOR_TABLE = BuildSeparatorTable();

inline bool IsSeparator(char16_t c)
{
    return c < 128 && SEPARATOR_TABLE[c];
}

// A shingle's hash is the base library's wide string hash.
inline std::uint32_t HashShingle(const char16_t* text, std::size_t count)
{
    return Vorsk::Fnv1Hash(text, count);
}

// The working text is compacted once it holds this many code units.
constexpr std::size_t COMPACT_AT = 2048;
// Bytes asked of a stream buffer at a time.
constexpr unsigned int STREAM_BLOCK = 4096;
// A stream's length is unknown: the bag reserves at most this many values
// at once, however large its limit.
constexpr std::size_t STREAM_RESERVE_LIMIT = 65536;
// Hashes moved by one read or write of the stream form.
constexpr std::uint32_t STREAM_CHUNK = 1024;

} // namespace

const std::u16string ShingleBag::SEPARATORS(SEPARATOR_UNITS);

// Cuts a text, given in pieces of any size, into words and adds the hash of
// every window of N consecutive words to the bag. Only the words of the
// current window are needed once a window has completed; words before it
// are dropped whenever the working text is compacted.
class ShingleBag::Extractor {
public:
    Extractor(ShingleBag& bag, unsigned int wordsPerShingle, unsigned int limit)
        : m_Bag(bag), m_WordsPerShingle(wordsPerShingle), m_Limit(limit)
    {
        m_Text.reserve(COMPACT_AT);
    }

    void Feed(const char16_t* units, std::size_t count)
    {
        const char16_t* p = units;
        const char16_t* const end = units + count;
        while (p != end) {
            if (IsSeparator(*p)) {
                if (m_InWord)
                    EndWord();
                ++p;
                continue;
            }
            const char16_t* const run = p;
            while (p != end && !IsSeparator(*p))
                ++p;
            if (!m_InWord) {
                m_InWord = true;
                m_WordStart = m_Text.size();
            }
            m_Text.append(run, static_cast<std::size_t>(p - run));
        }
    }

    // Drops the words before the current window.
    void Compact()
    {
        if (m_WindowStart == 0)
            return;
        m_Text.erase(0, m_WindowStart);
        m_WordLengths.erase(m_WordLengths.begin(), m_WordLengths.begin() + static_cast<std::ptrdiff_t>(m_WindowWord));
        if (m_InWord)
            m_WordStart -= m_WindowStart;
        m_WindowStart = 0;
        m_WindowWord = 0;
    }

    // The text has ended: a text too short for one window gives the one
    // shingle of all its words.
    void Finish()
    {
        if (m_InWord)
            EndWord();
        if (m_Bag.m_Shingles.empty() && m_SawWord)
            m_Bag.AddShingle(m_Text.data(), static_cast<unsigned int>(m_Text.size()), m_Limit, m_Largest);
    }

private:
    void EndWord()
    {
        m_InWord = false;
        m_SawWord = true;
        m_WordLengths.push_back(static_cast<std::uint32_t>(m_Text.size() - m_WordStart));
        if (m_WordsPerShingle == 0 || m_WordLengths.size() - m_WindowWord != m_WordsPerShingle)
            return;
        m_Bag.AddShingle(m_Text.data() + m_WindowStart, static_cast<unsigned int>(m_Text.size() - m_WindowStart),
                         m_Limit, m_Largest);
        m_WindowStart += m_WordLengths[m_WindowWord++];
        if (m_Text.size() >= COMPACT_AT)
            Compact();
    }

    ShingleBag& m_Bag;
    const unsigned int m_WordsPerShingle;
    const unsigned int m_Limit;
    std::uint32_t m_Largest = 0;
    // The code units of the words held, without separators.
    std::u16string m_Text;
    // The length of every word held, in order.
    std::vector<std::uint32_t> m_WordLengths;
    // The window's first word: its index in m_WordLengths, its offset in m_Text.
    std::size_t m_WindowWord = 0;
    std::size_t m_WindowStart = 0;
    // The word in progress, when m_InWord.
    std::size_t m_WordStart = 0;
    bool m_InWord = false;
    bool m_SawWord = false;
};

ShingleBag::ShingleBag(Vorsk::BinaryStreamBufT<unsigned int>& buffer, unsigned int wordsPerShingle,
                       unsigned int limit)
{
    ExtractShingles(buffer, wordsPerShingle, limit);
}

ShingleBag::ShingleBag(const std::u16string& text, unsigned int wordsPerShingle, unsigned int limit)
{
    ExtractShingles(text, wordsPerShingle, limit);
}

void ShingleBag::ExtractShingles(const std::u16string& text, unsigned int wordsPerShingle, unsigned int limit)
{
    m_Shingles = Vorsk::FastVector<unsigned int>();
    // A text yields at most one shingle per code unit.
    if (limit != NO_LIMIT)
        m_Shingles.reserve(std::min<std::size_t>(limit, text.size()));
    Extractor extractor(*this, wordsPerShingle, limit);
    extractor.Feed(text.data(), text.size());
    extractor.Finish();
}

void ShingleBag::ExtractShingles(Vorsk::BinaryStreamBufT<unsigned int>& buffer, unsigned int wordsPerShingle,
                                 unsigned int limit)
{
    m_Shingles = Vorsk::FastVector<unsigned int>();
    if (limit != NO_LIMIT)
        m_Shingles.reserve(std::min<std::size_t>(limit, STREAM_RESERVE_LIMIT));
    Extractor extractor(*this, wordsPerShingle, limit);

    unsigned char block[STREAM_BLOCK];
    char16_t units[STREAM_BLOCK / 2];
    // A block of odd length leaves half a code unit, completed by the next
    // block; a half unit at the very end is dropped.
    bool halfUnit = false;
    unsigned char lowByte = 0;
    for (;;) {
        const unsigned int received = buffer.Get(block, STREAM_BLOCK);
        if (received == 0)
            break;
        const unsigned char* p = block;
        const unsigned char* const end = block + received;
        std::size_t count = 0;
        if (halfUnit) {
            units[count++] = static_cast<char16_t>(lowByte | (*p++ << 8));
            halfUnit = false;
        }
        for (; end - p >= 2; p += 2)
            units[count++] = static_cast<char16_t>(p[0] | (p[1] << 8));
        if (p != end) {
            lowByte = *p;
            halfUnit = true;
        }
        extractor.Feed(units, count);
        extractor.Compact();
    }
    extractor.Finish();
}

void ShingleBag::AddShingle(const char16_t* text, unsigned int count, unsigned int limit, std::uint32_t& largest)
{
    if (limit == 0)
        return;
    const std::uint32_t hash = HashShingle(text, count);
    if (m_Shingles.size() >= limit) {
        // A full sketch takes only a new hash below its largest one, which
        // then leaves.
        if (hash >= largest || std::binary_search(m_Shingles.begin(), m_Shingles.end(), hash))
            return;
        m_Shingles.pop_back();
    }
    unsigned int* const place = std::lower_bound(m_Shingles.begin(), m_Shingles.end(), hash);
    if (place != m_Shingles.end() && *place == hash)
        return;
    m_Shingles.insert(place, hash);
    largest = m_Shingles.back();
}

unsigned int ShingleBag::ComputeContainment(const ShingleBag& other) const
{
    if (other.m_Shingles.empty())
        return 0;
    std::size_t found = 0;
    for (const unsigned int hash : other.m_Shingles)
        if (std::binary_search(m_Shingles.begin(), m_Shingles.end(), hash))
            ++found;
    return static_cast<unsigned int>(static_cast<double>(found) / static_cast<double>(other.m_Shingles.size()) * 100.0);
}

unsigned int ShingleBag::ComputeResemblance(const ShingleBag& other) const
{
    const unsigned int* a = m_Shingles.begin();
    const unsigned int* const aEnd = m_Shingles.end();
    const unsigned int* b = other.m_Shingles.begin();
    const unsigned int* const bEnd = other.m_Shingles.end();
    std::size_t common = 0;
    std::size_t all = 0;
    while (a != aEnd && b != bEnd) {
        if (*a == *b) {
            ++common;
            ++a;
            ++b;
        } else if (*a < *b) {
            ++a;
        } else {
            ++b;
        }
        ++all;
    }
    all += static_cast<std::size_t>(aEnd - a) + static_cast<std::size_t>(bEnd - b);
    if (all == 0)
        return 100;
    return static_cast<unsigned int>(static_cast<double>(common) / static_cast<double>(all) * 100.0);
}

namespace {

// The share of differing hashes the rule allows at `percentage`.
double Allowance(unsigned int percentage)
{
    return 1.0 - static_cast<double>(percentage) / 100.0;
}

// The rule's test of the sizes alone. Bags of equal size never fail here:
// at 100 percent nothing is allowed to differ, yet identical bags are
// similar.
bool SizesMayBeSimilar(std::size_t sizeA, std::size_t sizeB, double allowed)
{
    if (sizeA == sizeB)
        return true;
    const double sizeGap = static_cast<double>(sizeA > sizeB ? sizeA - sizeB : sizeB - sizeA) /
                           static_cast<double>(std::max(sizeA, sizeB));
    return sizeGap < allowed;
}

// The rule's last test: `diff` differing hashes out of a union of `total`.
// Written as "not above" so that two empty bags (0 / 0) are similar.
bool ShareIsAllowed(unsigned int diff, unsigned int total, double allowed)
{
    return !(static_cast<double>(diff) / static_cast<double>(total) > allowed);
}

} // namespace

bool ShingleBag::IsSimilar(const ShingleBag& other, unsigned int percentage) const
{
    const std::size_t sizeA = m_Shingles.size();
    const std::size_t sizeB = other.m_Shingles.size();
    const double allowed = Allowance(percentage);
    if (!SizesMayBeSimilar(sizeA, sizeB, allowed))
        return false;

    // `total` shrinks to the size of the union as common values are met.
    unsigned int total = static_cast<unsigned int>(sizeA + sizeB);
    const double scaledLimit = static_cast<double>(total) * allowed;
    const unsigned int limit = scaledLimit > 0.0 ? static_cast<unsigned int>(scaledLimit) : 0u;

    const unsigned int* a = m_Shingles.begin();
    const unsigned int* const aEnd = m_Shingles.end();
    const unsigned int* b = other.m_Shingles.begin();
    const unsigned int* const bEnd = other.m_Shingles.end();
    unsigned int diff = 0;
    unsigned int steps = 0;
    while (a != aEnd && b != bEnd) {
        if (*a == *b) {
            --total;
            ++a;
            ++b;
        } else {
            ++diff;
            if (*a < *b)
                ++a;
            else
                ++b;
        }
        // diff only grows and total only shrinks: once the share is over
        // the allowance it stays over.
        if (++steps > limit && static_cast<double>(diff) / static_cast<double>(total) > allowed)
            return false;
    }
    diff += static_cast<unsigned int>((aEnd - a) + (bEnd - b));
    return ShareIsAllowed(diff, total, allowed);
}

bool ShingleBag::IsSimilarByCount(std::size_t sizeA, std::size_t sizeB, std::size_t common, unsigned int percentage)
{
    const double allowed = Allowance(percentage);
    if (!SizesMayBeSimilar(sizeA, sizeB, allowed))
        return false;
    // What the walk of IsSimilar ends with: the union, and the hashes
    // outside the intersection.
    const auto total = static_cast<unsigned int>(sizeA + sizeB - common);
    const auto diff = static_cast<unsigned int>(sizeA + sizeB - 2 * common);
    return ShareIsAllowed(diff, total, allowed);
}

bool ShingleBag::operator==(const ShingleBag& other) const
{
    return std::equal(m_Shingles.begin(), m_Shingles.end(), other.m_Shingles.begin(), other.m_Shingles.end());
}

Vorsk::BaseBinaryStream& operator<<(Vorsk::BaseBinaryStream& stream, const ShingleBag& bag)
{
    const Vorsk::FastVector<unsigned int>& shingles = bag.Shingles();
    const auto count = static_cast<std::uint32_t>(shingles.size());
    stream.Write(&count, sizeof count);
    // Host order is the stream's little-endian order.
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t chunk = std::min(count - done, STREAM_CHUNK);
        stream.Write(shingles.data() + done, chunk * sizeof(std::uint32_t));
        done += chunk;
    }
    return stream;
}

Vorsk::BaseBinaryStream& operator>>(Vorsk::BaseBinaryStream& stream, ShingleBag& bag)
{
    std::uint32_t count = 0;
    stream.Read(&count, sizeof count);
    Vorsk::FastVector<unsigned int>& shingles = bag.m_Shingles;
    shingles.clear();
    if (shingles.capacity() < count) {
        shingles = Vorsk::FastVector<unsigned int>();
        shingles.reserve(std::min<std::uint32_t>(count, STREAM_CHUNK));
    }
    std::uint32_t chunk[STREAM_CHUNK];
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t size = std::min(count - done, STREAM_CHUNK);
        stream.Read(chunk, size * sizeof(std::uint32_t));
        if (shingles.capacity() < done + size)
            shingles.reserve(std::min<std::size_t>(count, std::max<std::size_t>(done + size, shingles.capacity() * 2)));
        for (std::uint32_t i = 0; i < size; ++i)
            shingles.push_back(chunk[i]);
        done += size;
    }
    return stream;
}

} // namespace VorskAlgo
