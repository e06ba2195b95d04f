#pragma once
// The n-gram classifier behind every charset and language guess.
//
// A model (ClassData) maps n-grams of K bytes to one signed weight per
// class. A text is scored by sliding a window of K bytes over at most
// MAX_CLASSIFIED_BYTES bytes of it: each class's score is the sum, over the distinct
// n-grams the model knows, of the n-gram's weight times its share of all
// windows. N-grams the model does not know only dilute the scores. What the
// scores mean (thresholds, margins, ties) is decided by the callers.
//
// The model format, all numbers little-endian, no padding:
//   name length L (1), name (L), version (1, must be 2), class count C (1),
//   C x [class value (4, signed), name length n (1), name (n)],
//   K (1), format byte (1), row count M (4),
//   M x [K n-gram bytes, C signed weight bytes],
//   minimum matched count (1), minimum coverage (4, IEEE single),
//   C signed margins in percent, one trailing byte.
//
// Models are loaded once and only read afterwards, by any number of
// threads; readers, counters and score vectors belong to one call.

#include <VorskDetection/VorskDetectionExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskDetectionImpl {

class VORSKDETECTION_EXPORT ClassData {
public:
    static constexpr std::uint8_t VERSION = 2;

    // `name` is the model name the blob must carry ("CHAR", "LANG").
    explicit ClassData(std::string name);
    virtual ~ClassData();

    ClassData(const ClassData&) = delete;
    ClassData& operator=(const ClassData&) = delete;

    // Reads a model from the stream's read position. True only when every
    // field was read, the name and version match, the format byte is 0,
    // K lies in 1 to 4, there is at least one class and the rows hold
    // distinct n-grams. A failed load leaves the model unusable.
    virtual bool Load(Vorsk::BinaryStreamBuf& input);

    const std::string& Name() const { return m_Name; }
    unsigned K() const { return m_K; }
    std::uint8_t Format() const { return m_Format; }
    unsigned ClassCount() const { return m_ClassCount; }
    unsigned MinMatched() const { return m_MinMatched; }
    float MinCoverage() const { return m_MinCoverage; }
    const std::string& ClassName(unsigned index) const { return m_ClassNames[index]; }
    std::int32_t ClassValue(unsigned index) const { return m_ClassValues[index]; }
    std::int8_t Margin(unsigned index) const { return m_Margins[index]; }
    std::uint32_t RowCount() const { return m_RowCount; }

    // The row of a packed n-gram (its K bytes, first byte lowest), or
    // NO_ROW when the model does not know it.
    static constexpr std::uint32_t NO_ROW = 0xFFFFFFFF;
    std::uint32_t FindRow(std::uint32_t packed) const
    {
        std::uint32_t slot = Hash(packed) & m_SlotMask;
        for (;;) {
            const Slot& candidate = m_Slots[slot];
            if (candidate.row == NO_ROW || candidate.key == packed)
                return candidate.row;
            slot = (slot + 1) & m_SlotMask;
        }
    }
    // The C weights of a row, in class order.
    const std::int8_t* Weights(std::uint32_t row) const { return &m_Weights[static_cast<std::size_t>(row) * m_ClassCount]; }
    // The packed n-gram of a row.
    std::uint32_t RowKey(std::uint32_t row) const { return m_RowKeys[row]; }

private:
    struct Slot {
        std::uint32_t key;
        std::uint32_t row;
    };

    static std::uint32_t Hash(std::uint32_t packed) { return (packed * 0x9E3779B1u) >> 7; }
    // Enters a row; false when its n-gram is there already.
    bool Insert(std::uint32_t packed, std::uint32_t row);
    void Reset();

    std::string m_Name;
    std::uint8_t m_K = 0;
    std::uint8_t m_Format = 0;
    std::uint8_t m_ClassCount = 0;
    std::uint8_t m_MinMatched = 0;
    float m_MinCoverage = 0;
    std::uint8_t m_Trailing = 0;
    std::vector<std::string> m_ClassNames;
    std::vector<std::int32_t> m_ClassValues;
    // The weights of row r are m_Weights[r * C .. r * C + C).
    std::vector<std::int8_t> m_Weights;
    std::vector<std::uint32_t> m_RowKeys;
    std::uint32_t m_RowCount = 0;
    // Open addressing over a power of two at least twice the row count.
    std::vector<Slot> m_Slots;
    std::uint32_t m_SlotMask = 0;
    std::vector<std::int8_t> m_Margins;
};

// At most this many bytes of any input are classified.
inline constexpr std::uint32_t MAX_CLASSIFIED_BYTES = 65536;

// Whether a byte makes its window special: above 7F, zero, or escape.
inline bool IsSpecialByte(std::uint8_t byte)
{
    return byte > 0x7F || byte == 0 || byte == 0x1B;
}

// The window counters of one scoring run.
struct VORSKDETECTION_EXPORT NGramCounts {
    std::uint32_t windows = 0;
    std::uint32_t specialWindows = 0;
    std::uint32_t matched = 0;
    // Windows whose first byte is 0.
    std::uint32_t zeroFirst = 0;
    // Windows whose first byte is FE or FF.
    std::uint32_t highFirst = 0;
    // Windows whose first byte is not 0 and whose second byte is 0 (for
    // K = 1 the second byte is the zero padding).
    std::uint32_t zeroSecond = 0;
    // Per distinct matched n-gram, in order of first match: its row and
    // how many windows held it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rowCounts;
};

// Reads the bytes to classify: min(length, MAX_CLASSIFIED_BYTES) bytes from the
// buffer's read position, in one read call, and walks the windows of K
// bytes over them, keeping count of the special bytes inside the window.
class VORSKDETECTION_EXPORT NGramReader {
public:
    NGramReader(Vorsk::BinaryStreamBuf& input, unsigned k, std::uint32_t length);
    // Over bytes already in memory (at most MAX_CLASSIFIED_BYTES of them are used).
    NGramReader(const std::uint8_t* bytes, std::uint32_t count, unsigned k);

    NGramReader(const NGramReader&) = delete;
    NGramReader& operator=(const NGramReader&) = delete;

    std::uint32_t ByteCount() const { return m_Count; }
    const std::uint8_t* Bytes() const { return m_Bytes.data(); }
    unsigned K() const { return m_K; }

private:
    std::vector<std::uint8_t> m_Bytes;
    std::uint32_t m_Count = 0;
    unsigned m_K;
};

// Fills the counters and the score vector (resized to the class count and
// reset first) from the reader's windows.
VORSKDETECTION_EXPORT void ScoreNGrams(NGramCounts& counts, const ClassData& model, const NGramReader& reader,
                                       std::vector<float>& scores);

// The indexes of the best and the second-best class: a strictly greater
// score displaces, so ties keep the earlier class. With no class at all
// both stay -1.
VORSKDETECTION_EXPORT void BestTwo(const std::vector<float>& scores, int& best, int& second);

// Whether the best score is above 0 and leads the second by at least the
// best class's margin: (s1 - s2) / s1 >= margin / 100. The callers build
// their own notions of ambiguity on it.
VORSKDETECTION_EXPORT bool StandsApart(const ClassData& model, const std::vector<float>& scores, int best, int second);
// Whether no window was read, or the matched windows are fewer than the
// model's minimum coverage of all windows.
VORSKDETECTION_EXPORT bool HasLowCoverage(const ClassData& model, const NGramCounts& counts);

} // namespace VorskDetectionImpl
