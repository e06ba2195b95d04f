#pragma once
// The global conversion configuration: the word-extraction limits and
// switches, the stop words of each physical index, the post-conversion
// script, a temporary folder, the idle time of the conversion module, and
// the conversion settings of each source.
//
// The instance builds one and hands it to the command dispatcher, which
// gives each converter a copy; the converter host receives it as a stream.
// It is a plain value: a copy copies every member, except that the
// per-source records are counted and shared by both copies. Nothing in it
// is synchronised; copies on different threads are safe because the
// records' counts are atomic.
//
// Stream form (no version field), little-endian:
//   u32 per-source count, then per source in key order the key (physical
//       index, collection and source ids, u16 each) and the record's form;
//   the post-conversion script: code, language and path (wide strings);
//   TemporaryPath (narrow string);
//   LangToleranceSize, MaximumNumberOfPositions, SummarySize,
//       MaximumWordLength (u32 each);
//   GenerateNextWords (byte);
//   u32 count and the StemmingIgnoredField names (narrow strings) in order;
//   GenerateWordCorrectorLexicon, RejectWordWithTooManyDigits,
//       RejectWordWithConsonantsStretch, RejectWordWithVoyelsStretch,
//       UseLanguageSpecificRules (byte each);
//   MaximumIdleTime (u32), ConversionDeadline (u32);
//   u32 count of stop-word lists, then per list in id order its physical
//       index id (u16) and the list's form.
// The default configuration is 50 bytes. The attachment bounds are the
// service's own (its command spool keeps them) and are not part of the
// stream form.

#include <Converter/ConverterExport.h>
#include <Converter/ConverterConfig.h>

#include <Tolvan/SourceKey.h>

#include <VorskLanguage/VorskStopWords.h>

#include <ZorvoConverters/ZorvoAttachmentAllowance.h>

#include <VorskCOMHelper/VorskActiveScript.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace Tolvan {

class CONVERTER_EXPORT ConvertersConfig {
public:
    using ConverterConfigMap = std::map<SourceKey, ConverterConfigPtr>;
    using StopWordsMap = std::map<std::uint16_t, VorskLanguage::StopWords>;
    using FieldSet = std::set<std::string>;

    // No source, no stop-word list, no script; at most 4096 positions per
    // word, 2500 characters of summary, words of at most 25 characters; the
    // four spelling-suggestion rejections on; word pairs, the
    // spelling-corrector words and the idle time off; conversions of at
    // most 600 seconds; LangToleranceSize 0 (text in an unsupported language
    // is refused).
    ConvertersConfig();
    ConvertersConfig(const ConvertersConfig& other);
    ConvertersConfig& operator=(const ConvertersConfig& other);
    ~ConvertersConfig();

    // Stores `config` under `key` unless the key is present: the first
    // record stays. Answers whether `config` was stored.
    bool AddConverterConfig(const SourceKey& key, const ConverterConfigPtr& config);
    void RemoveConverterConfig(const SourceKey& key);
    // The record of the source; null when it has none.
    ConverterConfigPtr GetConverterConfig(const SourceKey& key) const;
    ConverterConfigMap::const_iterator ConverterConfigBegin() const { return m_ConverterConfigs.begin(); }
    ConverterConfigMap::const_iterator ConverterConfigEnd() const { return m_ConverterConfigs.end(); }

    // The list of the physical index; an empty list (not the built-in one)
    // when none is registered.
    const VorskLanguage::StopWords& GetStopWordsForPhysical(std::uint16_t physicalIndexId) const;
    // Registers a copy of `stopWords`, replacing the one in place.
    void SetStopWordsForPhysical(std::uint16_t physicalIndexId, const VorskLanguage::StopWords& stopWords);

    const VorskCOM::ScriptFile& GetPostConversionScript() const { return m_PostConversionScript; }
    VorskCOM::ScriptFile& GetPostConversionScript() { return m_PostConversionScript; }

    // A folder carried with the configuration; the converter writes its
    // temporary files in the process's document temporary folder.
    const std::string& GetTemporaryPath() const { return m_TemporaryPath; }
    void SetTemporaryPath(const std::string& path) { m_TemporaryPath = path; }

