/*
 * Arranges the buttons on a light bar, measures a single button, and keeps the hover, press, down
 * and menu state of a set of buttons. For a bar, LightBarOrder picks the sequence of the children
 * and LayOutLightBar then writes their new bounds, so the order must be taken first. In
 * TLightButtonStates the mouse handlers feed SetMouseOver, SetPressed and SetDown, which change
 * the flags, call the owner's callbacks and ask for a repaint. Hover checks and scroll-button
 * repeats advance only when Tick is called, against the time of the given clock.
 */
#include <Pavex/LightBars.h>

#include <algorithm>
#include <numeric>

namespace Pavex {

ILightBarClock::~ILightBarClock() = default;

// Equal minimum and maximum pin one axis: the width on a laLeft bar, the height otherwise. A fixed
// size wins over the largest button. With fixedButtonSize 0, laLeft and a largest width of 80,
// both width limits become 80 and the height limits are not touched.
TLightSizeConstraints LightButtonConstraints(bool autoSize, std::int32_t fixedButtonSize, std::int32_t largestWidth,
                                        std::int32_t largestHeight, TLightAlignment alignment)
{
    TLightSizeConstraints constraints;
    if (autoSize)
        return constraints;
    const bool horizontal = alignment == TLightAlignment::laLeft;
    const std::int32_t size = fixedButtonSize != 0 ? fixedButtonSize : (horizontal ? largestWidth : largestHeight);
    if (size <= 0)
        return constraints;
    if (horizontal)
        constraints.MinWidth = constraints.MaxWidth = size;
    else
        constraints.MinHeight = constraints.MaxHeight = size;
    return constraints;
}

// A limit of zero or less means no limit. The minimum is applied after the maximum and so wins a
// conflict: width 50 with maximum 30 and minimum 40 ends as 40.
TSize ConstrainedSize(TSize size, const TLightSizeConstraints& c)
{
    if (c.MaxWidth > 0)
        size.cx = std::min(size.cx, c.MaxWidth);
    if (c.MinWidth > 0)
        size.cx = std::max(size.cx, c.MinWidth);
    if (c.MaxHeight > 0)
        size.cy = std::min(size.cy, c.MaxHeight);
    if (c.MinHeight > 0)
        size.cy = std::max(size.cy, c.MinHeight);
    return size;
}

std::vector<std::size_t> LightBarOrder(const std::vector<TLightBarChild>& children, TLightAlignment alignment,
                                       const std::vector<std::size_t>* savedOrder)
{
    // A saved order of another length belongs to a different set of children and is ignored. Its
    // entries are not checked here; LayOutLightBar uses at(), which throws for an index outside
    // the children.
    if (savedOrder != nullptr && savedOrder->size() == children.size())
        return *savedOrder;
    std::vector<std::size_t> order(children.size());
    std::iota(order.begin(), order.end(), 0);
    const bool horizontal = alignment == TLightAlignment::laLeft;
    // The sort is stable, so children at the same position keep their order in the vector.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return horizontal ? children[a].Bounds.Left < children[b].Bounds.Left
                          : children[a].Bounds.Top < children[b].Bounds.Top;
    });
    return order;
}

// Children are packed without gaps along the bar, and each keeps its own length in that direction.
// With client.Left 5 and widths 20 and 30, the left edges become 5 and 25.
void LayOutLightBar(std::vector<TLightBarChild>& children, const std::vector<std::size_t>& order, const TRect& client,
                    TLightAlignment alignment)
{
    const bool horizontal = alignment == TLightAlignment::laLeft;
    std::int32_t position = horizontal ? client.Left : client.Top;
    for (std::size_t index : order) {
        TLightBarChild& child = children.at(index);
        const std::int32_t width = child.Bounds.Width();
        const std::int32_t height = child.Bounds.Height();
        // Every kind but ckOther fills the whole thickness of the bar; ckOther keeps its own.
        const bool stretched = child.Kind != TLightBarChild::ckOther;
        if (horizontal) {
            const std::int32_t top = stretched ? client.Top : client.Height() / 2 - height / 2;
            const std::int32_t h = stretched ? client.Height() : height;
            child.Bounds = TRect{position, top, position + width, top + h};
            position += width;
        } else {
            const std::int32_t left = stretched ? client.Left : client.Width() / 2 - width / 2;
            const std::int32_t w = stretched ? client.Width() : width;
            child.Bounds = TRect{left, position, left + w, position + height};
            position += height;
        }
    }
}

