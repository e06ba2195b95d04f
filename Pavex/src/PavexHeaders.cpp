/*
 * Implements a column header: a row of sections with widths, captions, images, sort arrows and
 * drop-down menus, drawn and tracked by the header that owns them. Section setters store a changed
 * value and ask the header to repaint or lay out again, and the header passes repaint requests to
 * its host, if it has one. Mouse events and a timer pick one hot and one pressed section, and
 * SetState carries that to the painting code. A press freezes the hot section, so it has to be
 * cleared before the hot section is looked up again. The sort arrow images are shared by the
 * headers of the process and loaded on first use.
 */
#include <Pavex/PavexColors.h>
#include <Pavex/PavexHeaders.h>
#include <Pavex/PavexProperties.h>

#include <algorithm>
#include <mutex>

namespace Pavex {

namespace {

const char* const HEADER_SORT_NAMES[] = {"sdNone", "sdAscending", "sdDescending"};
const char* const HEADER_WIDTH_TYPE_NAMES[] = {"wtFixed", "wtClient"};
const char* const ALIGNMENT_NAMES[] = {"taLeftJustify", "taRightJustify", "taCenter"};
// The last value in each of these records is the length of its name array, so adding a name means
// raising the count as well.
const TEnumInfo HEADER_SORT_INFO{"TPavexHeaderSectionSortDirection", HEADER_SORT_NAMES, 3};
const TEnumInfo HEADER_WIDTH_TYPE_INFO{"TPavexHeaderSectionWidthType", HEADER_WIDTH_TYPE_NAMES, 2};
const TEnumInfo ALIGNMENT_INFO{"TAlignment", ALIGNMENT_NAMES, 3};

// The library's sort arrows: 'k' black, 'w' white, 'g' gray, '.' olive
// (transparent). Classic: ascending, descending, each 8 by 8.
const std::vector<std::string> CLASSIC_SORT_ROWS = {
    "................", //
    "...gw....gggggw.", //
    "...gw....g....w.", //
    "..g..w....g..w..", //
    "..g..w....g..w..", //
    ".g....w....gw...", //
    ".wwwwww....gw...", //
    "................", //
};
// Themed: ascending, descending, ascending pressed, descending pressed.
const std::vector<std::string> THEMED_SORT_ROWS = {
    "................................", //
    "...kk....kkkkkk.................", //
    "..kkkk....kkkk.....kk....kkkkkk.", //
    ".kkkkkk....kk.....kkkk....kkkk..", //
    "..................kkkkkk...kk...", //
    "................................", //
    "................................", //
    "................................", //
};

// One instance serves the whole process. LoadSortImages fills the lists and sets the flag under
// the mutex, and SortImagesLoaded reads the flag under it.
struct SortImageState {
    std::mutex mutex;
    TImageList classic;
    TImageList themed;
    bool loaded = false;
};

SortImageState& SortState()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads arrive together.
    static SortImageState state;
    return state;
}

// The library's two pictures, registered once.
void RegisterSortPictures()
{
    // The initialiser of a local static runs once, so later calls cost next to nothing. A picture
    // already registered under one of these names is kept, which lets a program supply its own
    // arrows beforehand.
    static const bool registered = [] {
        const std::vector<std::pair<char, Color>> legend = {
            {'.', clOlive}, {'k', clBlack}, {'w', clWhite}, {'g', clGray}};
        TBitmap existing;
        if (!FindImageResource("PAVEXHEADERSORTIMAGES", existing))
            RegisterImageResource("PAVEXHEADERSORTIMAGES", TBitmap::FromRows(CLASSIC_SORT_ROWS, legend));
        if (!FindImageResource("PAVEXHEADERSORTIMAGESTHEMED", existing))
            RegisterImageResource("PAVEXHEADERSORTIMAGESTHEMED", TBitmap::FromRows(THEMED_SORT_ROWS, legend));
        return true;
    }();
    (void)registered;
}

} // namespace

IHeaderMenu::~IHeaderMenu() = default;
IHeaderHost::~IHeaderHost() = default;

