#pragma once
// HTMLStyleManager: the styles one document uses, each numbered once, so
// that every distinct font, table, row and cell style becomes one CSS
// class ("f0", "tS0", "rS0", "cS0"...) whose rule goes into the page head
// at the end of the document.
//
// Five registries give ids from 0 in the order of first registration; two
// keys with equal fields (compared in order, as unsigned numbers) are one
// style. Font names map to three CSS families: "times", "arial" and
// "courier new". A table, row or cell style whose fields are all NOT_SET
// is no style: NOT_SET comes back and nothing is registered. Clear empties
// every registry, so the next document's ids start at 0 again.
//
// Counted; the HTML and XML devices make one each, and a multiple device
// shares its own with its members. Used by one device's thread.

#include <ZorvoConverters/ZorvoHTMLGenerator.h>

#include <VorskBase/VorskSmartPtr.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

class HTMLStyleManager : public Vorsk::RefCounted {
public:
    // A registered font: its family id, its size in points and its colour.
    struct Font {
        std::uint32_t FamilyID = NOT_SET;
        std::uint32_t Size = NOT_SET;
        std::uint32_t Color = NOT_SET;

        auto operator<=>(const Font&) const = default;
    };

    HTMLStyleManager();
    ~HTMLStyleManager() override;

    // The family of a font name: "times", "arial" or "courier new" by the
    // name's beginning (ASCII case ignored), else "courier new" for a
    // fixed-pitch font, "times" for a serif one, and "arial" otherwise.
    // Returns the family's id.
    std::uint32_t RegisterFontFamily(const std::string& name, bool fixedPitch, bool serif);
    std::uint32_t RegisterFont(std::uint32_t familyId, std::uint32_t size, std::uint32_t color);
    std::uint32_t RegisterTableStyle(const TableStyle& style);
    std::uint32_t RegisterRowStyle(std::uint32_t height);
    std::uint32_t RegisterCellStyle(const CellStyle& style);

    // The family name of a family id; "arial" for an id never given.
    const std::string& FontFamily(std::uint32_t familyId) const;
    // The font of an id, or null.
    const Font* GetFont(std::uint32_t fontId) const;

    // The rules of every registered font, then table, row and cell style,
    // each kind in id order.
    void OutputStyles(HTMLGenerator& generator) const;

    void Clear();

private:
    // Ids in first-use order, and the keys in id order.
    template <class Key>
    struct Registry {
        std::uint32_t Register(const Key& key);
        void Clear()
        {
            ids.clear();
            keys.clear();
        }
        std::map<Key, std::uint32_t> ids;
        std::vector<Key> keys;
    };

    Registry<std::string> m_Families;
    Registry<Font> m_Fonts;
    Registry<TableStyle> m_TableStyles;
    Registry<std::uint32_t> m_RowStyles;
    Registry<CellStyle> m_CellStyles;
};

} // namespace ZorvoConvertersNS
