/*
 * Holds the settings of one index slice and keeps them within usable limits. The values live in a
 * base record, with the sizes in one array, in bytes, indexed by slot; a table of rules in the
 * same order gives each slot its default and bound. Constructors, copies, the size and
 * duplicate-factor setters and the stream reader all end in ValidateConfig, which lowers values
 * that are too large and throws on values that cannot work. The two stream operators must stay
 * mirror images, as the format carries no field names. The last part is the reference counting of
 * a shared configuration.
 */
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <cstring>

namespace Tolvan {

namespace {

using SliceConfigValues = Detail::KeywordIndexEngineConfigValues;

// What validation knows of one size: its default in KiB, its upper bound
// in bytes and whether 0 is a usable value.
struct SliceSizeRule {
    // Given in KiB, unlike the bound and the stored sizes, so it is multiplied by 1024 before use.
    std::uint32_t defaultKiB;
    // A larger value is lowered to this one without an error.
    std::uint32_t bound;
    // Where this is false, a size of 0 makes ValidateConfig throw.
    bool zeroAllowed;
};

// A row is found by its position alone, so the order must follow SizeSlot. A new slot needs its
// row at the same place: a row missing at the end would be filled with zeros, its bound of 0 would
// force the size to 0, and each constructor would throw.
constexpr std::array<SliceSizeRule, SliceConfigValues::SIZE_SLOT_COUNT> SLICE_SIZE_RULES = {{
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconFreqCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconNonFreqCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconStringCFCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconDoubleCFCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconLongCFCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // LexiconDateCFCacheSize
    {64, KeywordIndexEngineConfig::MAX_LEXICON_CACHE_SIZE, false},  // WCLexiconCacheSize
    {64, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},           // WCLexiconGrowSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // DocumentsIndexGrowSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // DocumentsInfoGrowSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // TermsIndexGrowSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // TermsPositionsGrowSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // TermsInfoGrowSize
    {512, KeywordIndexEngineConfig::MAX_SMALL_CACHE_SIZE, false},   // SmallTermsCacheSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // SmallTermsIndexGrowSize
    {64, KeywordIndexEngineConfig::MAX_SMALL_CACHE_SIZE, false},    // DocIdIndexIdCacheSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // CollectionsInfoGrowSize
    {1024, KeywordIndexEngineConfig::MAX_INFO_CACHE_SIZE, true},    // CollectionsCacheSize
    {64, KeywordIndexEngineConfig::MAX_SMALL_CACHE_SIZE, false},    // SecurityIndexCacheSize
    {256, KeywordIndexEngineConfig::MAX_GROW_SIZE, false},          // SecurityInfoGrowSize
    {1024, KeywordIndexEngineConfig::MAX_INFO_CACHE_SIZE, false},   // SecurityInfoCacheSize
    {2048, KeywordIndexEngineConfig::MAX_QUERY_CACHE_SIZE, true},   // QueryCacheSize
}};

// The security information cache of a record built from slice ids.
constexpr std::uint32_t SLICE_SECURITY_INFO_CACHE_KIB = 256;

// Turns the KiB defaults into bytes, for instance 64 into 65536. It overwrites the whole array, so
// special values must be set afterwards.
void SetDefaultSliceSizes(std::array<std::uint32_t, SliceConfigValues::SIZE_SLOT_COUNT>& sizes)
{
    for (std::size_t slot = 0; slot < sizes.size(); ++slot)
        sizes[slot] = SLICE_SIZE_RULES[slot].defaultKiB * 1024;
}

bool SamePinnedDocuments(const KeywordIndexEngineConfig::FixedResultsMap& a,
                      const KeywordIndexEngineConfig::FixedResultsMap& b)
{
    // Giving both end iterators makes maps of different size unequal. Inside, the sizes are
    // compared first because the three-iterator form would read past a shorter second list. The
    // order of the ids counts: 1, 2 differs from 2, 1.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.size() == y.second.size() &&
               std::equal(x.second.begin(), x.second.end(), y.second.begin());
    });
}

// Reads a set of names: a count, then the names. Each name takes at least
// its two length bytes, so a count the data cannot back ends in the EOF
// exception after at most what the data holds.
void ReadIgnoredFieldNames(Vorsk::BinaryStream& stream, KeywordIndexEngineConfig::FieldNameSet& names)
{
    std::uint32_t count;
    stream >> count;
    // The set arrives filled, as operator>> starts from a copy of the present record; without
    // this, old names would mix with the new ones.
    names.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        stream >> name;
        names.insert(std::move(name));
    }
}