// The properties are bound to the setters below, so a value written through them also triggers the
// repaint or the new layout.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TPavexHeaderSection,
    Published::Enumeration<&TPavexHeaderSection::Alignment, &TPavexHeaderSection::SetAlignment>(
        "Alignment", &ALIGNMENT_INFO, PropOptions().Default(taLeftJustify)),
    Published::String<&TPavexHeaderSection::Caption, &TPavexHeaderSection::SetCaption>("Caption"),
    Published::Integer<&TPavexHeaderSection::ImageIndex, &TPavexHeaderSection::SetImageIndex>(
        "ImageIndex", PropOptions().Default(-1)),
    Published::Enumeration<&TPavexHeaderSection::SortDirection, &TPavexHeaderSection::SetSortDirection>(
        "SortDirection", &HEADER_SORT_INFO, PropOptions().Default(sdNone)),
    Published::Integer<&TPavexHeaderSection::Width, &TPavexHeaderSection::SetWidth>("Width",
                                                                                    PropOptions().Default(50)),
    Published::Enumeration<&TPavexHeaderSection::WidthType, &TPavexHeaderSection::SetWidthType>(
        "WidthType", &HEADER_WIDTH_TYPE_INFO, PropOptions().Default(wtFixed)))
PAVEX_DEFINE_CLASS(TPavexHeaderSectionCollection)
PAVEX_DEFINE_CLASS(TPavexHeader)

// ---- Sections ---------------------------------------------------------------------------------------

TPavexHeaderSection::TPavexHeaderSection(TCollection* collection) : TCollectionItem(collection)
{
    // The collection saw the item before it was whole: it looks again.
    Changed(false);
}

TPavexHeaderSection::~TPavexHeaderSection()
{
    // The header may hold this section as hot or pressed and must drop those pointers before the
    // memory goes.
    if (TPavexHeader* header = Header())
        header->SectionLeaving(this);
}

// Found through the owner of the collection at each call. It is null for a section outside such a
// collection or header, so callers must test it.
TPavexHeader* TPavexHeaderSection::Header() const
{
    auto* collection = dynamic_cast<TPavexHeaderSectionCollection*>(Collection());
    return collection != nullptr ? dynamic_cast<TPavexHeader*>(collection->GetOwner()) : nullptr;
}

void TPavexHeaderSection::InvalidateSection()
{
    if (TPavexHeader* header = Header()) {
        // For a section the header does not list, SectionRect gives an empty strip after the last
        // section, so little or nothing is repainted.
        const TRect rect = header->SectionRect(this);
        header->Invalidate(&rect, false);
    }
}

void TPavexHeaderSection::SetAlignment(TAlignment alignment)
{
    if (alignment == m_Alignment)
        return;
    m_Alignment = alignment;
    InvalidateSection();
}

void TPavexHeaderSection::SetCaption(const std::string& caption)
{
    if (caption == m_Caption)
        return;
    m_Caption = caption;
    InvalidateSection();
}

void TPavexHeaderSection::SetDropDownMenu(IHeaderMenu* menu)
{
    if (menu == m_DropDownMenu)
        return;
    // The menu is not owned here. TPavexHeader::MenuDestroyed resets this pointer when the menu
    // goes.
    m_DropDownMenu = menu;
    InvalidateSection();
}

void TPavexHeaderSection::SetDropDownPopupMenu(IHeaderMenu* menu)
{
    if (menu == m_DropDownPopupMenu)
        return;
    m_DropDownPopupMenu = menu;
    InvalidateSection();
}

void TPavexHeaderSection::SetImageIndex(std::int32_t index)
{
    if (index == m_ImageIndex)
        return;
    m_ImageIndex = index;
    InvalidateSection();
}

void TPavexHeaderSection::SetSortDirection(TPavexHeaderSectionSortDirection direction)
{
    if (direction == m_SortDirection)
        return;
    m_SortDirection = direction;
    InvalidateSection();
}

void TPavexHeaderSection::SetState(THeaderSectionState state)
{
    if (state == m_State)
        return;
    m_State = state;
    InvalidateSection();
}

void TPavexHeaderSection::SetWidth(std::int32_t width)
{
    if (width == m_Width)
        return;
    m_Width = width;
    if (TPavexHeader* header = Header()) {
        // For a wtClient section this replaces the width just stored with its share of the free
        // space. The whole header is then repainted, because the sections to the right have moved.
        header->AdjustSectionWidths();
        header->Invalidate(nullptr, true);
    }
}

