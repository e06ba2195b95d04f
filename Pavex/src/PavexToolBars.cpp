/*
 * Holds the behaviour and painting of tool bar buttons, apart from any window system. Mouse,
 * keyboard, focus and timer events enter a button's logic, which changes its hot, pressed and down
 * states and asks its host to repaint, capture the mouse or run a click. The bar model links
 * buttons without owning them, passes on sizes and look settings and releases the others of a
 * group. PaintToolButton turns both states into pixels and returns a width for buttons that size
 * themselves.
 */
#include <Pavex/PavexColors.h>
#include <Pavex/PavexInput.h>
#include <Pavex/PavexTextFitting.h>
#include <Pavex/PavexToolBars.h>

#include <algorithm>
#include <atomic>

namespace Pavex {

namespace {

// The button that became hot last, shared by all bars; null when that one has cooled or been
// destroyed.
std::atomic<TToolButtonLogic*> s_HotButton{nullptr};

} // namespace

IButtonTimer::~IButtonTimer() = default;
IToolButtonHost::~IToolButtonHost() = default;
IToolBarHost::~IToolBarHost() = default;

// ---- The button ---------------------------------------------------------------------------------------

TToolButtonLogic::TToolButtonLogic(IToolButtonHost& host, IButtonTimer& hoverTimer, IButtonTimer& repeatTimer)
    : m_Host(host), m_HoverTimer(hoverTimer), m_RepeatTimer(repeatTimer)
{
}

TToolButtonLogic::~TToolButtonLogic()
{
    TToolButtonLogic* self = this;
    // Clears the shared pointer just when it names this button. The local copy is needed because a
    // failed exchange writes the current value into it.
    s_HotButton.compare_exchange_strong(self, nullptr);
    if (m_Bar != nullptr)
        m_Bar->RemoveButton(*this);
}

TToolButtonLogic* TToolButtonLogic::HotButton() noexcept
{
    return s_HotButton.load();
}

// Spares a repaint on hot changes that a plain, unpressed button would not show.
bool TToolButtonLogic::LookDependsOnHot() const
{
    if (m_Bar == nullptr)
        return true;  // outside a bar the look is the flat one
    return m_Bar->Flat() || m_Bar->HotTrack() || m_Bar->MonochromeImages != nullptr || m_Pressed;
}

bool TToolButtonLogic::GroupHasOthers() const
{
    if (m_Bar == nullptr || GroupIndex <= 0)
        return false;
    for (const TToolButtonLogic* other : m_Bar->Buttons())
        if (other != this && other->GroupIndex == GroupIndex)
            return true;
    return false;
}

// Pressing a button down releases the others of its group through the bar. Those calls pass false,
// so they do not release anything further.
void TToolButtonLogic::SetDown(bool down)
{
    if (down == m_Down)
        return;
    m_Down = down;
    if (down && GroupIndex > 0 && m_Bar != nullptr)
        m_Bar->ReleaseGroup(*this, GroupIndex);
    m_Host.Repaint();
}

void TToolButtonLogic::SetHot(bool hot)
{
    if (hot == m_Hot)
        return;
    if (hot) {
        TToolButtonLogic* previous = s_HotButton.load();
        // The previous hot button cools down unless the space key holds it. In that case it stays
        // hot although the shared pointer moves on to this button.
        if (previous != nullptr && previous != this)
            previous->SetHot(previous->m_SpacePressed);
        s_HotButton.store(this);
        m_Hot = true;
        // The timer drives HoverTick, which ends the hot state when the pointer is gone and no
        // leave event came.
        m_HoverTimer.Start(HOVER_INTERVAL);
        m_Host.MouseEntered();
    } else {
        TToolButtonLogic* self = this;
        // Another button may have taken the pointer already, so it is cleared only if it is still
        // this one.
        s_HotButton.compare_exchange_strong(self, nullptr);
        m_Hot = false;
        m_HoverTimer.Stop();
        m_Host.MouseLeft();
    }
    if (m_Host.Enabled() && LookDependsOnHot())
        m_Host.Repaint();
}

void TToolButtonLogic::SetPressed(bool pressed)
{
    if (pressed == m_Pressed)
        return;
    m_Pressed = pressed;
    // A scroll button repeats while held: REPEAT_FIRST is the first wait, and RepeatTick uses
    // REPEAT_NEXT after that.
    if (Style == bsScroll) {
        if (pressed)
            m_RepeatTimer.Start(REPEAT_FIRST);
        else
            m_RepeatTimer.Stop();
    }
    // On a press, SetHot does the repaint itself: m_Pressed is already set, which makes
    // LookDependsOnHot true.
    if (m_Host.MouseOver() && m_Host.ApplicationActive() && !m_Hot)
        SetHot(true);
    else
        m_Host.Repaint();
    if (pressed) {
        if (m_Host.IsTabStop())
            m_Host.TakeFocus();
        // Capture lets the release reach the button even if the pointer has moved off it, and is
        // given back on release.
        m_Host.CaptureMouse(true);
    } else {
        m_Host.CaptureMouse(false);
    }
}

// The hot state is matched to the pointer after the handler, also when it throws, since a handler
// may take long or move the pointer elsewhere.
void TToolButtonLogic::Click()
{
    if (!m_Host.Enabled())
        return;
    try {
        m_Host.Clicked();
    } catch (...) {
        SetHot(m_Host.MouseOver());
        throw;
    }
    SetHot(m_Host.MouseOver());
}

void TToolButtonLogic::HoverTick()
{
    // An open menu or a held space key keeps the button hot without the pointer.
    if ((!m_Host.MouseOver() || !m_Host.ApplicationActive()) && !m_InMenu && !m_SpacePressed)
        SetHot(false);
}

void TToolButtonLogic::RepeatTick()
{
    // Off the button there is neither a click nor a new start of the timer.
    if (!m_Hot)
        return;
    // Started before the click, so a release during the handler can still stop it.
    m_RepeatTimer.Start(REPEAT_NEXT);
    Click();
}

void TToolButtonLogic::MouseEnter()
{
    if (m_Host.ApplicationActive())
        SetHot(true);
}

void TToolButtonLogic::MouseLeave()
{
    if (!m_InMenu && !m_SpacePressed)
        SetHot(false);
}

void TToolButtonLogic::MouseMove()
{
    // Catches the case where the pointer entered while the application was inactive and MouseEnter
    // did nothing.
    if (m_Host.Enabled() && !m_Hot && m_Host.ApplicationActive())
        SetHot(true);
}

void TToolButtonLogic::LeftButtonDown()
{
    if (!m_Host.Enabled())
        return;
    SetPressed(true);
    // Ordinary buttons stop here and click on release. So does a drop-down button whose menu was
    // just closed by a press on it.
    if (Style != bsDropDown || !m_Host.HasDropDownMenu() || m_MenuJustClosed)
        return;
    const TPoint point = m_Host.DropDownPoint();
    SetHot(true);
    // Keeps HoverTick and MouseLeave from cooling the button while the pointer is in the menu.
    // PopupDropDownMenu must not return before the menu is closed, as the lines after it count on
    // that.
    m_InMenu = true;
    try {
        m_Host.PopupDropDownMenu(point);
    } catch (...) {
        m_InMenu = false;
        SetPressed(false);
        throw;
    }
    m_InMenu = false;
    // With the press ended here, the release that follows finds m_Pressed false and does not
    // click.
    SetPressed(false);
    SetHot(m_Host.MouseOver());
    // The press that closed the menu on the button does not open it again.
    if (m_Hot && m_Host.LeftButtonHeld())
        m_MenuJustClosed = true;
}

void TToolButtonLogic::LeftButtonUp()
{
    // The release ends the block on reopening, so the next press shows the menu again.
    m_MenuJustClosed = false;
    if (GroupIndex > 0 && m_Hot) {
        // A group of several is a set of radio buttons; a group of one toggles.
        if (!(m_Down && GroupHasOthers()))
            SetDown(!m_Down);
    }
    // Hot means that the release came over the button; with space held, the click is left to
    // KeyUp.
    if (m_Hot && m_Pressed && !m_SpacePressed)
        Click();
    SetPressed(m_SpacePressed);
}

void TToolButtonLogic::RightButtonDown()
{
    SetPressed(false);
}

void TToolButtonLogic::RightButtonUp(bool designing)
{
    if (!m_Host.HasPopupMenu() || Style != bsNormal || designing)
        return;
    // PaintToolButton fills the background with the highlight colour while this is set, hence a
    // repaint on both sides of the menu.
    m_PopupActive = true;
    m_Host.Repaint();
    try {
        m_Host.PopupMenu();
    } catch (...) {
        m_PopupActive = false;
        m_Host.Repaint();
        throw;
    }
    m_PopupActive = false;
    m_Host.Repaint();
}

// Returns whether the key was used. Return clicks at once, while space presses now and clicks in
// KeyUp.
bool TToolButtonLogic::KeyDown(std::uint16_t key)
{
    switch (key) {
    case VK_RETURN:
        Click();
        return true;
    case VK_SPACE:
        if (!m_Host.Enabled())
            return false;
        // Set before the hot state, so that hover checks do not cool a button the pointer is not
        // on.
        m_SpacePressed = true;
        SetPressed(true);
        SetHot(true);
        return true;
    case VK_ESCAPE:
        if (!m_Pressed)
            return false;
        // The press ends without a click.
        m_SpacePressed = false;
        // With both flags cleared, the later release of space or of the mouse button finds no
        // press to turn into a click.
        SetPressed(false);
        return true;
    default:
        return false;
    }
}

bool TToolButtonLogic::KeyUp(std::uint16_t key)
{
    if (key != VK_SPACE || !m_SpacePressed)
        return false;
    // Cleared before the click, because SetPressed and the hover checks must not treat the key as
    // still held.
    m_SpacePressed = false;
    if (m_Hot)
        Click();
    SetPressed(false);
    // The button cools even under the pointer; the next MouseMove makes it hot again.
    SetHot(false);
    return true;
}

void TToolButtonLogic::FocusLost()
{
    // Dropping the flag makes a later KeyUp for space return without a click.
    m_SpacePressed = false;
    SetPressed(false);
    SetHot(m_Host.MouseOver());
}

void TToolButtonLogic::EnabledChanged(bool enabled)
{
    if (!enabled)
        SetPressed(false);
    m_Host.Repaint();
}

// ---- The bar -------------------------------------------------------------------------------------------------

TToolBarExModel::~TToolBarExModel()
{
    // Buttons may outlive the bar, so their links back are cut; a button destroyed first removes
    // itself.
    for (TToolButtonLogic* button : m_Buttons)
        button->m_Bar = nullptr;
}

// A button belongs to one bar at most and is taken out of its old one first. Its size and
// alignment are not set until the next UpdateButtons.
void TToolBarExModel::AddButton(TToolButtonLogic& button)
{
    if (button.m_Bar == this)
        return;
    if (button.m_Bar != nullptr)
        button.m_Bar->RemoveButton(button);
    m_Buttons.push_back(&button);
    button.m_Bar = this;
}

void TToolBarExModel::RemoveButton(TToolButtonLogic& button)
{
    m_Buttons.erase(std::remove(m_Buttons.begin(), m_Buttons.end(), &button), m_Buttons.end());
    if (button.m_Bar == this)
        button.m_Bar = nullptr;
}

void TToolBarExModel::ReleaseGroup(const TToolButtonLogic& except, std::int32_t groupIndex)
{
    for (TToolButtonLogic* button : m_Buttons)
        if (button != &except && button->GroupIndex == groupIndex)
            button->SetDown(false);
}

TSize TToolBarExModel::ButtonSize() const
{
    return m_ShowCaptions ? TSize{m_ButtonsWidth, m_ButtonsHeight} : TSize{m_SmallButtonsWidth, m_SmallButtonsHeight};
}

void TToolBarExModel::UpdateButtons()
{
    // Resizing a button may lead the host back here; the flag stops that inner call.
    if (m_Laying)
        return;
    m_Laying = true;
    const TSize size = ButtonSize();
    for (TToolButtonLogic* button : m_Buttons) {
        button->Alignment = m_Alignment;
        if (button->AutoSize) {
            // A self-sizing button gets the bar's size across the bar, and -1 for the dimension
            // along it, which is not set from here.
            if (IsColumn())
                button->Host().SetButtonSize(size.cx, -1);
            else
                button->Host().SetButtonSize(-1, size.cy);
        } else {
            button->Host().SetButtonSize(size.cx, size.cy);
        }
        // In a left-aligned bar, hints stand in for hidden captions; with other alignments
        // ShowHint keeps its value.
        if (m_Alignment == alLeft)
            button->ShowHint = !m_ShowCaptions;
    }
    // Reset before the host is told, so that it may start another layout from ButtonsLaidOut.
    m_Laying = false;
    if (m_Host != nullptr)
        m_Host->ButtonsLaidOut();
}

void TToolBarExModel::RepaintButtons(bool resize)
{
    for (TToolButtonLogic* button : m_Buttons) {
        // Marked before the repaint, since PaintToolButton works out the automatic width and
        // clears the mark.
        if (resize)
            button->SetNeedsResize(true);
        button->Host().Repaint();
    }
    if (m_Host != nullptr)
        m_Host->RepaintButtons(resize);
}

void TToolBarExModel::SetAlignment(TToolAlignment alignment)
{
    if (alignment == m_Alignment)
        return;
    m_Alignment = alignment;
    UpdateButtons();
}

void TToolBarExModel::SetShowCaptions(bool show)
{
    if (show == m_ShowCaptions)
        return;
    m_ShowCaptions = show;
    // The bar's thickness follows the size set now in use: the width of a column or the height of
    // a row. An unaligned bar keeps its size.
    if (m_Host != nullptr) {
        TSize bar = m_Host->BarSize();
        if (IsColumn())
            bar.cx = show ? m_ButtonsWidth : m_SmallButtonsWidth;
        else if (m_Alignment != alNone)
            bar.cy = show ? m_ButtonsHeight : m_SmallButtonsHeight;
        m_Host->SetBarSize(bar);
    }
    UpdateButtons();
}

void TToolBarExModel::SetButtonsHeight(std::int32_t height)
{
    if (height == m_ButtonsHeight)
        return;
    m_ButtonsHeight = height;
    // The bar is resized only if captions show, as the small sizes apply otherwise; the new value
    // is stored in either case.
    if (m_ShowCaptions && IsRow() && m_Host != nullptr) {
        TSize bar = m_Host->BarSize();
        bar.cy = height;
        m_Host->SetBarSize(bar);
    }
    UpdateButtons();
}

void TToolBarExModel::SetButtonsWidth(std::int32_t width)
{
    if (width == m_ButtonsWidth)
        return;
    m_ButtonsWidth = width;
    if (m_ShowCaptions && IsColumn() && m_Host != nullptr) {
        TSize bar = m_Host->BarSize();
        bar.cx = width;
        m_Host->SetBarSize(bar);
    }
    UpdateButtons();
}

void TToolBarExModel::SetSmallButtonsHeight(std::int32_t height)
{
    if (height == m_SmallButtonsHeight)
        return;
    m_SmallButtonsHeight = height;
    // The counterpart of SetButtonsHeight, for a row without captions.
    if (!m_ShowCaptions && IsRow() && m_Host != nullptr) {
        TSize bar = m_Host->BarSize();
        bar.cy = height;
        m_Host->SetBarSize(bar);
    }
    UpdateButtons();
}

void TToolBarExModel::SetSmallButtonsWidth(std::int32_t width)
{
    if (width == m_SmallButtonsWidth)
        return;
    m_SmallButtonsWidth = width;
    if (!m_ShowCaptions && IsColumn() && m_Host != nullptr) {
        TSize bar = m_Host->BarSize();
        bar.cx = width;
        m_Host->SetBarSize(bar);
    }
    UpdateButtons();
}

void TToolBarExModel::SetFlat(bool flat)
{
    if (flat == m_Flat)
        return;
    m_Flat = flat;
    RepaintButtons(false);
}

void TToolBarExModel::SetHotTrack(bool hotTrack)
{
    if (hotTrack == m_HotTrack)
        return;
    m_HotTrack = hotTrack;
    RepaintButtons(false);
}

void TToolBarExModel::SetInvertTextColor(bool invert)
{
    if (invert == m_InvertTextColor)
        return;
    m_InvertTextColor = invert;
    RepaintButtons(false);
}

void TToolBarExModel::SetCaptionEllipsis(bool ellipsis)
{
    if (ellipsis == m_CaptionEllipsis)
        return;
    m_CaptionEllipsis = ellipsis;
    RepaintButtons(false);
}

void TToolBarExModel::SetImagePosition(TImagePosition position)
{
    if (position == m_ImagePosition)
        return;
    m_ImagePosition = position;
    // Unlike the other look settings this one asks for a resize, because the place of the image
    // enters into the automatic width.
    RepaintButtons(true);
}

void TToolBarExModel::SetDrawStyle(TDrawStyle style)
{
    if (style == m_DrawStyle)
        return;
    m_DrawStyle = style;
    RepaintButtons(false);
}

// ---- Painting --------------------------------------------------------------------------------------------------

TBitmap ToolButtonDither(std::int32_t width, std::int32_t height)
{
    const Color face = ColorToRGB(clBtnFace);
    const Color light = ColorToRGB(clBtnHighlight);
    // Negative sizes become 0 and give an empty bitmap.
    TBitmap bitmap(std::max(0, width), std::max(0, height), face);
    for (std::int32_t y = 0; y < bitmap.Height; ++y)
        for (std::int32_t x = 0; x < bitmap.Width; ++x)
            if (((x % 8) % 2) != ((y % 8) % 2))
                bitmap.SetPixel(x, y, light);
    return bitmap;
}

std::int32_t SeparatorMargin(const TToolBarExModel* bar)
{
    if (bar == nullptr)
        return 1;
    const TSize size = bar->ButtonSize();
    return size.cx == 23 && size.cy == 22 ? 0 : 2;
}

namespace {

void Frame(Canvas& canvas, const TRect& r, Color topLeft, Color bottomRight)
{
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().PenColor = topLeft;
    // For a 10 by 10 rectangle at the origin the pen goes from (0,9) to (0,0) and (9,0), then in
    // the second colour to (9,9) and (-1,9). The last target lies one past the edge because a
    // LineTo in the GDI manner leaves out its end point.
    canvas.MoveTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    canvas.Pen().PenColor = bottomRight;
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Left - 1, r.Bottom - 1);
}

} // namespace