std::int32_t LightBarAutoHeight(std::int32_t height, std::int32_t clientHeight, std::int32_t largestButtonHeight)
{
    if (largestButtonHeight <= 0)
        return height;
    // height - clientHeight is what the border takes, and it is kept around the tallest button:
    // height 40, client 36 and button 22 give 26.
    return height + largestButtonHeight - clientHeight;
}

// The result keeps the left and top of the client rectangle; right and bottom are built up from
// glyph, caption, drop-down arrow and custom frame. Later steps widen or replace what earlier ones
// set, so their order matters.
TRect MeasureLightButton(const TLightButtonMeasure& m)
{
    TRect rect = m.Client;
    const bool fsNone = m.FrameStyle == TLightFrameStyle::fsNone;
    const bool vertical = m.Alignment == TLightAlignment::laTop;
    // The frame: fsNone with the offset insets the content.
    TRect content = rect;
    // An fsCustom button, and an fsNone one without the offset, keep the full client rectangle as
    // content.
    if (fsNone && m.FrameOffset) {
        content.Left += 1;
        content.Top += 1;
        content.Right -= 1;
        content.Bottom -= 1;
    } else if (!fsNone && m.FrameStyle != TLightFrameStyle::fsCustom) {
        content.Left += 1;
        content.Top += 1;
        content.Right -= 1;
        content.Bottom -= 1;
    }
    // A button with neither glyph nor caption stays at these two pixels.
    std::int32_t right = content.Left + 2;
    std::int32_t bottom = content.Top + 2;
    TRect glyph{};
    if (m.HasGlyph) {
        const std::int32_t margin = fsNone && !m.FrameOffset ? 0 : 6;
        // A glyph above a visible caption on a bar that is not vertical gets its bottom further
        // down instead. For a framed button with content.Top 1 and a glyph 16 high, bottom is 1 +
        // 16 + 6 = 23.
        if (m.ImagePosition != TLightImagePosition::ipTop || !m.ShowCaptions || vertical)
            bottom = content.Top + m.Glyph.cy + margin;
        std::int32_t x = content.Left + 3;
        std::int32_t y = content.Top + 3;
        if (m.ShowCaptions && !m.Caption.empty()) {
            if (m.ImagePosition == TLightImagePosition::ipTop) {
                x = content.Width() / 2 - m.Glyph.cx / 2;
                y = content.Top + 3;
            } else if (m.ImagePosition == TLightImagePosition::ipRight) {
                x = content.Right - m.Glyph.cx - 3;
                y = content.Height() / 2 - m.Glyph.cy / 2;
            } else {
                y = content.Height() / 2 - m.Glyph.cy / 2;
            }
        }
        // This rectangle is not returned; only its right edge is used, to start the caption after
        // a glyph on the left.
        glyph = TRect{x, y, x + m.Glyph.cx, y + m.Glyph.cy};
        right = content.Left + m.Glyph.cx + (fsNone ? 0 : 7);
        if (m.ImagePosition == TLightImagePosition::ipTop && m.ShowCaptions && !vertical)
            bottom = content.Top + m.Glyph.cy + 6;
    }
    if (m.ShowCaptions && !m.Caption.empty() && m.TextExtent) {
        // The width of a space is the padding unit around the caption. With content.Left 1, a
        // framed 16-pixel glyph on the left, a space of 4 and a text of 40, the glyph ends at 20,
        // the text runs from 24 to 64, and right becomes 64 + 8 = 72.
        const std::int32_t sp = m.TextExtent(" ").cx;
        const TSize text = m.TextExtent(m.Caption);
        std::int32_t textLeft = content.Left + sp;
        if (m.HasGlyph && m.ImagePosition == TLightImagePosition::ipLeft)
            textLeft = glyph.Right + sp;
        if (m.FrameStyle == TLightFrameStyle::fsCustom && m.HasGlyph && m.ImagePosition != TLightImagePosition::ipLeft)
            textLeft = content.Left + 2 * sp;
        const std::int32_t textRight = textLeft + text.cx;
        // A glyph on the right follows the text, so its width is added to the end of the text
        // instead of being compared with it.
        if (m.HasGlyph && m.ImagePosition == TLightImagePosition::ipRight)
            right = textRight + m.Glyph.cx + 2 * sp + 3;
        else if (!m.HasGlyph && m.ImagePosition == TLightImagePosition::ipRight)
            right = textRight + sp;
        else
            right = std::max(right, textRight + 2 * sp);
        // Without a glyph, or with one lower than a text line, the line height decides. A higher
        // glyph beside the text keeps the bottom it set above; one on top has the text height
        // added below it.
        const std::int32_t character = m.TextExtent(m.Caption.substr(0, 1)).cy;
        if (!m.HasGlyph || m.Glyph.cy < character)
            bottom = content.Top + character + 4;
        else if (m.ImagePosition == TLightImagePosition::ipTop)
            bottom += (m.TextHeight ? m.TextHeight(m.Caption, content.Width() - 2 * sp) : text.cy) + 2;
    }
    if (m.DropDown && m.ImagePosition == TLightImagePosition::ipLeft)
        right += m.DropDownWidth + 3;
    // Custom frame sizes come last because they replace the measured value, drop-down width
    // included. Only the axis along the bar is replaced, and zero keeps the measurement.
    if (m.FrameStyle == TLightFrameStyle::fsCustom) {
        if (!vertical && m.CustomFrameWidth > 0)
            right = content.Left + m.CustomFrameWidth;
        if (vertical && m.CustomFrameHeight > 0)
            bottom = content.Top + m.CustomFrameHeight;
    }
    return TRect{rect.Left, rect.Top, right, bottom};
}