// Reads what operator<< writes last: the number of queries, then for each the text, the number of
// ids and the ids.
void ReadPinnedDocuments(Vorsk::BinaryStream& stream, KeywordIndexEngineConfig::FixedResultsMap& results)
{
    std::uint32_t count;
    stream >> count;
    results.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string query;
        std::uint32_t idCount;
        stream >> query >> idCount;
        // The list grows id by id and nothing is reserved from idCount, so a huge count in damaged
        // data does not cause a huge allocation up front.
        Vorsk::FastVector<std::uint32_t> ids;
        for (std::uint32_t k = 0; k < idCount; ++k) {
            std::uint32_t id;
            stream >> id;
            ids.push_back(id);
        }
        results.emplace(std::move(query), std::move(ids));
    }
}

} // namespace

KeywordIndexEngineConfig::KeywordIndexEngineConfig()
{
    // Only the sizes are filled here; the other values are those the base record starts with.
    SetDefaultSliceSizes(m_Sizes);
    ValidateConfig();
}

KeywordIndexEngineConfig::KeywordIndexEngineConfig(std::uint16_t physicalID, std::uint16_t mirrorID,
                                                   std::uint16_t sliceID)
{
    m_PhysicalID = physicalID;
    m_MirrorID = mirrorID;
    m_SliceID = sliceID;
    SetDefaultSliceSizes(m_Sizes);
    // Must follow the defaults, which would overwrite it: a record built from ids gets 256 KiB for
    // this cache instead of the 1024 KiB in the table.
    m_Sizes[SECURITY_INFO_CACHE] = SLICE_SECURITY_INFO_CACHE_KIB * 1024;
    ValidateConfig();
}

KeywordIndexEngineConfig::KeywordIndexEngineConfig(const KeywordIndexEngineConfig& other)
    : Detail::KeywordIndexEngineConfigValues(other)
{
    // The copy is checked like a new record, so copying can throw if the source holds an unusable
    // value.
    ValidateConfig();
}

KeywordIndexEngineConfig& KeywordIndexEngineConfig::operator=(const KeywordIndexEngineConfig& other)
{
    if (this != &other) {
        // Assigns through the base, which holds the values, and then applies the same check as the
        // copy constructor.
        static_cast<SliceConfigValues&>(*this) = static_cast<const SliceConfigValues&>(other);
        ValidateConfig();
    }
    return *this;
}

KeywordIndexEngineConfig::~KeywordIndexEngineConfig() = default;

// Compares field by field, so a value added to the base record must be added here too, or a change
// to it goes unnoticed.
bool KeywordIndexEngineConfig::operator==(const KeywordIndexEngineConfig& other) const
{
    return m_PhysicalID == other.m_PhysicalID && m_MirrorID == other.m_MirrorID && m_SliceID == other.m_SliceID &&
           m_IndexingPriority == other.m_IndexingPriority && m_QueryPriority == other.m_QueryPriority &&
           m_DocumentDuplicateFactor == other.m_DocumentDuplicateFactor && m_Sizes == other.m_Sizes &&
           m_TransactionsKeep == other.m_TransactionsKeep &&
           m_DocumentLevelSecurity == other.m_DocumentLevelSecurity &&
           m_IndexFilesPath == other.m_IndexFilesPath && m_IDString == other.m_IDString &&
           m_EnableWordCorrectorLexicon == other.m_EnableWordCorrectorLexicon &&
           m_EnableWildcards == other.m_EnableWildcards && m_StemmingType == other.m_StemmingType &&
           m_StopWords == other.m_StopWords && m_HighlightStopWords == other.m_HighlightStopWords &&
           m_RankingIgnoredField == other.m_RankingIgnoredField &&
           m_StemmingIgnoredField == other.m_StemmingIgnoredField &&
           SamePinnedDocuments(m_FixedResults, other.m_FixedResults) &&
           m_MaximumTermsPerQuery == other.m_MaximumTermsPerQuery &&
           m_WildcardsNumberOfTerms == other.m_WildcardsNumberOfTerms;
}

// Tells whether a running engine can move from one record to the other. What may differ is what
// this leaves out compared with operator==: both priorities, the duplicate factor, the query cache
// size, the highlight stop words, the two ignored-field sets, the fixed results and the two limits
// on term numbers. A change from 2048 to 4096 KiB for the query cache passes, but any other size
// change returns false.
bool KeywordIndexEngineConfig::ValidRunningModifications(const KeywordIndexEngineConfig& other) const
{
    // Every size but the query cache, which is the last slot.
    static_assert(QUERY_CACHE + 1 == SIZE_SLOT_COUNT);
    return m_PhysicalID == other.m_PhysicalID && m_MirrorID == other.m_MirrorID && m_SliceID == other.m_SliceID &&
           std::equal(m_Sizes.begin(), m_Sizes.begin() + QUERY_CACHE, other.m_Sizes.begin()) &&
           m_TransactionsKeep == other.m_TransactionsKeep &&
           m_DocumentLevelSecurity == other.m_DocumentLevelSecurity &&
           m_IndexFilesPath == other.m_IndexFilesPath && m_IDString == other.m_IDString &&
           m_EnableWordCorrectorLexicon == other.m_EnableWordCorrectorLexicon &&
           m_EnableWildcards == other.m_EnableWildcards && m_StemmingType == other.m_StemmingType &&
           m_StopWords == other.m_StopWords;
}

