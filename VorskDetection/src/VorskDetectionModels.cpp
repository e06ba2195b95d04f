/*
 * Loads the two built-in n-gram models once and classifies text with them. Models::Instance()
 * loads both blobs on first use and remembers whether each loaded whole; a failure surfaces only
 * when a caller asks for that model. Both classifiers run their input through an NGramReader and
 * ScoreNGrams, take the two best classes, and weigh match count, coverage and the distance between
 * scores to decide whether the guess is sure. ClassifyCharset also looks at byte-order marks and,
 * for UTF-16, reads the buffer a second time, so its buffer must be seekable.
 */
#include "VorskDetectionModels.h"

#include "VorskStreamPeek.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskCharset/VorskConv.h>
#include <VorskDetection/VorskDetectionExceptions.h>
#include <VorskDetection/VorskDetectionMessageIds.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <algorithm>
#include <vector>

namespace VorskDetectionImpl {

namespace {

[[noreturn]] void ThrowModelNotLoaded(const ClassData& model)
{
    throw VorskDetection::DetectionException(
        VORSK_MESSAGE(VorskDetection::Messages::MODULE, VorskDetection::Messages::MODEL_NOT_LOADED, model.Name()));
}

// The share of UTF-16 pairs a text must have in one byte order to be
// taken for UTF-16 of that order.
constexpr float UTF16_SHARE = 0.9f;
// The share of zero first bytes above which a text is binary.
constexpr float BINARY_SHARE = 0.1f;
// Scores at or below this are no evidence.
constexpr float NO_EVIDENCE = 0.00001f;
constexpr std::uint32_t PAIR_READ_SIZE = 4096;

} // namespace

bool LoadWhole(ClassData& model, const unsigned char* blob, unsigned int size)
{
    VorskFile::StaticMemoryBuffer bytes(static_cast<const void*>(blob), size);
    // Bytes left over after a successful Load count as failure too, since the blob then does not
    // match what the loader expects.
    return model.Load(bytes) && bytes.EndOfFile();
}

// Members are initialised in the order the class declares them, so both flags must stay declared
// after the models that LoadWhole fills.
Models::Models()
    : m_Charset("CHAR"), m_Language("LANG"),
      m_CharsetLoaded(LoadWhole(m_Charset, CharsetModelBlob, CharsetModelBlobSize)),
      m_LanguageLoaded(LoadWhole(m_Language, LanguageModelBlob, LanguageModelBlobSize))
{
}

const Models& Models::Instance()
{
    // The language runs this initialisation once even when several threads arrive together. A blob
    // that failed to load is not tried again.
    static const Models models;
    return models;
}

const ClassData& Models::CharsetModel() const
{
    if (!m_CharsetLoaded)
        ThrowModelNotLoaded(m_Charset);
    return m_Charset;
}

const ClassData& Models::LanguageModel() const
{
    if (!m_LanguageLoaded)
        ThrowModelNotLoaded(m_Language);
    return m_Language;
}

void ClassifyCharset(Vorsk::BinaryStreamBuf& buffer, Vorsk::CHARSET& charset, bool& sure, unsigned length)
{
    const ClassData& model = Models::Instance().CharsetModel();

    // A byte-order mark, peeked without consuming it.
    Vorsk::CHARSET mark = Vorsk::CHARSET_UNSURE;
    std::uint8_t head[3] = {};
    // All three bytes must be present, so a shorter input has no mark, not even a two-byte one.
    if (PeekBytes(buffer, head, 3) == 3) {
        if (head[0] == 0xFF && head[1] == 0xFE)
            mark = Vorsk::CHARSET_UCS2LE;
        else if (head[0] == 0xFE && head[1] == 0xFF)
            mark = Vorsk::CHARSET_UCS2BE;
        else if (head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
            mark = Vorsk::CHARSET_UTF8;
    }

    NGramCounts counts;
    std::vector<float> scores;
    {
        // The inner scope ends the reader before decide() may rewind the same buffer.
        const NGramReader reader(buffer, model.K(), length);
        ScoreNGrams(counts, model, reader, scores);
    }

    // A lambda, so that each early return still reaches the check for a UTF-8 mark below.
    auto decide = [&]() {
        // With too few matches the scores carry no weight, so the answer is CP1252 without looking
        // at them.
        if (counts.specialWindows == 0 || counts.matched < model.MinMatched()) {
            charset = Vorsk::CHARSET_CP1252;
            sure = true;
            return;
        }
        int best = -1;
        int second = -1;
        BestTwo(scores, best, second);
        const Vorsk::CHARSET value = model.ClassValue(static_cast<unsigned>(best));
        const bool lowCoverage = HasLowCoverage(model, counts);
        const bool ambiguous = scores[best] > NO_EVIDENCE && !StandsApart(model, scores, best, second);
        charset = value;
        sure = false;
        // Two classes lie too close together: the better one is reported, but not as sure.
        if (ambiguous && !lowCoverage)
            return;
        // With low coverage only a class that IsWCCS accepts is kept; the others become CP1252.
        if (lowCoverage && (value == Vorsk::CHARSET_UNSUPPORTED || !VorskCharset::Conv::IsWCCS(value))) {
            charset = Vorsk::CHARSET_CP1252;
            sure = true;
            return;
        }
        sure = true;
        if (value != Vorsk::CHARSET_UCS2LE && value != Vorsk::CHARSET_UCS2BE)
            return;

        // UTF-16: which byte of the pairs is the zero one.
        buffer.DropLookAhead();
        // The scoring pass has consumed the bytes, so the pair count starts again from position 0.
        buffer.SeekG(0);
        std::uint64_t bigEndianBytes = 0;
        std::uint64_t littleEndianBytes = 0;
        std::uint64_t read = 0;
        std::uint8_t pairs[PAIR_READ_SIZE];
        while (read < length) {
            const std::uint64_t remaining = length - read;
            // Rounded up to an even count so that no pair is split: a remaining length of 5 asks
            // for 6 bytes. An odd last byte of the input is dropped below.
            const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(PAIR_READ_SIZE, (remaining + 1) & ~std::uint64_t{1}));
            const std::uint32_t whole = buffer.Get(pairs, wanted) & ~1u;
            for (std::uint32_t i = 0; i < whole; i += 2) {
                // 00 41 speaks for big-endian and 41 00 for little-endian. Pairs with two zero
                // bytes or none count for neither.
                if (pairs[i] == 0 && pairs[i + 1] != 0)
                    bigEndianBytes += 2;
                else if (pairs[i] != 0 && pairs[i + 1] == 0)
                    littleEndianBytes += 2;
            }
            read += whole;
            if (whole < wanted)
                break;
        }
        auto share = [read](std::uint64_t bytes) {
            // With nothing read the share is 0 rather than a division by zero.
            return read == 0 ? 0.0f : static_cast<float>(bytes) / static_cast<float>(read);
        };
        // highFirst is added to both sides, and big-endian wins if both reach the limit. For 1000
        // bytes read, 880 in big-endian pairs and a highFirst of 30 give 0.91, which is enough.
        if (share(bigEndianBytes + counts.highFirst) >= UTF16_SHARE)
            charset = Vorsk::CHARSET_UCS2BE;
        else if (share(littleEndianBytes + counts.highFirst) >= UTF16_SHARE)
            charset = Vorsk::CHARSET_UCS2LE;
        else if (mark == Vorsk::CHARSET_UCS2BE || mark == Vorsk::CHARSET_UCS2LE) {
            // The pair counts settled nothing, so the mark decides, but only as an unsure guess.
            charset = mark;
            sure = false;
        } else if (share(counts.zeroFirst) >= BINARY_SHARE)
            charset = Vorsk::CHARSET_UNSUPPORTED;
        else
            charset = Vorsk::CHARSET_CP1252;
    };
    decide();
    // CP1252 is also the fallback, so a UTF-8 mark outranks it. The sure flag stays as decide()
    // left it.
    if (charset == Vorsk::CHARSET_CP1252 && mark == Vorsk::CHARSET_UTF8)
        charset = Vorsk::CHARSET_UTF8;
}

LanguageVerdict ClassifyLanguage(const std::string& text, unsigned length)
{
    const ClassData& model = Models::Instance().LanguageModel();
    const NGramReader reader(reinterpret_cast<const std::uint8_t*>(text.data()),
                             static_cast<std::uint32_t>(std::min<std::size_t>({text.size(), length, MAX_CLASSIFIED_BYTES})),
                             model.K());
    NGramCounts counts;
    std::vector<float> scores;
    ScoreNGrams(counts, model, reader, scores);
    LanguageVerdict verdict;
    BestTwo(scores, verdict.best, verdict.second);
    verdict.bestScore = scores[verdict.best];
    // BestTwo can leave second at -1 when there is no runner-up; the index must not be used then.
    verdict.secondScore = verdict.second >= 0 ? scores[verdict.second] : 0.0f;
    verdict.sure = counts.matched >= model.MinMatched() && !HasLowCoverage(model, counts) &&
                   verdict.bestScore > NO_EVIDENCE && StandsApart(model, scores, verdict.best, verdict.second);
    // Only the index is replaced. secondScore keeps the real runner-up's score, so it can differ
    // from bestScore although both indexes are equal.
    if (verdict.sure)
        verdict.second = verdict.best;
    return verdict;
}

Vorsk::LANGUAGE LanguageOfClass(int index)
{
    // Expects an index from a verdict. The -1 of a default LanguageVerdict would turn into a huge
    // unsigned number.
    return Models::Instance().LanguageModel().ClassValue(static_cast<unsigned>(index));
}

Vorsk::LANGUAGE SureLanguage(const std::string& text, unsigned length)
{
    // Returns before the model is asked for, so empty text raises no exception even if the
    // language model did not load.
    if (text.empty())
        return Vorsk::LANGUAGE_UNSURE;
    const LanguageVerdict verdict = ClassifyLanguage(text, length);
    return verdict.sure ? LanguageOfClass(verdict.best) : Vorsk::LANGUAGE_UNSURE;
}

} // namespace VorskDetectionImpl
