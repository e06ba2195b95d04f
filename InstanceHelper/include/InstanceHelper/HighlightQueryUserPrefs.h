#pragma once
// The highlighting preferences: the instance's configured ones (the answer
// to code 1012) and the ones a client sends with codes 1011 and 1013.
//
// Wire: envelope; UseStemming, UseStopWords, IgnoreAccents, UseWildcards
// (one byte each); u32 count of tag pairs; per pair the opening and the
// closing tag (wide strings). Everything after the envelope is written and
// read whatever its error flag says.
//
// Copies share one tag list (counted): reading into one record changes the
// tags every copy sees. The reader grows the shared list as pairs arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>

#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT HighlightQueryUserPrefs : public ResultDefaultCommand {
public:
    using TagList = std::vector<std::pair<std::u16string, std::u16string>>;
    using SharedTagList = Vorsk::RefCount<TagList>;

    HighlightQueryUserPrefs();
    HighlightQueryUserPrefs(const HighlightQueryUserPrefs&) = default;
    HighlightQueryUserPrefs& operator=(const HighlightQueryUserPrefs&) = default;
    ~HighlightQueryUserPrefs() override;

    bool UseStemming() const noexcept { return m_UseStemming; }
    void UseStemming(bool use) noexcept { m_UseStemming = use; }
    bool UseStopWords() const noexcept { return m_UseStopWords; }
    void UseStopWords(bool use) noexcept { m_UseStopWords = use; }
    bool IgnoreAccents() const noexcept { return m_IgnoreAccents; }
    void IgnoreAccents(bool ignore) noexcept { m_IgnoreAccents = ignore; }
    bool UseWildcards() const noexcept { return m_UseWildcards; }
    void UseWildcards(bool use) noexcept { m_UseWildcards = use; }
    // Opening and closing tag per pair. The setter shares `tags`; an empty
    // holder is replaced by a new empty list.
    const SharedTagList& HighlightTags() const noexcept { return m_HighlightTags; }
    void HighlightTags(const SharedTagList& tags);

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const HighlightQueryUserPrefs&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, HighlightQueryUserPrefs&);

    bool m_UseStemming = true;
    bool m_UseStopWords = true;
    bool m_IgnoreAccents = true;
    bool m_UseWildcards = true;
    SharedTagList m_HighlightTags;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const HighlightQueryUserPrefs& prefs);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HighlightQueryUserPrefs& prefs);

// How a client sends preferences of its own with codes 1011 and 1013: one
// byte, 1 when a complete preferences record follows, 0 when none does.
INSTANCEHELPER_EXPORT void WriteOptionalUserPrefs(Vorsk::BinaryStream& stream, const HighlightQueryUserPrefs* prefs);
// True when preferences came, read into `prefs`; `prefs` is left alone
// otherwise.
INSTANCEHELPER_EXPORT bool ReadOptionalUserPrefs(Vorsk::BinaryStream& stream, HighlightQueryUserPrefs& prefs);

} // namespace Tolvan