void TPavexHeaderSection::SetWidthType(TPavexHeaderSectionWidthType type)
{
    if (type == m_WidthType)
        return;
    // A section that turns from wtClient to wtFixed keeps the width it last received as its share,
    // and from then on counts as fixed space.
    m_WidthType = type;
    if (TPavexHeader* header = Header())
        header->AdjustSectionWidths();
}

std::string TPavexHeaderSection::DisplayName() const
{
    return m_Caption.empty() ? TCollectionItem::DisplayName() : m_Caption;
}

void TPavexHeaderSection::Assign(const TPersistent* source)
{
    // The values go through the setters, so the ones that differ repaint or lay out again. A
    // source of another class is left to the base class.
    if (const auto* section = dynamic_cast<const TPavexHeaderSection*>(source)) {
        SetCaption(section->m_Caption);
        SetSortDirection(section->m_SortDirection);
        SetWidth(section->m_Width);
        SetWidthType(section->m_WidthType);
        return;
    }
    TCollectionItem::Assign(source);
}

// ---- The collection ----------------------------------------------------------------------------------

TPavexHeaderSectionCollection::TPavexHeaderSectionCollection(TPavexHeader* header)
    : TOwnedCollection(header, TPavexHeaderSection::StaticClass()), m_Header(header)
{
}

TPavexHeaderSectionCollection::~TPavexHeaderSectionCollection()
{
    // The items go while the header is still known to them.
    Clear();
}

void TPavexHeaderSectionCollection::Update(TCollectionItem*)
{
    if (m_Header == nullptr)
        return;
    // Widths come first, so that the repaint shows the new layout.
    m_Header->AdjustSectionWidths();
    m_Header->Invalidate(nullptr, true);
}

void TPavexHeaderSectionCollection::Notify(TCollectionItem*, bool)
{
}

// ---- The header ------------------------------------------------------------------------------------------

TPavexHeader::TPavexHeader(TComponent* owner)
    : TComponent(owner), m_Sections(std::make_unique<TPavexHeaderSectionCollection>(this))
{
}

TPavexHeader::~TPavexHeader()
{
    // Stopped and marked as stopped before the sections go, so SectionLeaving does not stop the
    // timer a second time.
    if (m_HotTimer && m_Host != nullptr)
        m_Host->StopHotTimer();
    m_HotTimer = false;
    // reset() nulls the pointer before it deletes the collection, so notices from the leaving
    // items meet the null test in AdjustSectionWidths. Doing it in the destructor body matters
    // too: the cast in TPavexHeaderSection::Header still finds a TPavexHeader here.
    m_Sections.reset();
}

void TPavexHeader::Invalidate(const TRect* rect, bool erase)
{
    if (m_Host != nullptr)
        m_Host->Invalidate(rect, erase);
}

void TPavexHeader::SetImages(TImageList* images)
{
    if (images == m_Images)
        return;
    m_Images = images;
    Invalidate(nullptr, true);
}

void TPavexHeader::SetHeaderColor(Color color)
{
    if (color == m_Color)
        return;
    m_Color = color;
    Invalidate(nullptr, true);
}

TPoint TPavexHeader::Cursor() const
{
    // The result goes to SectionAt unchanged, so the host has to answer in client coordinates.
    // Without a host, -1 lies above the default rectangle and hits no section.
    return m_Host != nullptr ? m_Host->CursorPos() : TPoint{-1, -1};
}

// Adds up the widths to the left. With widths 50, 80 and 30 the second section spans 50 to 130; a
// section not in the list gets a zero-width rectangle at 160.
TRect TPavexHeader::SectionRect(const TPavexHeaderSection* section) const
{
    const TRect client = m_Host != nullptr ? m_Host->ClientRect() : TRect{0, 0, 0, HEADER_DEFAULT_HEIGHT};
    std::int32_t left = 0;
    for (std::int32_t i = 0; i < m_Sections->Count(); ++i) {
        const TPavexHeaderSection* item = m_Sections->Items(i);
        if (item == section)
            return TRect{left, client.Top, left + item->Width(), client.Bottom};
        left += item->Width();
    }
    return TRect{left, client.Top, left, client.Bottom};
}

