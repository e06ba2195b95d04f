#include <InstanceHelper/HighlightQueryUserPrefs.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

HighlightQueryUserPrefs::HighlightQueryUserPrefs() : m_HighlightTags(new TagList) {}

HighlightQueryUserPrefs::~HighlightQueryUserPrefs() = default;

void HighlightQueryUserPrefs::HighlightTags(const SharedTagList& tags)
{
    m_HighlightTags = tags ? tags : SharedTagList(new TagList);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const HighlightQueryUserPrefs& prefs)
{
    return stream << static_cast<const ResultDefaultCommand&>(prefs) << prefs.m_UseStemming << prefs.m_UseStopWords
                  << prefs.m_IgnoreAccents << prefs.m_UseWildcards << *prefs.m_HighlightTags;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HighlightQueryUserPrefs& prefs)
{
    // In place: copies sharing the list see what was read.
    return stream >> static_cast<ResultDefaultCommand&>(prefs) >> prefs.m_UseStemming >> prefs.m_UseStopWords >>
           prefs.m_IgnoreAccents >> prefs.m_UseWildcards >> *prefs.m_HighlightTags;
}

void WriteOptionalUserPrefs(Vorsk::BinaryStream& stream, const HighlightQueryUserPrefs* prefs)
{
    stream << (prefs != nullptr);
    if (prefs != nullptr)
        stream << *prefs;
}

bool ReadOptionalUserPrefs(Vorsk::BinaryStream& stream, HighlightQueryUserPrefs& prefs)
{
    bool present = false;
    stream >> present;
    if (present)
        stream >> prefs;
    return present;
}

} // namespace Tolvan
