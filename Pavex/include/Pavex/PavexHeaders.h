#pragma once
// A light column header drawn by itself: a row of sections with a caption,
// an optional image, sort arrow and drop-down arrow that opens a menu.
// Sections are fixed in width or share the width the fixed ones leave. The
// header tracks the section under the mouse (hot, with a 500 ms timer that
// notices the mouse leaving without a move) and the pressed one, and reports
// clicks through OnSectionClick. It is not bound to any view: sorting or
// sizing columns is the program's business.
//
// This is the header's logic and painting over an IHeaderHost (the widget:
// its client rectangle, invalidation, the cursor, the hot timer) and the
// library's Canvas; the widgets target's THeaderWidget is the Qt host.
// Painting uses the visual style when the canvas has one (header item
// parts, sort arrows, background) and classic 3-D lines otherwise, with the
// library's own sort-arrow pictures ("PAVEXHEADERSORTIMAGES", two images,
// and "PAVEXHEADERSORTIMAGESTHEMED", four, olive transparent).

#include <Pavex/PavexCanvas.h>
#include <Pavex/PavexComponents.h>
#include <Pavex/PavexInput.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Pavex {

enum TPavexHeaderSectionSortDirection : std::uint8_t { sdNone, sdAscending, sdDescending };
enum TPavexHeaderSectionWidthType : std::uint8_t { wtFixed, wtClient };
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class THeaderSectionState : std::uint8_t { Normal, Hot, Pressed };

// A menu a section opens; Popup shows it at a screen point and returns when
// it closes.
class PAVEX_EXPORT IHeaderMenu {
public:
    virtual ~IHeaderMenu();
    virtual void Popup(TPoint screenPoint) = 0;
};

// What the header needs of its window.
class PAVEX_EXPORT IHeaderHost {
public:
    virtual ~IHeaderHost();
    virtual TRect ClientRect() const = 0;
    virtual void Invalidate(const TRect* rect, bool erase) = 0;
    // The mouse position in client coordinates.
    virtual TPoint CursorPos() const = 0;
    virtual TPoint ClientToScreen(TPoint point) const = 0;
    virtual void StartHotTimer(int milliseconds) = 0;
    virtual void StopHotTimer() = 0;
};

class TPavexHeader;

class PAVEX_EXPORT TPavexHeaderSection : public TCollectionItem {
    PAVEX_DECLARE_CLASS(TPavexHeaderSection, TCollectionItem)

public:
    explicit TPavexHeaderSection(TCollection* collection = nullptr);
    ~TPavexHeaderSection() override;

    TAlignment Alignment() const noexcept { return m_Alignment; }
    void SetAlignment(TAlignment alignment);
    const std::string& Caption() const noexcept { return m_Caption; }
    void SetCaption(const std::string& caption);
    IHeaderMenu* DropDownMenu() const noexcept { return m_DropDownMenu; }
    void SetDropDownMenu(IHeaderMenu* menu);
    IHeaderMenu* DropDownPopupMenu() const noexcept { return m_DropDownPopupMenu; }
    void SetDropDownPopupMenu(IHeaderMenu* menu);
    std::int32_t ImageIndex() const noexcept { return m_ImageIndex; }
    void SetImageIndex(std::int32_t index);
    TPavexHeaderSectionSortDirection SortDirection() const noexcept { return m_SortDirection; }
    void SetSortDirection(TPavexHeaderSectionSortDirection direction);
    std::int32_t Width() const noexcept { return m_Width; }
    void SetWidth(std::int32_t width);
    TPavexHeaderSectionWidthType WidthType() const noexcept { return m_WidthType; }
    void SetWidthType(TPavexHeaderSectionWidthType type);
    THeaderSectionState State() const noexcept { return m_State; }
    void SetState(THeaderSectionState state);

    bool HasMenu() const noexcept { return m_DropDownMenu != nullptr || m_DropDownPopupMenu != nullptr; }
    // The caption, or the item's default name when it is empty.
    std::string DisplayName() const override;
    // From another section: Caption, SortDirection, Width and WidthType.
    void Assign(const TPersistent* source) override;

    TPavexHeader* Header() const;

private:
    friend class TPavexHeader;
    void InvalidateSection();

    TAlignment m_Alignment = taLeftJustify;
    std::string m_Caption;
    IHeaderMenu* m_DropDownMenu = nullptr;
    IHeaderMenu* m_DropDownPopupMenu = nullptr;
    std::int32_t m_ImageIndex = -1;
    TPavexHeaderSectionSortDirection m_SortDirection = sdNone;
    std::int32_t m_Width = 50;
    TPavexHeaderSectionWidthType m_WidthType = wtFixed;
    THeaderSectionState m_State = THeaderSectionState::Normal;
};