    // The longest text (UTF-16 units) indexed although its language is not
    // supported: 0 refuses all, 0xFFFFFFFF accepts all.
    std::uint32_t GetLangToleranceSize() const { return m_LangToleranceSize; }
    void SetLangToleranceSize(std::uint32_t size) { m_LangToleranceSize = size; }
    // Positions kept per word; 0 for no limit.
    std::uint32_t GetMaximumNumberOfPositions() const { return m_MaximumNumberOfPositions; }
    void SetMaximumNumberOfPositions(std::uint32_t count) { m_MaximumNumberOfPositions = count; }
    // Characters reserved for the summary text of the spelling-corrector words.
    std::uint32_t GetSummarySize() const { return m_SummarySize; }
    void SetSummarySize(std::uint32_t size) { m_SummarySize = size; }
    // The longest word extracted.
    std::uint32_t GetMaximumWordLength() const { return m_MaximumWordLength; }
    void SetMaximumWordLength(std::uint32_t length) { m_MaximumWordLength = length; }
    // Word pairs.
    bool GetGenerateNextWords() const { return m_GenerateNextWords; }
    void SetGenerateNextWords(bool generate) { m_GenerateNextWords = generate; }

    // "@" + field name for each field whose values are extracted whole,
    // without length limit.
    const FieldSet& GetStemmingIgnoredField() const { return m_StemmingIgnoredField; }
    FieldSet& GetStemmingIgnoredField() { return m_StemmingIgnoredField; }

    // Spelling-corrector words, and the rules of the spelling-suggestion
    // predicate.
    bool GetGenerateWordCorrectorLexicon() const { return m_GenerateWordCorrectorLexicon; }
    void SetGenerateWordCorrectorLexicon(bool generate) { m_GenerateWordCorrectorLexicon = generate; }
    bool GetRejectWordWithTooManyDigits() const { return m_RejectWordWithTooManyDigits; }
    void SetRejectWordWithTooManyDigits(bool reject) { m_RejectWordWithTooManyDigits = reject; }
    bool GetRejectWordWithConsonantsStretch() const { return m_RejectWordWithConsonantsStretch; }
    void SetRejectWordWithConsonantsStretch(bool reject) { m_RejectWordWithConsonantsStretch = reject; }
    bool GetRejectWordWithVoyelsStretch() const { return m_RejectWordWithVoyelsStretch; }
    void SetRejectWordWithVoyelsStretch(bool reject) { m_RejectWordWithVoyelsStretch = reject; }
    bool GetUseLanguageSpecificRules() const { return m_UseLanguageSpecificRules; }
    void SetUseLanguageSpecificRules(bool use) { m_UseLanguageSpecificRules = use; }

    // The conversion module's idle time, given to its proxy manager.
    std::uint32_t GetMaximumIdleTime() const { return m_MaximumIdleTime; }
    void SetMaximumIdleTime(std::uint32_t time) { m_MaximumIdleTime = time; }
    // The seconds one conversion may last in all, however much progress its
    // module reports (0: no limit); given to the proxy manager's waits.
    std::uint32_t GetConversionDeadline() const { return m_ConversionDeadline; }
    void SetConversionDeadline(std::uint32_t seconds) { m_ConversionDeadline = seconds; }

    // What every crawled document may attach in all, however deep: levels
    // of attachments below it (Depth), attachments (Count) and their
    // inflated bytes (Bytes); Reached is not used. The allowance's defaults
    // unless set.
    const ZorvoConvertersNS::AttachmentAllowance& GetAttachmentBounds() const { return m_AttachmentBounds; }
    void SetAttachmentBounds(const ZorvoConvertersNS::AttachmentAllowance& bounds) { m_AttachmentBounds = bounds; }

    friend CONVERTER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                            const ConvertersConfig& config);
    // Empties the per-source map, the field set and the stop-word map, then
    // reads every field; each record and list read is new. The maps and the
    // set grow as entries arrive, whatever count the stream claims. A stream
    // that ends early raises BinaryStreamGetEOFException and leaves the
    // configuration partly read.
    friend CONVERTER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersConfig& config);

private:
    ConverterConfigMap m_ConverterConfigs;
    StopWordsMap m_StopWords;
    VorskCOM::ScriptFile m_PostConversionScript;
    std::string m_TemporaryPath;
    std::uint32_t m_LangToleranceSize = 0;
    std::uint32_t m_MaximumNumberOfPositions = 4096;
    std::uint32_t m_SummarySize = 2500;
    std::uint32_t m_MaximumWordLength = 25;
    bool m_GenerateNextWords = false;
    FieldSet m_StemmingIgnoredField;
    bool m_GenerateWordCorrectorLexicon = false;
    bool m_RejectWordWithTooManyDigits = true;
    bool m_RejectWordWithConsonantsStretch = true;
    bool m_RejectWordWithVoyelsStretch = true;
    bool m_UseLanguageSpecificRules = true;
    std::uint32_t m_MaximumIdleTime = 0;
    // The instance definitions' default.
    std::uint32_t m_ConversionDeadline = 600;
    ZorvoConvertersNS::AttachmentAllowance m_AttachmentBounds;
};

CONVERTER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConvertersConfig& config);
CONVERTER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersConfig& config);

} // namespace Tolvan