TPavexHeaderSection* TPavexHeader::SectionAt(std::int32_t x, std::int32_t y) const
{
    const TRect client = m_Host != nullptr ? m_Host->ClientRect() : TRect{0, 0, 0, HEADER_DEFAULT_HEIGHT};
    if (y < client.Top || y > client.Bottom)
        return nullptr;
    std::int32_t right = 0;
    for (std::int32_t i = 0; i < m_Sections->Count(); ++i) {
        TPavexHeaderSection* section = m_Sections->Items(i);
        // The first right edge beyond x wins, so a border pixel belongs to the section on its
        // right: with widths 50 and 80, x = 49 gives the first and x = 50 the second. Past the
        // last edge there is no hit.
        right += section->Width();
        if (right > x)
            return section;
    }
    return nullptr;
}

// Divides the space that fixed sections leave among the wtClient sections. Without wtClient
// sections the widths stay as they are. It does not repaint; callers that need that call
// Invalidate afterwards.
void TPavexHeader::AdjustSectionWidths()
{
    if (m_Adjusting || m_Sections == nullptr)
        return;
    m_Adjusting = true;
    const std::int32_t clientWidth = m_Host != nullptr ? m_Host->ClientRect().Width() : 0;
    std::int32_t clients = 0;
    std::int32_t fixed = 0;
    std::vector<TPavexHeaderSection*> sections;
    for (std::int32_t i = 0; i < m_Sections->Count(); ++i) {
        // An item still being made is not a section yet.
        auto* section = dynamic_cast<TPavexHeaderSection*>(static_cast<TCollection&>(*m_Sections).Items(i));
        // While the base constructor of an item runs, the cast gives null. The section's own
        // constructor then calls Changed, which brings the layout back here with the finished
        // section.
        if (section == nullptr)
            continue;
        sections.push_back(section);
        if (section->WidthType() == wtClient)
            ++clients;
        else
            fixed += section->Width();
    }
    if (clients > 0) {
        // Integer division: a client width of 300 with 100 fixed and three client sections gives
        // 66. Fixed sections wider than the header would make this negative, so it stops at 0.
        const std::int32_t share = std::max(0, (clientWidth - fixed) / clients);
        for (TPavexHeaderSection* section : sections)
            if (section->WidthType() == wtClient)
                section->m_Width = share;
        // Hands out what the division lost. In the example 100 + 3 * 66 = 298, so the last section
        // gets 2 more and the row ends at 300. The width field is written directly, since SetWidth
        // would ask for another layout.
        if (fixed + clients * share < clientWidth)
            sections.back()->m_Width += clientWidth - (fixed + clients * share);
    }
    m_Adjusting = false;
}

void TPavexHeader::SectionLeaving(TPavexHeaderSection* section)
{
    // Called from the section's destructor, so the pointers are dropped without SetState or a
    // repaint on the section. The timer stops with the hot section it was started for.
    if (section == m_HotSection) {
        m_HotSection = nullptr;
        if (m_HotTimer && m_Host != nullptr)
            m_Host->StopHotTimer();
        m_HotTimer = false;
    }
    if (section == m_PressedSection)
        m_PressedSection = nullptr;
}

void TPavexHeader::SetHotSection(TPavexHeaderSection* section)
{
    if (section == m_HotSection)
        return;
    if (m_HotSection != nullptr) {
        // Pressed outranks hot: a section that is also pressed keeps its pressed state when it
        // stops or starts being hot.
        if (m_HotSection != m_PressedSection)
            m_HotSection->SetState(THeaderSectionState::Normal);
        m_HotSection->InvalidateSection();
    }
    if (m_HotTimer && m_Host != nullptr)
        m_Host->StopHotTimer();
    m_HotTimer = false;
    m_HotSection = section;
    if (section != nullptr) {
        if (section != m_PressedSection)
            section->SetState(THeaderSectionState::Hot);
        section->InvalidateSection();
        // While a section is hot the timer leads to HotTimerTick, which checks the cursor again
        // and so notices when it has left without a mouse event.
        if (m_Host != nullptr)
            m_Host->StartHotTimer(500);
        m_HotTimer = true;
    }
}

void TPavexHeader::SetPressedSection(TPavexHeaderSection* section)
{
    if (section == m_PressedSection)
        return;
    if (m_PressedSection != nullptr) {
        // On release the section goes back to hot if the header still has it as the hot one,
        // otherwise to normal.
        m_PressedSection->SetState(m_PressedSection == m_HotSection ? THeaderSectionState::Hot
                                                                    : THeaderSectionState::Normal);
        m_PressedSection->InvalidateSection();
    }
    m_PressedSection = section;
    if (section != nullptr) {
        section->SetState(THeaderSectionState::Pressed);
        section->InvalidateSection();
    }
}