// Paints from back to front and returns the width wanted by a self-sizing button, or 0 if there is
// none to apply. The canvas keeps the pen, brush and font settings made here.
std::int32_t PaintToolButton(Canvas& canvas, TToolButtonLogic& button, const TToolButtonPaintInfo& info)
{
    TToolBarExModel* bar = button.Bar();
    IToolButtonHost& host = button.Host();
    const bool enabled = host.Enabled();
    if (bar == nullptr) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = clBtnFace;
        canvas.FillRect(info.Client);
        return 0;
    }
    // 1. Owner drawing.
    if (bar->DrawStyle() == dsOwnerDraw && info.OwnerDraw) {
        info.OwnerDraw(canvas, button.Hot(), button.Pressed());
        return 0;
    }
    TRect r = info.Client;
    // 2. The focus takes one pixel.
    if (info.Focused || info.DefaultRole)
        r = r.Inflate(-1, -1);
    const bool designing = bar->Designing;
    // 3. Background and frame.
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().BrushColor = button.PopupActive() ? clHighlight : bar->BarColor;
    canvas.FillRect(r);
    // On a flat bar a frame appears for a button that is down, or hot, enabled and without an open
    // popup menu. Designing shows it in every state, and a bar that is not flat draws it at all
    // times.
    const bool plain = bar->Flat() && (!button.Hot() || !enabled || button.PopupActive()) && !designing && !button.Down();
    if (!plain) {
        // Compared as RGB, since two different colour constants can stand for the same colour. A
        // bar in another colour gets a darker pair of edge colours.
        const bool faceBar = ColorToRGB(bar->BarColor) == ColorToRGB(clBtnFace);
        const Color shadow = faceBar ? clBtnShadow : clBlack;
        const Color light = faceBar ? clBtnHighlight : clBtnFace;
        // A pressed button that the pointer has left looks raised again, showing that a release
        // there will not click.
        const bool sunken = (button.Hot() && button.Pressed() && enabled) || button.Down();
        if (sunken && info.TabStop) {
            canvas.Brush().BrushColor = shadow;
            canvas.FrameRect(r);
        } else if (sunken) {
            Frame(canvas, r, shadow, light);
        } else {
            Frame(canvas, r, light, shadow);
        }
    }
    // 4. The dither of a down button.
    if (button.Down() && enabled && !(button.Hot() && bar->Flat())) {
        const TRect inside = r.Inflate(-1, -1);
        if (!inside.IsEmpty())
            canvas.Draw(inside.Left, inside.Top, ToolButtonDither(inside.Width(), inside.Height()));
    }
    // 5. The image.
    const TImageList* images = bar->Images;
    // A disabled button prefers its own list, then the monochrome one, then the normal one. An
    // enabled button that is not hot also takes the monochrome list if there is one; designing
    // uses the normal images.
    if (!enabled && bar->DisabledImages != nullptr && !designing)
        images = bar->DisabledImages;
    else if ((!enabled || !button.Hot()) && bar->MonochromeImages != nullptr && !designing)
        images = bar->MonochromeImages;
    const bool active = button.Active();
    const bool captions = bar->ShowCaptions() && !button.Caption.empty();
    TRect image;
    const bool hasImage = images != nullptr && button.ImageIndex >= 0;
    // The place is worked out even for a button without an image, because the caption below is set
    // from image.Bottom.
    if (images != nullptr) {
        const std::int32_t w = images->Width();
        const std::int32_t h = images->Height();
        if (bar->ShowCaptions() && bar->ImagePosition() == ipTop)
            image = Bounds(r.Left + (r.Width() - w) / 2, r.Top + 4, w, h);
        else if (bar->ShowCaptions() && bar->ImagePosition() == ipLeft)
            image = Bounds(r.Left + 4, r.Top + (r.Height() - h) / 2, w, h);
        else
            image = Bounds(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, w, h);
        if (active)
            image = image.Offset(1, 1);
    }
    if (hasImage) {
        if (button.ImageIndex < images->Count()) {
            // Pictures from DisabledImages already have a disabled look, so they are not blended a
            // second time.
            const bool blended = (!enabled || button.Cut) && images != bar->DisabledImages;
            // An index past the end of the list draws nothing, except for a dotted box while
            // designing.
            canvas.DrawImage(*images, button.ImageIndex, image.Left, image.Top, !blended);
        } else if (designing) {
            canvas.Pen().Style = TPenStyle::psDot;
            canvas.Pen().PenColor = clBtnShadow;
            canvas.Brush().Style = TBrushStyle::bsClear;
            canvas.Rectangle(image);
            canvas.Pen().Style = TPenStyle::psSolid;
        }
    }
    // 6. The caption.
    std::int32_t autoWidth = 0;
    // Must precede the measuring, as the margin, the fitting and the automatic width depend on
    // this font.
    canvas.Font() = bar->Font;
    // One blank wide. With an image of 16 at the left and a margin of 3, the caption starts at 16
    // + 6 + 3 = 25, and a caption of 40 gives an automatic width of 25 + 40 + 6 = 71.
    const std::int32_t margin = canvas.TextWidth(" ");
    if (captions) {
        // The caption rectangles count from 0 and not from info.Client.Left, so the client area
        // must start at the origin.
        TRect text;
        std::uint32_t flags = DT_WORDBREAK | DT_NOPREFIX;
        if (images == nullptr) {
            text = TRect{margin, 1, info.Client.Width() - margin - 1, info.Client.Height() - 1};
            flags = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX;
        } else if (bar->ImagePosition() == ipTop) {
            // An active button's image has already moved by one; this takes it back, because the
            // whole text rectangle moves below.
            text = TRect{margin, image.Bottom + 1 - (active ? 1 : 0), info.Client.Width() - margin,
                         info.Client.Height() - 2};
            flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        } else {
            text = TRect{images->Width() + 6 + margin, 1, info.Client.Width() - margin, info.Client.Height() - 1};
            flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        }
        std::string caption = button.Caption;
        if (bar->CaptionEllipsis()) {
            // At least 1, to avoid dividing by zero. A height of 30 with lines of 13 has room for
            // 2 lines.
            const std::int32_t lineHeight = std::max(1, canvas.TextHeight("Z"));
            const std::int32_t lines =
                bar->ImagePosition() == ipLeft ? 1 : std::max(1, text.Height() / lineHeight);
            // The shortened caption replaces the full one for the automatic width too.
            caption = FitTextToLines(caption, canvas, text.Width(), lines);
        }
        if (active)
            text = text.Offset(1, 1);
        Color color = clWindowText;
        // A font colour set on the bar wins over hot tracking, which in turn wins over inverted
        // text.
        if (ColorToRGB(bar->Font.FontColor) != ColorToRGB(clWindowText))
            color = bar->Font.FontColor;
        else if (button.Hot() && bar->HotTrack())
            color = clHighlight;
        else if (bar->Flat() && bar->InvertTextColor())
            color = button.Cut ? clBtnFace : clWindow;
        canvas.Brush().Style = TBrushStyle::bsClear;
        // Inverted text keeps its colour even when disabled, without the two-tone look below.
        if (enabled || designing || bar->InvertTextColor()) {
            canvas.Font().FontColor = color;
            // Drawing gets a copy, which leaves text.Left as it was for the automatic width.
            TRect drawn = text;
            canvas.DrawText(caption, drawn, flags | DT_WORDBREAK);
        } else {
            canvas.Font().FontColor = clBtnHighlight;
            // The light copy goes one pixel down and right first, so that the shadow-coloured text
            // covers it and looks engraved.
            TRect raised = text.Offset(1, 1);
            canvas.DrawText(caption, raised, flags | DT_WORDBREAK);
            canvas.Font().FontColor = clBtnShadow;
            TRect drawn = text;
            canvas.DrawText(caption, drawn, flags | DT_WORDBREAK);
        }
        // 7. The automatic width from the caption.
        if (button.AutoSize)
            autoWidth = (text.Left - (active ? 1 : 0)) + canvas.TextWidth(caption) + 2 * margin;
    } else if (button.AutoSize && images != nullptr) {
        // Without a caption the image gets 4 pixels on each side: 16 becomes 24.
        autoWidth = images->Width() + 2 * 4;
    }
    // Clears the mark that RepaintButtons set; the early returns above leave it standing.
    button.SetNeedsResize(false);
    // 8. The focus.
    if (info.Focused || info.DefaultRole) {
        // Undoes the shrinking from step 2, so the black frame falls on the outer pixel that the
        // background left free.
        const TRect black = r.Inflate(1, 1);
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().BrushColor = clBlack;
        canvas.FrameRect(black);
        if (info.Focused)
            canvas.DrawFocusRect(black.Inflate(-3, -3));
    }
    return autoWidth;
}

} // namespace Pavex