void KeywordIndexEngineConfig::SetIndexFilesPath(const std::u16string& path)
{
    m_IndexFilesPath = path;
    // Refuses a path only if it names an existing file; a folder, or a name that does not exist
    // yet, passes. The path is converted to UTF-8 because the path class is used with char here.
    if (VorskFile::PathT<char>(Platform::NarrowToUtf8(path)).IsFile())
        throw KIEInvalidIndexPath(KIE_MESSAGE(KIEMessages::INVALID_INDEX_PATH, path));
}

std::string KeywordIndexEngineConfig::GetIndexFilesPathAsString() const
{
    return Platform::NarrowToUtf8(m_IndexFilesPath);
}

VorskThread::ThreadPriority::Priority KeywordIndexEngineConfig::ThreadPriorityOf(Priority level)
{
    using VorskThread::ThreadPriority;
    // There is no default case, which lets a compiler warn when a new level is not handled. A
    // number outside the enumeration, such as one cast from an integer, falls through to the
    // exception.
    switch (level) {
    case LOWEST: return ThreadPriority::LOWEST;
    case BELOW_NORMAL: return ThreadPriority::BELOW_NORMAL;
    case NORMAL: return ThreadPriority::NORMAL;
    case ABOVE_NORMAL: return ThreadPriority::ABOVE_NORMAL;
    case HIGHEST: return ThreadPriority::HIGHEST;
    case TIME_CRITICAL: return ThreadPriority::TIME_CRITICAL;
    }
    throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::INVALID_CONFIGURATION));
}

void KeywordIndexEngineConfig::SetDocumentDuplicateFactor(std::uint32_t percent)
{
    // A value above the maximum is lowered by the validation and not reported, so a caller that
    // needs the effective value must read it back.
    m_DocumentDuplicateFactor = percent;
    ValidateConfig();
}

// Takes KiB and stores bytes. In 32 bits, 4194305 KiB would wrap to 1024 bytes; here it ends at
// the slot's bound. A size of 0 throws, except for the collections cache and the query cache.
void KeywordIndexEngineConfig::SetSize(SizeSlot slot, std::uint32_t kib)
{
    // In 64 bits, so that a huge value reaches the bound instead of
    // wrapping to a small cache.
    const std::uint64_t bytes = std::uint64_t(kib) * 1024;
    m_Sizes[slot] = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, SLICE_SIZE_RULES[slot].bound));
    ValidateConfig();
}

// Treats the two kinds of bad value differently: too large is corrected, zero where it is not
// allowed is refused. Running it again on a valid record changes nothing, so each path that
// changes values can call it freely.
void KeywordIndexEngineConfig::ValidateConfig()
{
    m_DocumentDuplicateFactor = std::min(m_DocumentDuplicateFactor, MAX_DOCUMENT_DUPLICATE_FACTOR);
    // Either limit at 0 makes the record unusable. The verdict is only noted here and the
    // exception waits until the loop is over, so every size has been lowered to its bound by then.
    bool usable = m_MaximumTermsPerQuery != 0 && m_WildcardsNumberOfTerms != 0;
    for (std::size_t slot = 0; slot < m_Sizes.size(); ++slot) {
        m_Sizes[slot] = std::min(m_Sizes[slot], SLICE_SIZE_RULES[slot].bound);
        if (m_Sizes[slot] == 0 && !SLICE_SIZE_RULES[slot].zeroAllowed)
            usable = false;
    }
    if (!usable)
        throw KIEInvalidConfiguration(KIE_MESSAGE(KIEMessages::INVALID_CONFIGURATION));
}