class PAVEX_EXPORT TPavexHeaderSectionCollection : public TOwnedCollection {
    PAVEX_DECLARE_CLASS(TPavexHeaderSectionCollection, TOwnedCollection)

public:
    explicit TPavexHeaderSectionCollection(TPavexHeader* header = nullptr);
    ~TPavexHeaderSectionCollection() override;
    TPavexHeaderSection* Add() { return static_cast<TPavexHeaderSection*>(TCollection::Add()); }
    TPavexHeaderSection* Items(std::int32_t index) const
    {
        return static_cast<TPavexHeaderSection*>(TCollection::Items(index));
    }

protected:
    void Update(TCollectionItem* item) override;
    void Notify(TCollectionItem* item, bool added) override;

private:
    TPavexHeader* m_Header;
};

class PAVEX_EXPORT TPavexHeader : public TComponent {
    PAVEX_DECLARE_CLASS(TPavexHeader, TComponent)

public:
    explicit TPavexHeader(TComponent* owner = nullptr);
    ~TPavexHeader() override;

    void SetHost(IHeaderHost* host) noexcept { m_Host = host; }
    IHeaderHost* Host() const noexcept { return m_Host; }

    TPavexHeaderSectionCollection& Sections() noexcept { return *m_Sections; }
    // Copies the given collection into the owned one.
    void SetSections(const TPavexHeaderSectionCollection& sections) { m_Sections->Assign(&sections); }
    TImageList* Images() const noexcept { return m_Images; }
    void SetImages(TImageList* images);
    Color HeaderColor() const noexcept { return m_Color; }
    void SetHeaderColor(Color color);
    bool Enabled() const noexcept { return m_Enabled; }
    void SetEnabled(bool enabled) noexcept { m_Enabled = enabled; }

    std::function<void(TPavexHeader& sender, TPavexHeaderSection* section)> OnSectionClick;

    TRect SectionRect(const TPavexHeaderSection* section) const;
    TPavexHeaderSection* SectionAt(std::int32_t x, std::int32_t y) const;
    void AdjustSectionWidths();

    TPavexHeaderSection* HotSection() const noexcept { return m_HotSection; }
    TPavexHeaderSection* PressedSection() const noexcept { return m_PressedSection; }
    void SetHotSection(TPavexHeaderSection* section);
    void SetPressedSection(TPavexHeaderSection* section);
    void UpdateHotSection(std::int32_t x, std::int32_t y);
    bool HotTimerRunning() const noexcept { return m_HotTimer; }
    bool MenuShowing() const noexcept { return m_MenuShowing; }

    // The window's events.
    void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    void MouseLeave();
    void CancelMode();
    void Resized();
    void HotTimerTick();
    // System colours or the visual style changed.
    void ColorsChanged();

    // A menu or the image list is going away: every reference to it goes.
    void MenuDestroyed(IHeaderMenu* menu);
    void ImagesDestroyed();

    void Paint(Canvas& canvas);
    void PaintSection(Canvas& canvas, TPavexHeaderSection& section);

    // The sort-arrow images shared by all headers, for the canvas's look.
    static const TImageList& SortImages(bool themed);
    static void LoadSortImages(bool themed);
    static bool SortImagesLoaded() noexcept;
    static std::int32_t SortImageIndex(TPavexHeaderSectionSortDirection direction, THeaderSectionState state,
                                       bool themed);

private:
    friend class TPavexHeaderSection;
    friend class TPavexHeaderSectionCollection;
    void Invalidate(const TRect* rect, bool erase);
    void SectionLeaving(TPavexHeaderSection* section);
    TPoint Cursor() const;

    IHeaderHost* m_Host = nullptr;
    std::unique_ptr<TPavexHeaderSectionCollection> m_Sections;
    TImageList* m_Images = nullptr;
    Color m_Color = clBtnFace;
    bool m_Enabled = true;
    TPavexHeaderSection* m_HotSection = nullptr;
    TPavexHeaderSection* m_PressedSection = nullptr;
    bool m_HotTimer = false;
    bool m_MenuShowing = false;
    bool m_Adjusting = false;
};

// The height a header gets at construction.
inline constexpr std::int32_t HEADER_DEFAULT_HEIGHT = 20;

} // namespace Pavex