// ---- states ------------------------------------------------------------------------

TLightButtonStates::TLightButtonStates(const ILightBarClock& clock) : m_Clock(clock) {}

// The returned index is the button's identity in all other methods and callbacks.
std::size_t TLightButtonStates::Add()
{
    m_Buttons.emplace_back();
    return m_Buttons.size() - 1;
}

void TLightButtonStates::Repaint(std::size_t index)
{
    if (OnRepaint)
        OnRepaint(index);
}

void TLightButtonStates::Click(std::size_t index)
{
    // LeftUp and the repeat in Tick both click through here, so a disabled button stays silent in
    // either case.
    if (m_Buttons[index].Enabled && OnClick)
        OnClick(index);
}

void TLightButtonStates::SetHot(std::ptrdiff_t index)
{
    // Setting the same button again must not push its pending check further into the future.
    if (m_Hot == index)
        return;
    m_Hot = index;
    // A new hot button: a fresh 100 ms check.
    m_HoverDue = index >= 0 ? m_Clock.NowMs() + HOVER_INTERVAL : -1;
}

// One button at a time is hot: before the change, every other pressed or hovered button is cleared
// and repainted, without OnMouseLeave or OnMouseUp for it. The flag and the hot index are set
// before the callbacks, so handlers see the new state. A button without a parent is left alone.
void TLightButtonStates::SetMouseOver(std::size_t index, bool value)
{
    Button& button = m_Buttons.at(index);
    if (button.MouseOver == value || !button.HasParent)
        return;
    for (std::size_t i = 0; i < m_Buttons.size(); ++i)
        if (i != index && (m_Buttons[i].Pressed || m_Buttons[i].MouseOver)) {
            m_Buttons[i].Pressed = false;
            m_Buttons[i].MouseOver = false;
            Repaint(i);
        }
    button.MouseOver = value;
    if (value)
        SetHot(static_cast<std::ptrdiff_t>(index));
    else if (m_Hot == static_cast<std::ptrdiff_t>(index))
        SetHot(-1);
    if (value && OnMouseEnter)
        OnMouseEnter(index);
    if (!value && OnMouseLeave)
        OnMouseLeave(index);
    Repaint(index);
}

