/*
 * Binds the accessors of three persistent test classes to published property tables and implements
 * their copying. Each Assign copies fields when the source is of its own class and otherwise hands
 * the source to the base class. TAllKinds also stores two public fields, Extra and Custom, outside
 * the table through DefineProperties. RegisterTestClasses adds the classes that are looked up in
 * the registry.
 */
#include "PersistenceTestClasses.h"

#include <Pavex/PavexFiler.h>
#include <Pavex/PavexStreams.h>

namespace PavexPersistenceTest {

namespace {
// Position in the array is the ordinal: entry 1, "shMedium", names TShade::shMedium. Keep the
// order the same as in the enum.
const char* const SHADE_NAMES[] = {"shLight", "shMedium", "shDark"};
const char* const STYLE_NAMES[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
} // namespace

// The last argument is the number of names and must grow with the array.
const Pavex::TEnumInfo SHADE_INFO{"TShade", SHADE_NAMES, 3};
const Pavex::TEnumInfo STYLE_INFO{"TFontStyle", STYLE_NAMES, 4};

using namespace Pavex::Published;

PAVEX_DEFINE_CLASS_PROPERTIES(TNote, String<&TNote::Text, &TNote::SetText>("Text"))

void TNote::Assign(const Pavex::TPersistent* source)
{
    if (const auto* note = dynamic_cast<const TNote*>(source)) {
        m_Text = note->m_Text;
        return;
    }
    TPersistentEx::Assign(source);
}

PAVEX_DEFINE_CLASS_PROPERTIES(TCell, Integer<&TCell::Width, &TCell::SetWidth>("Width"))

void TCell::Assign(const Pavex::TPersistent* source)
{
    if (const auto* cell = dynamic_cast<const TCell*>(source)) {
        m_Width = cell->m_Width;
        return;
    }
    TCollectionItem::Assign(source);
}

// The defaults repeat the member initialisers in the header (Flag true, Count 5, Shade and Styles
// 0), so change both together. Note and Cells have a getter only, because the object is filled in
// place and never replaced.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TAllKinds, Bool<&TAllKinds::Flag, &TAllKinds::SetFlag>("Flag", Pavex::PropOptions().Default(1)),
    Integer<&TAllKinds::Count, &TAllKinds::SetCount>("Count", Pavex::PropOptions().Default(5)),
    Float<&TAllKinds::Ratio, &TAllKinds::SetRatio>("Ratio"),
    String<&TAllKinds::Caption, &TAllKinds::SetCaption>("Caption"),
    Enumeration<&TAllKinds::Shade, &TAllKinds::SetShade>("Shade", &SHADE_INFO, Pavex::PropOptions().Default(0)),
    Set<&TAllKinds::Styles, &TAllKinds::SetStyles>("Styles", &STYLE_INFO, Pavex::PropOptions().Default(0)),
    Class<&TAllKinds::Note>("Note", TNote::StaticClass()),
    Class<&TAllKinds::Cells>("Cells", Pavex::TCollection::StaticClass()),
    Binary<&TAllKinds::Blob, &TAllKinds::SetBlob>("Blob"),
    Integer<&TAllKinds::Hidden, &TAllKinds::SetHidden>("Hidden", Pavex::PropOptions().Stored(false)))

TAllKinds::TAllKinds() : m_Note(new TNote), m_Cells(new Pavex::TCollection(TCell::StaticClass()))
{
}

// Both objects are created in the constructor and belong to this instance alone.
TAllKinds::~TAllKinds()
{
    delete m_Note;
    delete m_Cells;
}

void TAllKinds::Assign(const Pavex::TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TAllKinds*>(source)) {
        m_Flag = other->m_Flag;
        m_Count = other->m_Count;
        m_Ratio = other->m_Ratio;
        m_Caption = other->m_Caption;
        m_Shade = other->m_Shade;
        m_Styles = other->m_Styles;
        // The owned objects copy their contents. Copying the pointers instead would make two
        // instances delete the same object.
        m_Note->Assign(other->m_Note);
        m_Cells->Assign(other->m_Cells);
        m_Blob = other->m_Blob;
        m_Hidden = other->m_Hidden;
        Extra = other->Extra;
        Custom = other->Custom;
        return;
    }
    TPersistentEx::Assign(source);
}

void TAllKinds::DefineProperties(Pavex::TFiler& filer)
{
    TPersistentEx::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Extra",
        [this](Pavex::TStream& stream) {
            // The buffer must have its full size before ReadBuffer writes through data().
            Extra.resize(static_cast<std::size_t>(stream.Size()));
            stream.ReadBuffer(Extra.data(), stream.Size());
        },
        [this](Pavex::TStream& stream) { stream.WriteBuffer(Extra.data(), static_cast<std::int64_t>(Extra.size())); },
        !Extra.empty());
    filer.DefineProperty(
        "Custom",
        [this](Pavex::TReader& reader) {
            // The reads mirror the writer below step by step: list begin, one integer, list end.
            // Change both sides together.
            reader.ReadListBegin();
            Custom = reader.ReadInteger();
            reader.ReadListEnd();
        },
        [this](Pavex::TWriter& writer) {
            writer.WriteListBegin();
            writer.WriteInteger(Custom);
            writer.WriteListEnd();
        },
        Custom != 0);
}

void RegisterTestClasses()
{
    // TCell is not registered here; the TAllKinds constructor passes its class straight to the
    // collection.
    Pavex::RegisterPersistentClass(TNote::StaticClass());
    Pavex::RegisterPersistentClass(TAllKinds::StaticClass());
}

} // namespace PavexPersistenceTest
