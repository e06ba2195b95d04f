/*
 * Turns font, table, row and cell formatting into small numeric ids and later writes the styles
 * behind those ids through an HTMLGenerator. Each kind has its own registry, where equal keys
 * share one id and ids count up from 0 in order of first registration. A font names its family by
 * id, so the family is registered before the font.
 */
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>

namespace ZorvoConvertersNS {

namespace {

const std::string FAMILY_ARIAL = "arial";
const std::string FAMILY_TIMES = "times";
const std::string FAMILY_COURIER = "courier new";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

template <class Key>
std::uint32_t HTMLStyleManager::Registry<Key>::Register(const Key& key)
{
    // The id offered is the position the key will take in keys, so keys[id] finds it again. With
    // two keys stored, a new one gets id 2; for a known key emplace inserts nothing and the old id
    // comes back.
    const auto [entry, added] = ids.emplace(key, static_cast<std::uint32_t>(keys.size()));
    if (added)
        keys.push_back(key);
    return entry->second;
}

HTMLStyleManager::HTMLStyleManager() = default;
HTMLStyleManager::~HTMLStyleManager() = default;

std::uint32_t HTMLStyleManager::RegisterFontFamily(const std::string& name, bool fixedPitch, bool serif)
{
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // The name's prefix wins over the flags: "Times New Roman" marked as fixed pitch still becomes
    // times, while "Consolas" with fixedPitch becomes courier new. Fixed pitch is tested before
    // serif, and a name that matches nothing stays arial.
    const std::string* family = &FAMILY_ARIAL;
    if (StartsWith(lower, "times"))
        family = &FAMILY_TIMES;
    else if (StartsWith(lower, "arial"))
        family = &FAMILY_ARIAL;
    else if (StartsWith(lower, "courier") || fixedPitch)
        family = &FAMILY_COURIER;
    else if (serif)
        family = &FAMILY_TIMES;
    return m_Families.Register(*family);
}

std::uint32_t HTMLStyleManager::RegisterFont(std::uint32_t familyId, std::uint32_t size, std::uint32_t color)
{
    return m_Fonts.Register(Font{familyId, size, color});
}

std::uint32_t HTMLStyleManager::RegisterTableStyle(const TableStyle& style)
{
    // A style equal to a default-constructed one needs no rule, so it uses up no id.
    return style == TableStyle() ? NOT_SET : m_TableStyles.Register(style);
}

std::uint32_t HTMLStyleManager::RegisterRowStyle(std::uint32_t height)
{
    return height == NOT_SET ? NOT_SET : m_RowStyles.Register(height);
}

std::uint32_t HTMLStyleManager::RegisterCellStyle(const CellStyle& style)
{
    return style == CellStyle() ? NOT_SET : m_CellStyles.Register(style);
}

const std::string& HTMLStyleManager::FontFamily(std::uint32_t familyId) const
{
    return familyId < m_Families.keys.size() ? m_Families.keys[familyId] : FAMILY_ARIAL;
}

const HTMLStyleManager::Font* HTMLStyleManager::GetFont(std::uint32_t fontId) const
{
    // The pointer leads into the registry's own storage, so it must not be kept past Clear.
    return fontId < m_Fonts.keys.size() ? &m_Fonts.keys[fontId] : nullptr;
}

void HTMLStyleManager::OutputStyles(HTMLGenerator& generator) const
{
    for (std::uint32_t id = 0; id < m_Fonts.keys.size(); ++id) {
        const Font& font = m_Fonts.keys[id];
        generator.WriteFontStyle(id, FontFamily(font.FamilyID), font.Size, font.Color);
    }
    for (std::uint32_t id = 0; id < m_TableStyles.keys.size(); ++id)
        generator.WriteTableStyle(id, m_TableStyles.keys[id]);
    for (std::uint32_t id = 0; id < m_RowStyles.keys.size(); ++id)
        generator.WriteRowStyle(id, m_RowStyles.keys[id]);
    for (std::uint32_t id = 0; id < m_CellStyles.keys.size(); ++id)
        generator.WriteCellStyle(id, m_CellStyles.keys[id]);
}

void HTMLStyleManager::Clear()
{
    m_Families.Clear();
    m_Fonts.Clear();
    m_TableStyles.Clear();
    m_RowStyles.Clear();
    m_CellStyles.Clear();
}

} // namespace ZorvoConvertersNS
