/*
 * Loads an n-gram model from a stream and scores texts against it. Load reads the rows and enters
 * them in a hash table; ScoreNGrams then looks up each window of an NGramReader there and adds up
 * the weights per class. BestTwo, StandsApart and HasLowCoverage turn scores and counters into the
 * facts a caller decides on. A class count of 0 marks a model as unusable, and scoring stops on it
 * before the table is touched.
 */
#include "VorskClassData.h"

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace VorskDetectionImpl {

namespace {

// Reads exactly `count` bytes; false on a short read.
bool ReadModelBytes(Vorsk::BinaryStreamBuf& input, void* target, std::uint32_t count)
{
    // A count of 0 succeeds without a read, so an empty name is no error.
    return count == 0 || input.Get(target, count) == count;
}

bool ReadModelByte(Vorsk::BinaryStreamBuf& input, std::uint8_t& value)
{
    return ReadModelBytes(input, &value, 1);
}

bool ReadModelUInt32(Vorsk::BinaryStreamBuf& input, std::uint32_t& value)
{
    std::uint8_t bytes[4];
    if (!ReadModelBytes(input, bytes, 4))
        return false;
    // Put together byte by byte, so the result does not depend on the machine's byte order: 10 27
    // 00 00 gives 0x2710, which is 10000.
    value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

bool ReadModelString(Vorsk::BinaryStreamBuf& input, std::string& value)
{
    std::uint8_t length = 0;
    if (!ReadModelByte(input, length))
        return false;
    value.resize(length);
    return ReadModelBytes(input, value.data(), length);
}

// Rows are read in groups of this many, so that a corrupt row count costs
// no more memory than the blob's real rows.
constexpr std::uint32_t ROWS_PER_READ = 4096;

} // namespace

ClassData::ClassData(std::string name) : m_Name(std::move(name)) {}

ClassData::~ClassData() = default;

// Everything but the expected name goes. The slot table is empty afterwards, and FindRow must not
// be called until a load has filled it.
void ClassData::Reset()
{
    m_K = 0;
    m_Format = 0;
    m_ClassCount = 0;
    m_MinMatched = 0;
    m_MinCoverage = 0;
    m_Trailing = 0;
    m_ClassNames.clear();
    m_ClassValues.clear();
    m_Weights.clear();
    m_RowKeys.clear();
    m_RowCount = 0;
    m_Slots.clear();
    m_SlotMask = 0;
    m_Margins.clear();
}

// Linear probing: from the hashed slot onwards to the first free one, wrapping at the end. It ends
// because Load makes the table larger than the number of rows.
bool ClassData::Insert(std::uint32_t packed, std::uint32_t row)
{
    std::uint32_t slot = Hash(packed) & m_SlotMask;
    while (m_Slots[slot].row != NO_ROW) {
        if (m_Slots[slot].key == packed) {
            // The later row's weights win, and the model is refused.
            m_Slots[slot].row = row;
            return false;
        }
        slot = (slot + 1) & m_SlotMask;
    }
    m_Slots[slot] = {packed, row};
    return true;
}

bool ClassData::Load(Vorsk::BinaryStreamBuf& input)
{
    // Resetting first means that any early return below leaves a class count of 0, even if the
    // model was usable before.
    Reset();
    std::string name;
    if (!ReadModelString(input, name) || name != m_Name)
        return false;
    std::uint8_t version = 0;
    if (!ReadModelByte(input, version) || version != VERSION)
        return false;
    std::uint8_t classCount = 0;
    if (!ReadModelByte(input, classCount) || classCount == 0)
        return false;
    for (unsigned c = 0; c < classCount; ++c) {
        std::uint32_t value = 0;
        std::string className;
        if (!ReadModelUInt32(input, value) || !ReadModelString(input, className))
            return false;
        // The cast keeps the bit pattern, so FFFFFFFF becomes class value -1.
        m_ClassValues.push_back(static_cast<std::int32_t>(value));
        m_ClassNames.push_back(std::move(className));
    }
    std::uint8_t k = 0;
    std::uint8_t format = 0;
    std::uint32_t rowCount = 0;
    // An n-gram is packed into 32 bits, which leaves room for four bytes at most.
    if (!ReadModelByte(input, k) || k < 1 || k > 4)
        return false;
    if (!ReadModelByte(input, format) || format != 0)
        return false;
    if (!ReadModelUInt32(input, rowCount))
        return false;

    // At most 4 + 255 = 259 bytes, so a full group of 4096 rows is about 1 MB and its size fits in
    // 32 bits.
    const std::uint32_t rowSize = k + classCount;
    std::vector<std::uint8_t> rows;
    for (std::uint32_t done = 0; done < rowCount;) {
        // With 10000 rows the groups are 4096, 4096 and 1808.
        const std::uint32_t now = std::min(ROWS_PER_READ, rowCount - done);
        rows.resize(static_cast<std::size_t>(now) * rowSize);
        if (!ReadModelBytes(input, rows.data(), now * rowSize))
            return false;
        for (std::uint32_t r = 0; r < now; ++r) {
            const std::uint8_t* row = &rows[static_cast<std::size_t>(r) * rowSize];
            std::uint32_t packed = 0;
            // The first byte goes lowest: 61 62 63 becomes 0x636261. ScoreNGrams has to pack its
            // windows the same way, or no lookup would match.
            for (unsigned i = 0; i < k; ++i)
                packed |= static_cast<std::uint32_t>(row[i]) << (8 * i);
            m_RowKeys.push_back(packed);
            for (unsigned c = 0; c < classCount; ++c)
                m_Weights.push_back(static_cast<std::int8_t>(row[k + c]));
        }
        done += now;
    }

    std::uint8_t minMatched = 0;
    std::uint32_t coverageBits = 0;
    if (!ReadModelByte(input, minMatched) || !ReadModelUInt32(input, coverageBits))
        return false;
    std::vector<std::int8_t> margins(classCount);
    if (!ReadModelBytes(input, margins.data(), classCount))
        return false;
    std::uint8_t trailing = 0;
    if (!ReadModelByte(input, trailing))
        return false;

    // Set only now that every field has been read; the class count is what makes the model usable.
    m_K = k;
    m_Format = format;
    m_ClassCount = classCount;
    m_MinMatched = minMatched;
    m_MinCoverage = std::bit_cast<float>(coverageBits);
    m_Trailing = trailing;
    m_Margins = std::move(margins);
    m_RowCount = rowCount;
    // A power of two lets the mask replace a division: 5000 rows ask for 10000 slots and get
    // 16384, with mask 16383.
    const std::uint32_t slots = std::bit_ceil(std::max<std::uint32_t>(16, rowCount * 2));
    m_Slots.assign(slots, Slot{0, NO_ROW});
    m_SlotMask = slots - 1;
    bool distinct = true;
    // Insert stands on the left so that it runs for every row, even after a duplicate was found.
    for (std::uint32_t row = 0; row < rowCount; ++row)
        distinct = Insert(m_RowKeys[row], row) && distinct;
    if (!distinct)
        m_ClassCount = 0;
    return distinct;
}

NGramReader::NGramReader(Vorsk::BinaryStreamBuf& input, unsigned k, std::uint32_t length) : m_K(k)
{
    const std::uint32_t wanted = std::min(length, MAX_CLASSIFIED_BYTES);
    m_Bytes.resize(wanted);
    // After a short read m_Bytes is longer than m_Count; only the first m_Count bytes are text.
    m_Count = wanted == 0 ? 0 : input.Get(m_Bytes.data(), wanted);
}

// The bytes are copied, so the caller's memory need not outlive the reader.
NGramReader::NGramReader(const std::uint8_t* bytes, std::uint32_t count, unsigned k) : m_K(k)
{
    m_Count = std::min(count, MAX_CLASSIFIED_BYTES);
    m_Bytes.assign(bytes, bytes + m_Count);
}

// The reader's K must be the model's, since the packed windows are compared with the model's keys.
// The counters are added to and not cleared, so each run needs fresh ones.
void ScoreNGrams(NGramCounts& counts, const ClassData& model, const NGramReader& reader, std::vector<float>& scores)
{
    const unsigned classCount = model.ClassCount();
    scores.assign(classCount, 0.0f);
    const unsigned k = reader.K();
    const std::uint32_t count = reader.ByteCount();
    // With fewer bytes than K there is no window, and the unsigned subtraction below would wrap
    // around.
    if (k == 0 || count < k || classCount == 0)
        return;
    const std::uint8_t* bytes = reader.Bytes();
    const std::uint32_t windows = count - k + 1;

    // The first window less its last byte; each step shifts one byte in.
    std::uint32_t partial = 0;
    // The number of special bytes in the current window: each entering byte is added and the first
    // one subtracted at the end of the step, so no window is scanned again.
    unsigned special = 0;
    for (unsigned i = 0; i + 1 < k; ++i) {
        partial |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        special += IsSpecialByte(bytes[i]);
    }
    const unsigned lastShift = 8 * (k - 1);

    std::vector<std::uint32_t> rowHits(model.RowCount(), 0);
    for (std::uint32_t i = 0; i < windows; ++i) {
        const std::uint8_t entering = bytes[i + k - 1];
        // With K = 3 and the bytes 61 62 63 64, partial starts as 0x6261 and packed is 0x636261;
        // the shift leaves 0x6362, and the next window is 0x646362.
        const std::uint32_t packed = partial | static_cast<std::uint32_t>(entering) << lastShift;
        partial = packed >> 8;
        special += IsSpecialByte(entering);

        ++counts.windows;
        if (special > 0)
            ++counts.specialWindows;
        const std::uint8_t first = bytes[i];
        const std::uint8_t second = k > 1 ? bytes[i + 1] : 0;
        if (first == 0) {
            ++counts.zeroFirst;
        } else {
            if (first >= 0xFE)
                ++counts.highFirst;
            if (second == 0)
                ++counts.zeroSecond;
        }
        const std::uint32_t row = model.FindRow(packed);
        if (row != ClassData::NO_ROW) {
            ++counts.matched;
            // The first hit records the row with a placeholder of 0; the real number is filled in
            // after the pass.
            if (rowHits[row]++ == 0)
                counts.rowCounts.emplace_back(row, 0);
        }
        special -= IsSpecialByte(first);
    }
    // The shares need the total number of windows, hence a second step. A weight of 40 on an
    // n-gram in 5 of 100 windows adds 40 * 0.05 = 2 to its class.
    for (auto& [row, hits] : counts.rowCounts) {
        hits = rowHits[row];
        const float share = static_cast<float>(hits) / static_cast<float>(counts.windows);
        const std::int8_t* weights = model.Weights(row);
        for (unsigned c = 0; c < classCount; ++c)
            scores[c] += static_cast<float>(weights[c]) * share;
    }
}

void BestTwo(const std::vector<float>& scores, int& best, int& second)
{
    best = -1;
    second = -1;
    // Starting from the lowest float lets negative scores be ranked too.
    float bestScore = -std::numeric_limits<float>::max();
    float secondScore = -std::numeric_limits<float>::max();
    for (std::size_t c = 0; c < scores.size(); ++c) {
        if (scores[c] > bestScore) {
            // The displaced best becomes the second. Scores 1, 3, 3 give best 1 and second 2: the
            // last one ties with the best but beats the 1.
            second = best;
            secondScore = bestScore;
            best = static_cast<int>(c);
            bestScore = scores[c];
        } else if (scores[c] > secondScore) {
            second = static_cast<int>(c);
            secondScore = scores[c];
        }
    }
}

bool StandsApart(const ClassData& model, const std::vector<float>& scores, int best, int second)
{
    if (best < 0)
        return false;
    const float first = scores[best];
    // Rules out a division by zero below and, written as a negation, a NaN score as well.
    if (!(first > 0.0f))
        return false;
    // A model with a single class has no second; 0 in its place gives a lead of 100 percent.
    const float next = second >= 0 ? scores[second] : 0.0f;
    // Scores 2.0 and 1.5 give a lead of 0.25, enough for a margin of 20 but not for 30.
    return (first - next) / first >= static_cast<float>(model.Margin(best)) / 100.0f;
}

bool HasLowCoverage(const ClassData& model, const NGramCounts& counts)
{
    // The test for no windows comes first because the share divides by their number. With 30 of
    // 100 windows matched the share is 0.3, which is not low for a minimum of 0.25.
    return counts.windows == 0 ||
           static_cast<float>(counts.matched) / static_cast<float>(counts.windows) < model.MinCoverage();
}

} // namespace VorskDetectionImpl