void TLightButtonStates::SetPressed(std::size_t index, bool value)
{
    Button& button = m_Buttons.at(index);
    if (button.Pressed == value)
        return;
    // A held scroll button arms the repeat that Tick runs. A release disarms it only if this
    // button still owns it.
    if (button.Style == TLightButtonStyle::bsScroll) {
        if (value) {
            m_RepeatButton = static_cast<std::ptrdiff_t>(index);
            m_RepeatDue = m_Clock.NowMs() + REPEAT_DELAY;
        } else if (m_RepeatButton == static_cast<std::ptrdiff_t>(index)) {
            m_RepeatButton = -1;
            m_RepeatDue = -1;
        }
    }
    // This also happens on release, so callers that want the hover off must clear it after
    // SetPressed.
    if (!button.MouseOver)
        SetMouseOver(index, true);
    // SetMouseOver returns early when the button is already hovered or has no parent, so the
    // others are cleared here as well.
    for (std::size_t i = 0; i < m_Buttons.size(); ++i)
        if (i != index && (m_Buttons[i].Pressed || m_Buttons[i].MouseOver)) {
            m_Buttons[i].Pressed = false;
            m_Buttons[i].MouseOver = false;
            Repaint(i);
        }
    button.Pressed = value;
    if (value && OnMouseDown)
        OnMouseDown(index);
    if (!value && OnMouseUp)
        OnMouseUp(index);
    Repaint(index);
}

void TLightButtonStates::SetDown(std::size_t index, bool value)
{
    Button& button = m_Buttons.at(index);
    if (button.Down == value)
        return;
    if (value && button.GroupIndex != 0)
        for (std::size_t i = 0; i < m_Buttons.size(); ++i)
            if (i != index && m_Buttons[i].Down) {
                m_Buttons[i].Down = false;
                if (OnDownChanged)
                    OnDownChanged(i, false);
                Repaint(i);
            }
    button.Down = value;
    if (OnDownChanged)
        OnDownChanged(index, value);
    Repaint(index);
}

void TLightButtonStates::MouseEnter(std::size_t index)
{
    if (m_Buttons.at(index).Enabled)
        SetMouseOver(index, true);
}

void TLightButtonStates::MouseLeave(std::size_t index)
{
    if (m_Buttons.at(index).Enabled)
        SetMouseOver(index, false);
}

void TLightButtonStates::MouseMove(std::size_t index, bool inside, bool applicationActive)
{
    Button& button = m_Buttons.at(index);
    // The position is recorded even for a disabled button, because LeftDown, LeftUp and Tick later
    // restore the hover from it. Moving outside does not end the hover here; MouseLeave or the
    // next check in Tick does.
    button.CursorInside = inside;
    if (button.Enabled && !button.MouseOver && inside && applicationActive)
        SetMouseOver(index, true);
}

void TLightButtonStates::EnabledChanged(std::size_t index, bool enabled)
{
    // Enabling resets the button just as disabling does, so it shows no hover until a later mouse
    // event.
    m_Buttons.at(index).Enabled = enabled;
    SetMouseOver(index, false);
    SetPressed(index, false);
    // Pressing sets mouse-over again when it was off: clear it last.
    SetMouseOver(index, false);
}

