/*
 * Declares the persistent classes that the persistence tests work on. TAllKinds is the root: it
 * owns a TNote and a collection of TCell items and holds one value of each simple kind. Getters
 * and setters exist so that the property tables can refer to them by member pointer.
 */
#pragma once
// Persistent classes with one property of each kind, shared by the
// persistence tests and the reader's fuzz target.

#include <Pavex/PavexComponents.h>
#include <Pavex/PavexPersistentList.h>
#include <Pavex/PavexProperties.h>

#include <cstdint>
#include <string>

namespace PavexPersistenceTest {

// The values 0 to 2 index the names behind SHADE_INFO, so a new shade needs a name at the same
// position.
enum class TShade : std::int32_t { shLight, shMedium, shDark };
extern const Pavex::TEnumInfo SHADE_INFO;
extern const Pavex::TEnumInfo STYLE_INFO;  // fsBold, fsItalic, fsUnderline, fsStrikeOut

class TNote : public Pavex::TPersistentEx {
    PAVEX_DECLARE_CLASS(TNote, Pavex::TPersistentEx)

public:
    std::string Text() const { return m_Text; }
    void SetText(const std::string& text) { m_Text = text; }
    void Assign(const Pavex::TPersistent* source) override;

private:
    std::string m_Text;
};

class TCell : public Pavex::TCollectionItem {
    PAVEX_DECLARE_CLASS(TCell, Pavex::TCollectionItem)

public:
    // A cell is constructed with its collection, which the base class receives.
    explicit TCell(Pavex::TCollection* collection) : TCollectionItem(collection) {}
    std::int32_t Width() const { return m_Width; }
    void SetWidth(std::int32_t width) { m_Width = width; }
    void Assign(const Pavex::TPersistent* source) override;

private:
    std::int32_t m_Width = 0;
};

class TAllKinds : public Pavex::TPersistentEx {
    PAVEX_DECLARE_CLASS(TAllKinds, Pavex::TPersistentEx)

public:
    TAllKinds();
    ~TAllKinds() override;

    bool Flag() const { return m_Flag; }
    void SetFlag(bool flag) { m_Flag = flag; }
    std::int32_t Count() const { return m_Count; }
    void SetCount(std::int32_t count) { m_Count = count; }
    double Ratio() const { return m_Ratio; }
    void SetRatio(double ratio) { m_Ratio = ratio; }
    std::string Caption() const { return m_Caption; }
    void SetCaption(const std::string& caption) { m_Caption = caption; }
    TShade Shade() const { return m_Shade; }
    void SetShade(TShade shade) { m_Shade = shade; }
    // The whole set is packed into one integer, with 0 as the empty set. It is published with the
    // names in STYLE_INFO.
    std::uint32_t Styles() const { return m_Styles; }
    void SetStyles(std::uint32_t styles) { m_Styles = styles; }
    // The pointer stays owned by this object, so callers may change the note but must not delete
    // it. The same holds for Cells.
    TNote* Note() const { return m_Note; }
    Pavex::TCollection* Cells() const { return m_Cells; }
    std::string Blob() const { return m_Blob; }
    void SetBlob(const std::string& blob) { m_Blob = blob; }
    std::int32_t Hidden() const { return m_Hidden; }
    void SetHidden(std::int32_t hidden) { m_Hidden = hidden; }
    // Stored through DefineProperties.
    std::string Extra;
    // Not in the property table. DefineProperties offers it to the filer with a has-data flag that
    // is false at 0.
    std::int32_t Custom = 0;

    void Assign(const Pavex::TPersistent* source) override;

protected:
    void DefineProperties(Pavex::TFiler& filer) override;

private:
    // These initial values have to agree with the Default options in the property table, here true
    // and 1.
    bool m_Flag = true;
    std::int32_t m_Count = 5;
    double m_Ratio = 0;
    std::string m_Caption;
    TShade m_Shade = TShade::shLight;
    std::uint32_t m_Styles = 0;
    // Set once in the constructor and deleted in the destructor, with no setter in between, so
    // Note() and Cells() do not return null.
    TNote* m_Note;
    Pavex::TCollection* m_Cells;
    std::string m_Blob;
    std::int32_t m_Hidden = 0;
};

// Registers the classes above with the persistent class registry.
void RegisterTestClasses();

} // namespace PavexPersistenceTest