void TPavexHeader::UpdateHotSection(std::int32_t x, std::int32_t y)
{
    // A pressed section keeps the hot section where it is, so dragging over the neighbours does
    // not light them up.
    if (m_PressedSection == nullptr)
        SetHotSection(SectionAt(x, y));
}

void TPavexHeader::MouseDown(TMouseButton button, TShiftState, std::int32_t, std::int32_t)
{
    // The press goes to the hot section found by earlier mouse moves; the coordinates of this
    // event are not used. With no hot section the press is ignored.
    if (button != TMouseButton::mbLeft || m_HotSection == nullptr)
        return;
    TPavexHeaderSection* section = m_HotSection;
    SetPressedSection(section);
    if (!section->HasMenu())
        return;
    // The menu opens at the lower left corner of the section. Without a host the point stays in
    // header coordinates.
    const TRect rect = SectionRect(section);
    const TPoint point = m_Host != nullptr ? m_Host->ClientToScreen(TPoint{rect.Left, rect.Bottom})
                                           : TPoint{rect.Left, rect.Bottom};
    // DropDownMenu wins when both menus are set.
    IHeaderMenu* menu = section->DropDownMenu() != nullptr ? section->DropDownMenu() : section->DropDownPopupMenu();
    // Set for as long as Popup runs, so that MouseMove and MouseUp arriving meanwhile neither
    // change the hot section nor end the press.
    m_MenuShowing = true;
    try {
        menu->Popup(point);
    } catch (...) {
        // A throwing menu must not leave the header pressed and deaf to the mouse, so both are
        // undone before the exception goes on.
        m_MenuShowing = false;
        SetPressedSection(nullptr);
        throw;
    }
    m_MenuShowing = false;
    // The press ends before the hot section is looked up, since UpdateHotSection does nothing
    // while a section is pressed. The cursor is read afresh because it may have moved while the
    // menu was up.
    SetPressedSection(nullptr);
    const TPoint cursor = Cursor();
    UpdateHotSection(cursor.X, cursor.Y);
}

void TPavexHeader::MouseMove(TShiftState, std::int32_t x, std::int32_t y)
{
    if (!m_MenuShowing)
        UpdateHotSection(x, y);
}

void TPavexHeader::MouseUp(TMouseButton button, TShiftState, std::int32_t x, std::int32_t y)
{
    if (button != TMouseButton::mbLeft || m_PressedSection == nullptr || m_MenuShowing)
        return;
    TPavexHeaderSection* pressed = m_PressedSection;
    // Counts as a click only when the button is released over the section where it was pressed;
    // dragging off first cancels it.
    if (SectionRect(pressed).Contains(x, y) && OnSectionClick)
        OnSectionClick(*this, pressed);
    // If the click handler deleted the section, SectionLeaving has already nulled the pressed
    // pointer and this returns at once. The local pointer is not used after the handler.
    SetPressedSection(nullptr);
    const TPoint cursor = Cursor();
    UpdateHotSection(cursor.X, cursor.Y);
}

void TPavexHeader::MouseLeave()
{
    // These coordinates lie above a client area that starts at 0, so no section is hit and the hot
    // one is cleared, unless a press holds it.
    UpdateHotSection(-1, -1);
}

void TPavexHeader::CancelMode()
{
    // Ends the press without raising OnSectionClick, then looks for the hot section again.
    SetPressedSection(nullptr);
    const TPoint cursor = Cursor();
    UpdateHotSection(cursor.X, cursor.Y);
}

void TPavexHeader::Resized()
{
    AdjustSectionWidths();
}

void TPavexHeader::HotTimerTick()
{
    const TPoint cursor = Cursor();
    UpdateHotSection(cursor.X, cursor.Y);
}

void TPavexHeader::ColorsChanged()
{
    // The images hold colours resolved when they were loaded, so both sets are rebuilt for the new
    // ones before the repaint.
    LoadSortImages(false);
    LoadSortImages(true);
    Invalidate(nullptr, true);
}