// The order of these writes is the format. Neither a version nor a number of slots is written, so
// adding, removing or moving a field changes what operator>> must read, and older data no longer
// fits.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const KeywordIndexEngineConfig& config)
{
    using Slot = SliceConfigValues::SizeSlot;
    stream << config.m_PhysicalID << config.m_MirrorID << config.m_SliceID << config.m_IndexFilesPath
           << config.m_IDString << static_cast<std::int32_t>(config.m_IndexingPriority)
           << static_cast<std::int32_t>(config.m_QueryPriority) << config.m_DocumentDuplicateFactor;
    // The sizes go out in three runs, because two other settings sit between them. Going by the
    // order of the rule table, the runs hold 15, 3 and 4 slots, together all 22. A slot inserted
    // in the middle would silently join one of the runs.
    for (std::uint32_t slot = 0; slot <= Slot::SMALL_TERMS_INDEX_GROW; ++slot)
        stream << config.m_Sizes[slot];
    stream << config.m_TransactionsKeep;
    for (std::uint32_t slot = Slot::DOC_ID_INDEX_ID_CACHE; slot <= Slot::COLLECTIONS_CACHE; ++slot)
        stream << config.m_Sizes[slot];
    stream << config.m_DocumentLevelSecurity;
    for (std::uint32_t slot = Slot::SECURITY_INDEX_CACHE; slot <= Slot::QUERY_CACHE; ++slot)
        stream << config.m_Sizes[slot];
    stream << config.m_EnableWordCorrectorLexicon << config.m_EnableWildcards
           << static_cast<std::int32_t>(config.m_StemmingType) << config.m_StopWords
           << config.m_HighlightStopWords << config.m_MaximumTermsPerQuery << config.m_WildcardsNumberOfTerms
           << config.m_RankingIgnoredField << config.m_StemmingIgnoredField;
    // Each list is preceded by its count in 32 bits, which ReadPinnedDocuments needs to know where
    // it ends.
    stream << static_cast<std::uint32_t>(config.m_FixedResults.size());
    for (const auto& [query, ids] : config.m_FixedResults) {
        stream << query << static_cast<std::uint32_t>(ids.size());
        for (std::uint32_t id : ids)
            stream << id;
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, KeywordIndexEngineConfig& config)
{
    // Read into a copy, so that data that ends early leaves the record as
    // it was.
    using Slot = SliceConfigValues::SizeSlot;
    SliceConfigValues values = config;
    // The enumerations travel as 32-bit integers, independent of how the compiler stores them, so
    // they are read into plain integers and converted afterwards.
    std::int32_t indexingPriority, queryPriority, stemmingType;
    stream >> values.m_PhysicalID >> values.m_MirrorID >> values.m_SliceID >> values.m_IndexFilesPath >>
        values.m_IDString >> indexingPriority >> queryPriority >> values.m_DocumentDuplicateFactor;
    values.m_IndexingPriority = static_cast<VorskThread::ThreadPriority::Priority>(indexingPriority);
    values.m_QueryPriority = static_cast<VorskThread::ThreadPriority::Priority>(queryPriority);
    // The loop limits must be the same as in operator<<; a difference of one slot would shift
    // everything read after it.
    for (std::uint32_t slot = 0; slot <= Slot::SMALL_TERMS_INDEX_GROW; ++slot)
        stream >> values.m_Sizes[slot];
    stream >> values.m_TransactionsKeep;
    for (std::uint32_t slot = Slot::DOC_ID_INDEX_ID_CACHE; slot <= Slot::COLLECTIONS_CACHE; ++slot)
        stream >> values.m_Sizes[slot];
    stream >> values.m_DocumentLevelSecurity;
    for (std::uint32_t slot = Slot::SECURITY_INDEX_CACHE; slot <= Slot::QUERY_CACHE; ++slot)
        stream >> values.m_Sizes[slot];
    stream >> values.m_EnableWordCorrectorLexicon >> values.m_EnableWildcards >> stemmingType >>
        values.m_StopWords >> values.m_HighlightStopWords >> values.m_MaximumTermsPerQuery >>
        values.m_WildcardsNumberOfTerms;
    values.m_StemmingType = static_cast<VorskLanguage::Language::StemmingType>(stemmingType);
    // These helpers replace the content of the copied sets and must run in the order in which the
    // writer put them out.
    ReadIgnoredFieldNames(stream, values.m_RankingIgnoredField);
    ReadIgnoredFieldNames(stream, values.m_StemmingIgnoredField);
    ReadPinnedDocuments(stream, values.m_FixedResults);
    // Reached only when all fields have been read. The move goes through the base record, and the
    // validation then applies to the new values, so data holding a size above today's bound is
    // accepted with the bound instead.
    static_cast<SliceConfigValues&>(config) = std::move(values);
    config.ValidateConfig();
    return stream;
}

KeywordIndexEngineInternalConfig::~KeywordIndexEngineInternalConfig() = default;

// Drops one reference and deletes the object with the last one, so it must have been created with
// new, and a caller that gets 0 must not touch it again.
std::int32_t KeywordIndexEngineInternalConfig::Release() const noexcept
{
    // The new count is kept in a local because the member can no longer be read after the delete.
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace Tolvan