// The button is drawn pressed before its menu opens. If OnDropDown reports the mouse still down
// over the button, JustClosed is set: the next press then opens nothing, LeftUp clears the mark,
// and the press after that opens the menu again.
void TLightButtonStates::LeftDown(std::size_t index)
{
    Button& button = m_Buttons.at(index);
    SetPressed(index, true);
    if (button.Style != TLightButtonStyle::bsDropDown || !button.HasDropDownMenu)
        return;
    if (button.JustClosed) {
        // This very press closed the menu: it is not opened again.
        return;
    }
    // While this is set, Tick leaves the button's hover alone.
    button.MenuOpen = true;
    bool stillDown = false;
    if (OnDropDown)
        stillDown = OnDropDown(index);
    Button& after = m_Buttons.at(index);
    after.MenuOpen = false;
    // SetPressed may switch the hover on, so the real cursor position is applied after it, and
    // JustClosed reads the result.
    SetPressed(index, false);
    SetMouseOver(index, after.CursorInside);
    after.JustClosed = after.MouseOver && stillDown;
}

void TLightButtonStates::LeftUp(std::size_t index)
{
    Button& button = m_Buttons.at(index);
    button.JustClosed = false;
    if (button.GroupIndex > 0 && button.MouseOver) {
        // A button that is the only one in its group toggles on each click. With others in the
        // group, clicking the one that is down leaves it down.
        bool alone = true;
        for (std::size_t i = 0; i < m_Buttons.size(); ++i)
            if (i != index && m_Buttons[i].GroupIndex == button.GroupIndex)
                alone = false;
        if (!button.Down || alone)
            SetDown(index, !button.Down);
    }
    // Taken after the toggle, so OnClick sees the new Down state, and before the release below
    // clears Pressed.
    const bool click = m_Buttons[index].MouseOver && m_Buttons[index].Pressed;
    // The button stays pressed while the handler runs. If the handler throws, the same release is
    // done before the exception goes on, so the button does not stick.
    try {
        if (click)
            Click(index);
    } catch (...) {
        SetPressed(index, false);
        SetMouseOver(index, m_Buttons[index].CursorInside);
        throw;
    }
    SetPressed(index, false);
    SetMouseOver(index, m_Buttons[index].CursorInside);
}

void TLightButtonStates::RightDown(std::size_t index)
{
    // Ends a left press in progress, so the LeftUp that follows does not click.
    SetPressed(index, false);
}

void TLightButtonStates::RightUp(std::size_t index)
{
    SetMouseOver(index, false);
    Button& button = m_Buttons.at(index);
    if (button.HasPopupMenu && button.Style == TLightButtonStyle::bsNormal) {
        // The highlight marks the button while OnPopup runs, since its hover was just removed.
        button.Highlighted = true;
        Repaint(index);
        if (OnPopup)
            OnPopup(index);
        m_Buttons.at(index).Highlighted = false;
        Repaint(index);
    }
}

void TLightButtonStates::Tick()
{
    const std::int64_t now = m_Clock.NowMs();
    if (m_HoverDue >= 0 && now >= m_HoverDue) {
        // Rearmed before the check: SetMouseOver can end the hover and set the due time to -1,
        // which a later assignment would undo.
        m_HoverDue = now + HOVER_INTERVAL;
        if (m_Hot >= 0) {
            Button& hot = m_Buttons[static_cast<std::size_t>(m_Hot)];
            if (!hot.MenuOpen && hot.HasParent) {
                try {
                    SetMouseOver(static_cast<std::size_t>(m_Hot), hot.CursorInside);
                } catch (...) {
                    // The check's errors are swallowed.
                }
            }
        }
    }
    // A late tick catches up with one click per missed interval. If the repeat was due at 1000,
    // the interval were 100 and now is 1250, it clicks for 1000, 1100 and 1200. The condition is
    // read again each time because a click handler may release the button.
    while (m_RepeatDue >= 0 && now >= m_RepeatDue && m_RepeatButton >= 0) {
        const std::size_t button = static_cast<std::size_t>(m_RepeatButton);
        // Another button taking over clears Pressed directly, without disarming the repeat, so
        // that is noticed here.
        if (!m_Buttons[button].Pressed) {
            m_RepeatButton = -1;
            m_RepeatDue = -1;
            break;
        }
        // Moved on before the click, so a release inside the handler is not overwritten.
        m_RepeatDue += REPEAT_INTERVAL;
        Click(button);
    }
}

} // namespace Pavex