void TPavexHeader::MenuDestroyed(IHeaderMenu* menu)
{
    // Several sections may share a menu, and one section may have it in both places, so the loop
    // checks both and runs to the end.
    for (std::int32_t i = 0; i < m_Sections->Count(); ++i) {
        TPavexHeaderSection* section = m_Sections->Items(i);
        if (section->DropDownMenu() == menu)
            section->SetDropDownMenu(nullptr);
        if (section->DropDownPopupMenu() == menu)
            section->SetDropDownPopupMenu(nullptr);
    }
}

void TPavexHeader::ImagesDestroyed()
{
    SetImages(nullptr);
}

// ---- Sort images --------------------------------------------------------------------------------------------

void TPavexHeader::LoadSortImages(bool themed)
{
    // Must precede the lookup below, which would otherwise find no picture on first use.
    RegisterSortPictures();
    TBitmap strip;
    FindImageResource(themed ? "PAVEXHEADERSORTIMAGESTHEMED" : "PAVEXHEADERSORTIMAGES", strip);
    // Black, white and gray take the user's colours; olive stays transparent.
    const Color grayText = ColorToRGB(clGrayText);
    const Color window = ColorToRGB(clWindow);
    const Color shadow = ColorToRGB(clBtnShadow);
    // The else-if chain recolours a pixel at most once. With separate tests, a black pixel whose
    // new colour happened to equal clGray would be changed again to the shadow colour.
    for (Color& pixel : strip.Pixels) {
        if (pixel == clBlack)
            pixel = grayText;
        else if (pixel == clWhite)
            pixel = window;
        else if (pixel == clGray)
            pixel = shadow;
    }
    SortImageState& state = SortState();
    std::lock_guard<std::mutex> lock(state.mutex);
    TImageList& list = themed ? state.themed : state.classic;
    // The strip holds equal cells side by side: 32 pixels over 4 cells for themed, 16 over 2 for
    // classic, both 8 wide. A picture registered in their place needs the same number of cells.
    list.SetSize(strip.Width / (themed ? 4 : 2), strip.Height);
    list.AddMasked(strip, clOlive);
    state.loaded = true;
}

const TImageList& TPavexHeader::SortImages(bool themed)
{
    // SortImagesLoaded releases the mutex before LoadSortImages takes it. Holding it across both
    // would deadlock, as std::mutex is not recursive.
    if (!SortImagesLoaded()) {
        LoadSortImages(false);
        LoadSortImages(true);
    }
    SortImageState& state = SortState();
    return themed ? state.themed : state.classic;
}

bool TPavexHeader::SortImagesLoaded() noexcept
{
    SortImageState& state = SortState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.loaded;
}

std::int32_t TPavexHeader::SortImageIndex(TPavexHeaderSectionSortDirection direction, THeaderSectionState state,
                                          bool themed)
{
    if (direction == sdNone)
        return -1;
    // Follows the cell order of the strips. Themed, descending and pressed gives 1 + 2 = 3; the
    // classic strip has no pressed cells, so the same case gives 1 there.
    const std::int32_t base = direction == sdAscending ? 0 : 1;
    return themed && state == THeaderSectionState::Pressed ? base + 2 : base;
}

// ---- Painting -------------------------------------------------------------------------------------------------

void TPavexHeader::Paint(Canvas& canvas)
{
    const bool themed = canvas.ThemesActive();
    const TRect client = m_Host != nullptr ? m_Host->ClientRect() : TRect{};
    if (!themed) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = m_Color;
        canvas.FillRect(client);
        // A raised inner edge: highlight top and left, shadow bottom and right.
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().PenColor = clBtnHighlight;
        canvas.MoveTo(client.Left, client.Bottom - 1);
        canvas.LineTo(client.Left, client.Top);
        canvas.LineTo(client.Right - 1, client.Top);
        canvas.Pen().PenColor = clBtnShadow;
        canvas.MoveTo(client.Left, client.Bottom - 1);
        canvas.LineTo(client.Right - 1, client.Bottom - 1);
        canvas.LineTo(client.Right - 1, client.Top - 1);
    }
    // Sections go on top of the classic fill and frame, so this has to come after them.
    for (std::int32_t i = 0; i < m_Sections->Count(); ++i)
        PaintSection(canvas, *m_Sections->Items(i));
    if (themed) {
        // With themes the space right of the last section needs a background of its own: sections
        // ending at 160 in a client width of 300 leave 160 to 300. With no sections it is the
        // whole client area.
        TRect rest = client;
        if (m_Sections->Count() > 0) {
            const TRect last = SectionRect(m_Sections->Items(m_Sections->Count() - 1));
            rest = TRect{last.Right, last.Top, client.Right, last.Bottom};
        }
        if (!rest.IsEmpty())
            canvas.DrawThemedPart(TThemedPart::HeaderBackground, rest);
    }
}

// Paints one section in steps that depend on each other: the content rectangle is narrowed for
// arrow, menu and image, then the caption, the image and the menu arrow are placed from what is
// left. In classic style the pressed look is an inversion of the finished pixels, so it must stay
// last.
void TPavexHeader::PaintSection(Canvas& canvas, TPavexHeaderSection& section)
{
    const bool themed = canvas.ThemesActive();
    const TRect r = SectionRect(&section);
    const bool pressed = section.State() == THeaderSectionState::Pressed;
    const bool first = m_Sections->Count() > 0 && m_Sections->Items(0) == &section;
    const bool last = m_Sections->Count() > 0 && m_Sections->Items(m_Sections->Count() - 1) == &section;

    // 1. Background.
    if (themed) {
        const TThemedPart part = pressed ? TThemedPart::HeaderItemPressed
                                 : section.State() == THeaderSectionState::Hot ? TThemedPart::HeaderItemHot
                                                                               : TThemedPart::HeaderItemNormal;
        canvas.DrawThemedPart(part, r);
    } else if (!last) {
        // Places a shadow line and a highlight line at the right edge. A first section from 0 to
        // 50 gets them at 48 and 49, a later one from 50 to 130 at 129 and 130. The last section
        // has no divider.
        const std::int32_t x = r.Left + 1 + section.Width() - (first ? 1 : 0);
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().PenColor = clBtnShadow;
        canvas.MoveTo(x - 2, 2);
        canvas.LineTo(x - 2, r.Bottom - 2);
        canvas.Pen().PenColor = clBtnHighlight;
        canvas.MoveTo(x - 1, 2);
        canvas.LineTo(x - 1, r.Bottom - 2);
    }

    // 2. Sort arrow.
    std::int32_t sortWidth = 0;
    if (section.SortDirection() != sdNone) {
        const TImageList& images = SortImages(themed);
        sortWidth = images.Width();
        // Centres the arrow vertically and keeps it 4 pixels from the right edge: in a section
        // from 0 to 50, an 8-pixel image starts at 38.
        const std::int32_t top = r.Top + (r.Height() + 1) / 2 - images.Height() / 2;
        const std::int32_t left = r.Right - images.Width() - 4;
        // Skips the arrow when it would reach the left edge; with 8-pixel images the section must
        // be wider than 12. The content rectangle gives up the room for it either way.
        if (r.Left < left && left + images.Width() <= r.Right - 2) {
            if (themed) {
                canvas.DrawThemedPart(section.SortDirection() == sdAscending ? TThemedPart::HeaderSortArrowUp
                                                                             : TThemedPart::HeaderSortArrowDown,
                                      TRect{left, top, left + images.Width(), top + images.Height()});
            } else {
                canvas.DrawImage(images, SortImageIndex(section.SortDirection(), section.State(), false), left, top,
                                 true);
            }
        }
    }

    // 3. Content rectangle.
    TRect c = r;
    // Example for a section from 0 to 100: an 8-pixel sort image moves the right side to 88, a
    // menu arrow of 3 to 81, and a 16-pixel image moves the left side to 16.
    if (section.SortDirection() != sdNone)
        c.Right -= sortWidth + 4;
    std::int32_t arrow = 0;
    if (section.HasMenu()) {
        // The arrow size follows the font but stays at 3 or more: an "X" 7 wide gives 7 / 5 = 1
        // and so 3, one 20 wide gives 4.
        arrow = std::max(3, canvas.TextWidth("X") / 5);
        c.Right -= arrow + 4;
    }
    // An index outside the list, such as the default -1, counts as no image and takes no room.
    const bool validImage = section.ImageIndex() >= 0 && m_Images != nullptr && section.ImageIndex() < m_Images->Count();
    const std::int32_t imageWidth = validImage ? m_Images->Width() : 0;
    c.Left += imageWidth;

    // 4. Caption.
    std::int32_t textWidth = 0;
    const std::string& caption = section.Caption();
    if (!caption.empty()) {
        const std::int32_t space = canvas.TextWidth(" ");
        // Three spaces of margin on both sides. With a space 3 wide, the example's 16 to 81
        // becomes 25 to 72.
        c.Left += 3 * space;
        c.Right -= 3 * space;
        // Shifting the rectangle itself moves the image and the menu arrow along with the caption,
        // since both are placed from it.
        if (pressed)
            c = c.Offset(1, 1);
        textWidth = canvas.TextWidth(caption);
        // From a width of 60 on, a caption that is too long is cut with an ellipsis. A narrower
        // section shows it only if it fits whole.
        if (section.Width() >= 60 || c.Width() >= textWidth) {
            std::uint32_t flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
            if (section.Alignment() == taRightJustify)
                flags |= DT_RIGHT;
            else if (section.Alignment() == taCenter)
                flags |= DT_CENTER;
            canvas.Brush().Style = TBrushStyle::bsClear;
            canvas.Font().FontColor = m_Enabled ? clBtnText : clGrayText;
            // DrawText gets a copy, so the content rectangle stays intact for the image and menu
            // arrow steps.
            TRect text = c;
            canvas.DrawText(caption, text, flags);
        }
    }

    // 5. Image.
    if (validImage) {
        TRect area = c;
        // Takes back the strip reserved for the image, so the image can sit left of the caption.
        area.Left -= imageWidth;
        std::int32_t x = area.Left;
        if (section.Alignment() == taCenter) {
            // Puts the image 2 pixels before centred text. With the area from 9 to 72, text 20
            // wide and an image 16 wide, x is 40 - 10 - 8 - 2 = 20; the image ends at 36 and the
            // text starts near 38.
            x = !caption.empty() ? (area.Left + area.Right) / 2 - textWidth / 2 - imageWidth / 2 - 2
                                 : area.Left + (area.Width() - imageWidth) / 2;
        } else if (section.Alignment() == taRightJustify) {
            x = !caption.empty() ? area.Right - textWidth - imageWidth - 2 : area.Right - imageWidth;
        }
        // An image that would stick out of its area is left out, not clipped.
        if (x >= area.Left && x + imageWidth <= area.Right) {
            const std::int32_t y = area.Top + (area.Height() - m_Images->Height()) / 2;
            canvas.DrawImage(*m_Images, section.ImageIndex(), x, y, m_Enabled);
        }
    }

    // 6. Drop-down arrow.
    if (section.HasMenu()) {
        // The arrow follows the end of the caption by 4 pixels, so its place depends on the
        // alignment. Right-aligned text ends at the content edge.
        std::int32_t boxLeft = c.Left + textWidth + 4;
        if (section.Alignment() == taCenter)
            boxLeft = c.Left + c.Width() / 2 + textWidth / 2 + 4;
        else if (section.Alignment() == taRightJustify)
            boxLeft = c.Right + 4;
        // Gives back the room set aside for the arrow, then tests whether the arrow's left edge
        // still falls within the section's content.
        c.Right += arrow + 4;
        if (c.Right >= boxLeft) {
            const std::int32_t boxRight = boxLeft + arrow;
            // Centres a triangle 2 * arrow - 1 pixels wide on the box. With boxLeft 49 and arrow
            // 3, x0 is (49 + 52 - 6 + 1) / 2 = 48, and the top row covers 48 to 52.
            const std::int32_t x0 = (boxLeft + boxRight - 2 * arrow + 1) / 2;
            const std::int32_t y0 = (c.Top + c.Bottom - arrow) / 2;
            canvas.Pen().Style = TPenStyle::psSolid;
            canvas.Pen().PenColor = clBtnText;
            // The triangle (x0, y0), (x0 + 2a - 2, y0), (x0 + a - 1, y0 + a - 1), filled row by row.
            for (std::int32_t row = 0; row < arrow; ++row) {
                // Rows shrink by one pixel at both ends: for arrow 3 they are 5, 3 and 1 pixels
                // long. The line is drawn to one past the last pixel of the row.
                canvas.MoveTo(x0 + row, y0 + row);
                canvas.LineTo(x0 + 2 * arrow - 2 - row + 1, y0 + row);
            }
        }
    }

    // 7. Classic: a pressed section is inverted.
    if (!themed && pressed)
        canvas.InvertRect(r);
}

} // namespace Pavex
