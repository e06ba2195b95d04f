/*
 * Builds a tool bar of buttons and separators on Qt widgets. Buttons pass mouse events by index to
 * the bar's `m_States`, which answers through hooks set in the bar's constructor; these map the
 * index back to a button to repaint it, click it or open its menu. Changes that affect button
 * sizes go through `Changed`, which measures the buttons, resizes them to the shared maximum and
 * lays out the children. The bar, its buttons and its separators paint from one blended background
 * tile, each picking up the pattern at its own x position.
 */
#include <PavexWidgets/PavexLightBars.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexCanvas.h>

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace PavexWidgets {

using namespace Pavex;

// ---- pixels ----------------------------------------------------------------------

QImage PixelBufferImage(const TPixelBuffer& buffer)
{
    // Works pixel by pixel through the colour accessors, so neither side's channel order nor its
    // row padding matters.
    QImage image(buffer.Width, buffer.Height, QImage::Format_RGB32);
    for (std::int32_t y = 0; y < buffer.Height; ++y)
        for (std::int32_t x = 0; x < buffer.Width; ++x) {
            const Pavex::Color c = buffer.Pixel(x, y);
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    return image;
}

TPixelBuffer ImagePixelBuffer(const QImage& image)
{
    // Keeps colour only; `ImageAlphaBuffer` fetches the alpha of the same image separately.
    TPixelBuffer buffer = TPixelBuffer::Make24(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            buffer.SetPixel(x, y, RGB(static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                                      static_cast<std::uint8_t>(qBlue(p))));
        }
    return buffer;
}

TPixelBuffer ImageAlphaBuffer(const QImage& image)
{
    TPixelBuffer alpha = TPixelBuffer::Make8(image.width(), image.height());
    // An image without an alpha channel converts to 255 everywhere, which means fully opaque.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            alpha.Data[static_cast<std::size_t>(y * argb.width() + x)] = static_cast<std::uint8_t>(qAlpha(argb.pixel(x, y)));
    return alpha;
}

QPixmap LightBarImagePixmap(const TLightBarImage& image)
{
    QImage argb(image.Image.Width, image.Image.Height, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < image.Image.Height; ++y)
        for (std::int32_t x = 0; x < image.Image.Width; ++x) {
            const Pavex::Color c = image.Image.Pixel(x, y);
            // `Mask` holds one byte per pixel in the same row order as the image and becomes the
            // alpha. The format is not premultiplied, so the colours go in unchanged.
            const int a = image.Mask[static_cast<std::size_t>(y * image.Image.Width + x)];
            argb.setPixel(x, y, qRgba(GetRValue(c), GetGValue(c), GetBValue(c), a));
        }
    return QPixmap::fromImage(argb);
}

// ---- the bar's clock -------------------------------------------------------------------

class TLightBar::Clock final : public ILightBarClock {
public:
    // Readings count milliseconds from the moment the bar is built.
    Clock() { m_Timer.start(); }
    std::int64_t NowMs() const override { return m_Timer.elapsed(); }

private:
    QElapsedTimer m_Timer;
};

class TLightBar::ClockRef final : public ILightBarClock {
public:
    // Refers to the bar's pointer variable rather than to the clock behind it. When `SetClock`
    // redirects `m_Clock`, the states follow at their next reading without being rebuilt. The
    // pointer variable must therefore outlive this object.
    explicit ClockRef(const ILightBarClock* const& target) : m_Target(target) {}
    std::int64_t NowMs() const override { return m_Target->NowMs(); }

private:
    const ILightBarClock* const& m_Target;
};

namespace LightBarsDetail {

QColor Q(Pavex::Color color)
{
    return ToQColor(color);
}

void Line(QPainter& painter, Pavex::Color color, int x1, int y1, int x2, int y2)
{
    painter.setPen(Q(color));
    painter.drawLine(x1, y1, x2, y2);
}

// A 1-pixel 3D frame: `topLeft` on the top and left edges.
void Frame3D(QPainter& painter, QRect& rect, Pavex::Color topLeft, Pavex::Color bottomRight)
{
    // QRect's right and bottom are inclusive, so the lines lie inside the rectangle. The
    // bottom-right colour is drawn later and wins the top-right and bottom-left corners.
    Line(painter, topLeft, rect.left(), rect.top(), rect.right(), rect.top());
    Line(painter, topLeft, rect.left(), rect.top(), rect.left(), rect.bottom());
    Line(painter, bottomRight, rect.right(), rect.top(), rect.right(), rect.bottom());
    Line(painter, bottomRight, rect.left(), rect.bottom(), rect.right(), rect.bottom());
    // The caller's rectangle shrinks to the area inside the frame: 23 x 22 becomes 21 x 20.
    rect.adjust(1, 1, -1, -1);
}

void DottedRect(QPainter& painter, const QRect& rect)
{
    QPen pen(Q(clBtnShadow));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen `drawRect` covers one pixel more than the given width and height, hence
    // the correction.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

// The checker pattern of latched buttons.
const QPixmap& DownPattern()
{
    // Built on the first call, because a QPixmap needs a running Qt application, and reused
    // afterwards.
    static const QPixmap pattern = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, ((x + y) % 2 != 0 ? Q(clBtnHighlight) : Q(clBtnFace)).rgb());
        return QPixmap::fromImage(image);
    }();
    return pattern;
}

} // namespace LightBarsDetail

// ---- the bar ---------------------------------------------------------------------------

TLightBar::TLightBar(QWidget* parent)
    : QWidget(parent), m_OwnClock(std::make_unique<Clock>()), m_Clock(m_OwnClock.get()),
      m_ClockRef(std::make_unique<ClockRef>(m_Clock)), m_States(*m_ClockRef)
{
    resize(251, 22);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One 10 ms timer drives both hovering and repeating; `UpdateTimers` lets it run just while
    // one of them needs it.
    m_Timer.setInterval(10);
    connect(&m_Timer, &QTimer::timeout, this, &TLightBar::TickTimers);
    // Hooks receive an index, and its slot may be null once the button is destroyed, so each hook
    // checks both range and pointer. A repaint request is also the moment to start or stop the
    // timer, since the state has just changed.
    m_States.OnRepaint = [this](std::size_t i) {
        if (i < m_ButtonsByState.size() && m_ButtonsByState[i])
            m_ButtonsByState[i]->update();
        UpdateTimers();
    };
    m_States.OnClick = [this](std::size_t i) {
        if (i < m_ButtonsByState.size() && m_ButtonsByState[i])
            m_ButtonsByState[i]->Click();
    };
    m_States.OnMouseEnter = [this](std::size_t i) {
        if (i < m_ButtonsByState.size() && m_ButtonsByState[i] && m_ButtonsByState[i]->OnMouseEnter)
            m_ButtonsByState[i]->OnMouseEnter(*m_ButtonsByState[i]);
    };
    m_States.OnMouseLeave = [this](std::size_t i) {
        if (i < m_ButtonsByState.size() && m_ButtonsByState[i] && m_ButtonsByState[i]->OnMouseLeave)
            m_ButtonsByState[i]->OnMouseLeave(*m_ButtonsByState[i]);
    };
    // Opens the menu modally and tells the states whether the left button is down once it has
    // closed.
    m_States.OnDropDown = [this](std::size_t i) {
        TLightBtn* button = i < m_ButtonsByState.size() ? m_ButtonsByState[i].data() : nullptr;
        if (button == nullptr || !button->DropDownMenu())
            return false;
        // Below the button on a horizontal bar, to its right on a vertical one.
        QPoint point = m_Alignment == TLightAlignment::laLeft ? button->mapToGlobal(button->rect().bottomLeft())
                                                              : button->mapToGlobal(button->rect().topRight());
        if (button->OnDropDownPopup)
            button->OnDropDownPopup(*button, point);
        // Fetched after `OnDropDownPopup` has run, so a menu that the handler put in place is the
        // one shown.
        QMenu* menu = button->DropDownMenu();
        // The menu borrows the bar's font while it is open and gets its own back afterwards.
        const QFont saved = menu->font();
        menu->setFont(font());
        menu->exec(point);
        if (menu != nullptr)
            menu->setFont(saved);
        if (button != nullptr)
            m_States.At(i).CursorInside = button->Inside(button->mapFromGlobal(QCursor::pos()));
        return (QApplication::mouseButtons() & Qt::LeftButton) != 0;
    };
    m_States.OnPopup = [this](std::size_t i) {
        TLightBtn* button = i < m_ButtonsByState.size() ? m_ButtonsByState[i].data() : nullptr;
        if (button != nullptr && button->PopupMenu())
            button->PopupMenu()->exec(QCursor::pos());
    };
}

TLightBar::~TLightBar()
{
    m_Timer.stop();
    // The buttons reach the bar's states while they go: before those.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

std::size_t TLightBar::Register(TLightBtn* button)
{
    // A button already known keeps its index, so setting the same parent again adds no second
    // slot.
    for (std::size_t i = 0; i < m_ButtonsByState.size(); ++i)
        if (m_ButtonsByState[i] == button)
            return i;
    // Slot i of `m_ButtonsByState` belongs to state i of `m_States`, so both must grow together.
    // Slots are not removed when a button goes; its entry becomes null and the indexes held by the
    // other buttons stay valid.
    const std::size_t index = m_States.Add();
    m_ButtonsByState.emplace_back(button);
    return index;
}

void TLightBar::SetClock(const ILightBarClock* clock)
{
    // Null returns to the bar's own clock. A clock passed in is not owned and must live as long as
    // it is in use.
    m_Clock = clock != nullptr ? clock : m_OwnClock.get();
}

void TLightBar::TickTimers()
{
    // The pointer can leave without an event reaching the button, so `CursorInside` is refreshed
    // before `Tick` looks at the states.
    for (std::size_t i = 0; i < m_ButtonsByState.size(); ++i)
        if (TLightBtn* button = m_ButtonsByState[i].data())
            m_States.At(i).CursorInside = button->underMouse();
    m_States.Tick();
    // The tick may have ended the last running timer; this stops the QTimer then.
    UpdateTimers();
}

void TLightBar::UpdateTimers()
{
    // `start()` on an active QTimer would begin its interval again, so it is called just for the
    // change from idle to running.
    const bool running = m_States.HoverTimerRunning() || m_States.RepeatTimerRunning();
    if (running && !m_Timer.isActive())
        m_Timer.start();
    else if (!running && m_Timer.isActive())
        m_Timer.stop();
}

std::vector<TLightBtn*> TLightBar::Buttons() const
{
    std::vector<TLightBtn*> buttons;
    // The result follows the order in which the children were added, which may differ from the
    // order on screen.
    for (QObject* child : children())
        if (auto* button = qobject_cast<TLightBtn*>(child))
            buttons.push_back(button);
    return buttons;
}

void TLightBar::SetAlignment(TLightAlignment alignment)
{
    if (m_Alignment == alignment)
        return;
    // The visual order survives the switch.
    std::vector<TLightBarChild> children;
    // Runs parallel to `children`, so an index from `LightBarOrder` picks the matching widget.
    std::vector<QWidget*> widgets;
    for (QObject* child : this->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            widgets.push_back(widget);
            children.push_back(TLightBarChild{TLightBarChild::ckOther, FromQRect(widget->geometry())});
        }
    // This must happen before `m_Alignment` changes, while the positions still run along the old
    // axis. Three buttons at x = 0, 23 and 46 are noted in that order, and `LayOut` then stacks
    // them the same way down the new axis.
    m_SavedOrder.clear();
    for (std::size_t index : LightBarOrder(children, m_Alignment, nullptr))
        m_SavedOrder.emplace_back(widgets[index]);
    m_Alignment = alignment;
    Changed();
}

void TLightBar::SetFixedButtonSize(std::int32_t size)
{
    if (m_FixedButtonSize == size)
        return;
    m_FixedButtonSize = size;
    // The minimum and maximum sizes depend on the fixed size, so they are renewed before the
    // layout.
    for (TLightBtn* button : Buttons())
        button->UpdateConstraints();
    LayOut();
}

void TLightBar::SetFlat(bool flat)
{
    // Chooses between two styles only, so false gives fsTool even if the bar had fsNone or
    // fsCustom before.
    SetFrameStyle(flat ? TLightFrameStyle::fsFlat : TLightFrameStyle::fsTool);
}

void TLightBar::SetFrameStyle(TLightFrameStyle style)
{
    if (m_FrameStyle == style)
        return;
    m_FrameStyle = style;
    Changed();
}

void TLightBar::SetFrameOffset(bool offset)
{
    if (m_FrameOffset == offset)
        return;
    m_FrameOffset = offset;
    Changed();
}

void TLightBar::SetImagePosition(TLightImagePosition position)
{
    if (m_ImagePosition == position)
        return;
    m_ImagePosition = position;
    Changed();
}

void TLightBar::SetShowCaptions(bool show)
{
    if (m_ShowCaptions == show)
        return;
    m_ShowCaptions = show;
    Changed();
}

void TLightBar::SetColor(Pavex::Color color)
{
    if (m_Color == color)
        return;
    m_Color = color;
    // The blended tile contains the bar's colour, so it has to be made again.
    RebuildBackground();
    update();
}

void TLightBar::SetBitmap(const QImage& bitmap)
{
    m_Bitmap = bitmap;
    RebuildBackground();
    update();
}

void TLightBar::SetAlphaChannel(const TPixelBuffer& alpha)
{
    m_AlphaChannel = alpha;
    RebuildBackground();
    update();
}

void TLightBar::SetDropDownBitmap(const QPixmap& bitmap)
{
    m_DropDownBitmap = bitmap;
    // The arrow's width is part of a drop-down button's measure, so the buttons need measuring
    // again.
    Changed();
}

void TLightBar::RebuildBackground()
{
    // Cleared first, so each early return leaves a null image and `paintEvent` falls back to the
    // plain bitmap.
    m_Background = QImage();
    if (m_Bitmap.isNull() || m_AlphaChannel.Empty())
        return;
    TPixelBuffer pixels = ImagePixelBuffer(m_Bitmap);
    // The alpha is applied pixel for pixel, so both buffers must have the same size.
    if (pixels.Width != m_AlphaChannel.Width || pixels.Height != m_AlphaChannel.Height)
        return;
    // The tile is taken as drawn over mid grey, then laid on the bar's colour.
    RemoveBlendColor(pixels, RGB(128, 128, 128), m_AlphaChannel);
    BlendColor(pixels, m_Color, m_AlphaChannel);
    m_Background = PixelBufferImage(pixels);
}

void TLightBar::Changed()
{
    // Minus one stands for no button measured yet; `LayOut` leaves the bar's height alone while
    // the largest height is not above zero.
    m_LargestWidth = -1;
    m_LargestHeight = -1;
    const std::vector<TLightBtn*> buttons = Buttons();
    // Two passes are needed: the constraints applied in the second one read the largest width and
    // height, which are known only when each button has been measured. Buttons of 23 x 22 and 40 x
    // 20 give 40 and 22.
    for (TLightBtn* button : buttons) {
        const QSize size = button->MeasureButton();
        m_LargestWidth = std::max(m_LargestWidth, size.width());
        m_LargestHeight = std::max(m_LargestHeight, size.height());
    }
    for (TLightBtn* button : buttons) {
        button->AdjustButtonSize();
        button->UpdateConstraints();
    }
    LayOut();
    update();
}

void TLightBar::LayOutChildren()
{
    LayOut();
}

void TLightBar::LayOut()
{
    // Setting the height below sends a resize event, which calls this method again. The inner call
    // returns at once, and the outer one goes on with the new size.
    if (m_LayingOut)
        return;
    m_LayingOut = true;
    std::vector<QWidget*> widgets;
    std::vector<TLightBarChild> children;
    for (QObject* child : this->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            // Leaves out windows that merely have the bar as parent, such as menus, and widgets
            // hidden on purpose. A child that was neither shown nor hidden explicitly still gets
            // its place.
            if (widget->isWindow() || (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden()))
                continue;
            TLightBarChild::TKind kind = qobject_cast<TLightBtn*>(widget) != nullptr        ? TLightBarChild::ckButton
                                         : qobject_cast<TLightBtnSeparator*>(widget) != nullptr ? TLightBarChild::ckSeparator
                                                                                           : TLightBarChild::ckOther;
            // The two lists stay parallel; the loop at the end relies on that to hand each widget
            // its own bounds.
            widgets.push_back(widget);
            children.push_back(TLightBarChild{kind, FromQRect(widget->geometry())});
        }
    std::vector<std::size_t> saved;
    if (!m_SavedOrder.empty()) {
        // Turns the remembered widgets into indexes of this pass. One that was deleted or hidden
        // meanwhile is not found and drops out.
        for (const QPointer<QWidget>& widget : m_SavedOrder) {
            const auto at = std::find(widgets.begin(), widgets.end(), widget.data());
            if (at != widgets.end())
                saved.push_back(static_cast<std::size_t>(at - widgets.begin()));
        }
        // The remembered order serves one layout; later ones go by position again.
        m_SavedOrder.clear();
    }
    // The height first: the client area as tall as the tallest button.
    if (m_Alignment == TLightAlignment::laLeft && m_LargestHeight > 0)
        setFixedHeight(LightBarAutoHeight(height(), contentsRect().height(), m_LargestHeight));
    // The remembered order counts only if it covers the widgets of this pass. With three children
    // and two remembered, the order comes from the positions.
    const std::vector<std::size_t> order =
        LightBarOrder(children, m_Alignment, saved.size() == children.size() ? &saved : nullptr);
    // Writes the new places into `children`. `contentsRect()` is read here, after the height was
    // set, so it reflects the new height.
    LayOutLightBar(children, order, FromQRect(contentsRect()), m_Alignment);
    for (std::size_t i = 0; i < widgets.size(); ++i)
        widgets[i]->setGeometry(ToQRect(children[i].Bounds));
    m_LayingOut = false;
}

void TLightBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& tile = !m_Background.isNull() ? m_Background : m_Bitmap;
    if (!tile.isNull())
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(tile));
    else if (!m_Transparent)
        painter.fillRect(rect(), LightBarsDetail::Q(m_Color));
}

void TLightBar::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // Sent from within `setParent`, or while a child is still being built, so just its QWidget
    // side is used here.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType()) {
        // A new control goes after the others: the layout orders by position.
        auto* added = static_cast<QWidget*>(event->child());
        int end = 0;
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && widget != added)
                end = std::max(end, m_Alignment == TLightAlignment::laLeft ? widget->geometry().right() + 1
                                                                            : widget->geometry().bottom() + 1);
        added->move(m_Alignment == TLightAlignment::laLeft ? QPoint(end, added->y()) : QPoint(added->x(), end));
    }
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
        QTimer::singleShot(0, this, [this] { Changed(); });
}

void TLightBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

// ---- the button ---------------------------------------------------------------------------

TLightBtn::TLightBtn(QWidget* parent) : QWidget(nullptr)
{
    resize(23, 22);
    setMouseTracking(true);
    // The base class gets no parent, so that joining a bar has a single path with its type check
    // and registration. It comes last because it shows the button and fits its size.
    SetParent(parent);
}

TLightBtn::~TLightBtn()
{
    if (TLightBar* bar = m_Bar.data()) {
        // The state slot outlives the button, so its flags are reset to keep it from counting as
        // hovered or pressed.
        if (Pavex::TLightButtonStates::Button* state = State()) {
            state->HasParent = false;
            state->MouseOver = false;
            state->Pressed = false;
        }
        // The hooks in the bar look buttons up here, so the entry must not keep pointing at this
        // one.
        for (auto& entry : bar->m_ButtonsByState)
            if (entry == this)
                entry = nullptr;
    }
}

void TLightBtn::SetParent(QWidget* parent)
{
    // Tested before anything changes, so a throw leaves the button with its former parent. Null is
    // allowed and takes the button off its bar.
    if (parent != nullptr && qobject_cast<TLightBar*>(parent) == nullptr)
        throw EPavexInvalidOperation("LightBtn parent must be a LightBar");
    setParent(parent);
    m_Bar = qobject_cast<TLightBar*>(parent);
    if (m_Bar) {
        // Style, group and menus may have been set while there was no bar. They were kept in the
        // button and are copied into the state now.
        m_StateIndex = static_cast<std::ptrdiff_t>(m_Bar->Register(this));
        State()->HasParent = true;
        State()->Style = m_Style;
        State()->GroupIndex = m_GroupIndex;
        State()->HasDropDownMenu = !m_DropDownMenu.isNull();
        State()->HasPopupMenu = !m_PopupMenu.isNull();
        UpdateConstraints();
        // Qt hides a widget when its parent changes, so it has to be shown again.
        show();
    }
}

// Null while the button has no bar. The state lives in the bar's `m_States`, and callers ask for
// it again each time instead of keeping the pointer.
Pavex::TLightButtonStates::Button* TLightBtn::State() const
{
    if (!m_Bar || m_StateIndex < 0)
        return nullptr;
    return &m_Bar->m_States.At(static_cast<std::size_t>(m_StateIndex));
}

void TLightBtn::SetCaption(const QString& caption)
{
    if (m_Caption == caption)
        return;
    m_Caption = caption;
    update();
    AdjustButtonSize();
    // The new caption may change the largest size, which the other buttons share, so the bar
    // measures them all.
    if (m_Bar)
        m_Bar->Changed();
}

void TLightBtn::SetImageIndex(std::int32_t index)
{
    if (m_ImageIndex == index)
        return;
    m_ImageIndex = index;
    update();
    AdjustButtonSize();
    if (m_Bar)
        m_Bar->Changed();
}

void TLightBtn::SetAutoSize(bool value)
{
    if (m_AutoSize == value)
        return;
    m_AutoSize = value;
    // The old minimum and maximum sizes would clamp the resize in `AdjustButtonSize`, so they are
    // replaced first.
    UpdateConstraints();
    AdjustButtonSize();
    if (m_Bar)
        m_Bar->Changed();
}

Pavex::TLightButtonStyle TLightBtn::ButtonStyle() const
{
    return m_Style;
}

void TLightBtn::SetButtonStyle(Pavex::TLightButtonStyle style)
{
    m_Style = style;
    if (auto* state = State())
        state->Style = style;
    update();
}

bool TLightBtn::Down() const
{
    const auto* state = State();
    return state != nullptr && state->Down;
}

void TLightBtn::SetDown(bool down)
{
    // The latch lives in the bar's states alone; without a bar the call has no effect and `Down`
    // answers false.
    if (m_Bar && m_StateIndex >= 0)
        m_Bar->m_States.SetDown(static_cast<std::size_t>(m_StateIndex), down);
}

std::int32_t TLightBtn::GroupIndex() const
{
    return m_GroupIndex;
}

void TLightBtn::SetGroupIndex(std::int32_t index)
{
    m_GroupIndex = index;
    if (auto* state = State())
        state->GroupIndex = index;
}

void TLightBtn::SetCut(bool cut)
{
    if (m_Cut == cut)
        return;
    m_Cut = cut;
    update();
}

bool TLightBtn::Highlighted() const
{
    const auto* state = State();
    return state != nullptr && state->Highlighted;
}

void TLightBtn::SetHighlighted(bool highlighted)
{
    // Kept in the state and not in the button, so a value set before the button joins a bar is
    // lost.
    if (auto* state = State()) {
        state->Highlighted = highlighted;
        update();
    }
}

void TLightBtn::SetDropDownMenu(QMenu* menu)
{
    m_DropDownMenu = menu;
    if (auto* state = State())
        state->HasDropDownMenu = menu != nullptr;
}

void TLightBtn::SetPopupMenu(QMenu* menu)
{
    m_PopupMenu = menu;
    if (auto* state = State())
        state->HasPopupMenu = menu != nullptr;
}

bool TLightBtn::MouseOver() const
{
    const auto* state = State();
    return state != nullptr && state->MouseOver;
}

bool TLightBtn::Pressed() const
{
    const auto* state = State();
    return state != nullptr && state->Pressed;
}

Pavex::TLightBarImageList* TLightBtn::GlyphList() const
{
    TLightBar* bar = m_Bar.data();
    if (bar == nullptr)
        return nullptr;
    const bool enabled = isEnabled();
    // The order of these tests decides. An idle, enabled button outside fsTool takes the dithered
    // list, and hovering switches it to the normal one. A latched button passes over this test if
    // there are down images.
    if (bar->DitheredImages != nullptr && enabled && !MouseOver() && bar->FrameStyle() != TLightFrameStyle::fsTool &&
        !(Down() && bar->DownImages != nullptr))
        return bar->DitheredImages;
    if (bar->DownImages != nullptr && enabled && ((MouseOver() && Pressed()) || Down()))
        return bar->DownImages;
    if (enabled)
        return bar->Images;
    // A disabled button tries the disabled list, then the dithered one, then the normal one. The
    // result can be null, so callers test it.
    if (bar->DisabledImages != nullptr)
        return bar->DisabledImages;
    if (bar->DitheredImages != nullptr)
        return bar->DitheredImages;
    return bar->Images;
}

QSize TLightBtn::MeasureButton() const
{
    TLightBar* bar = m_Bar.data();
    if (bar == nullptr)
        return QSize(-1, -1);
    TLightButtonMeasure measure;
    measure.Client = TRect{0, 0, width(), height()};
    const TLightBarImageList* list = GlyphList();
    // Just the lower bound counts: an index beyond the end of the list still reserves room, as
    // `paintEvent` does too.
    measure.HasGlyph = list != nullptr && m_ImageIndex >= 0;
    if (list != nullptr)
        measure.Glyph = TSize{list->Width(), list->Height()};
    measure.Caption = m_Caption.toStdString();
    measure.ShowCaptions = bar->ShowCaptions();
    measure.ImagePosition = bar->ImagePosition();
    measure.Alignment = bar->Alignment();
    measure.FrameStyle = bar->FrameStyle();
    measure.FrameOffset = bar->FrameOffset();
    // Needs both the style and a bitmap; without the bitmap no arrow is drawn and no room is
    // added.
    measure.DropDown = m_Style == TLightButtonStyle::bsDropDown && !bar->DropDownBitmap().isNull();
    measure.DropDownWidth = bar->DropDownBitmap().width();
    const QFontMetrics metrics(bar->font());
    // The metrics are copied into the function, so it does not depend on this local. The height is
    // the font's and does not vary with the text.
    measure.TextExtent = [metrics](const std::string& text) {
        const QString value = QString::fromStdString(text);
        return TSize{metrics.horizontalAdvance(value), metrics.height()};
    };
    // Height of the text when wrapped to `w`. At least one pixel of width keeps the rectangle
    // valid when no room is left.
    measure.TextHeight = [metrics](const std::string& text, std::int32_t w) {
        return metrics.boundingRect(QRect(0, 0, std::max(1, w), 1000), Qt::TextWordWrap, QString::fromStdString(text))
            .height();
    };
    const TRect rect = MeasureLightButton(measure);
    return QSize(rect.Width(), rect.Height());
}

void TLightBtn::AdjustButtonSize()
{
    TLightBar* bar = m_Bar.data();
    if (bar == nullptr)
        return;
    const QSize size = MeasureButton();
    // Starts from the present size, so a direction not set below stays as it is. On a vertical bar
    // with captions the height is measured and the width kept; without captions both are measured.
    QSize target = this->size();
    if (bar->Alignment() == TLightAlignment::laLeft || !bar->ShowCaptions())
        target.setWidth(size.width());
    if (bar->Alignment() == TLightAlignment::laTop)
        target.setHeight(size.height());
    const TLightSizeConstraints c = LightButtonConstraints(m_AutoSize, bar->FixedButtonSize(), bar->LargestButtonWidth(),
                                                           bar->LargestButtonHeight(), bar->Alignment());
    // The limits are applied last: a measured width of 30 under a minimum of 40 ends at 40.
    const TSize constrained = ConstrainedSize(TSize{target.width(), target.height()}, c);
    resize(constrained.cx, constrained.cy);
}

void TLightBtn::UpdateConstraints()
{
    TLightBar* bar = m_Bar.data();
    if (bar == nullptr)
        return;
    const TLightSizeConstraints c = LightButtonConstraints(m_AutoSize, bar->FixedButtonSize(), bar->LargestButtonWidth(),
                                                           bar->LargestButtonHeight(), bar->Alignment());
    setMinimumSize(c.MinWidth, c.MinHeight);
    // A maximum of zero means no limit here, for which Qt uses QWIDGETSIZE_MAX.
    setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth : QWIDGETSIZE_MAX, c.MaxHeight > 0 ? c.MaxHeight : QWIDGETSIZE_MAX);
    const TSize constrained = ConstrainedSize(TSize{width(), height()}, c);
    resize(constrained.cx, constrained.cy);
}

void TLightBtn::Click()
{
    // Calls from code are tested as well, so a disabled button does not run its handler.
    if (isEnabled() && OnClick)
        OnClick(*this);
}

void TLightBtn::paintEvent(QPaintEvent*)
{
    using namespace LightBarsDetail;
    TLightBar* bar = m_Bar.data();
    if (bar == nullptr)
        return;
    QPainter painter(this);
    // Holding the mouse down counts only while the pointer is over the button, so dragging off
    // lets it rise; a latched button stays sunk.
    const bool pressedLook = (MouseOver() && Pressed()) || Down();
    const int offset = pressedLook ? 1 : 0;
    // On a bar in the button face colour the frame uses the system shadow and highlight; on other
    // colours black and the face colour.
    const bool onFace = bar->Color() == clBtnFace;
    const Pavex::Color shadow = onFace ? clBtnShadow : clBlack;
    const Pavex::Color light = onFace ? clBtnHighlight : clBtnFace;
    const TLightFrameStyle style = bar->FrameStyle();
    const bool fsNone = style == TLightFrameStyle::fsNone;
    QRect r = rect();
    // The bar's background shows through unless it has none.
    if (bar->Background().isNull()) {
        if (Highlighted())
            painter.fillRect(r, Q(clHighlight));
        else if (!bar->Transparent())
            painter.fillRect(r, Q(bar->Color()));
    } else {
        // Starts the tile where the bar's own pattern stands at this x: with a tile 32 wide, a
        // button at x = 70 begins at 70 % 32 = 6, so no seam shows.
        painter.drawTiledPixmap(r, QPixmap::fromImage(bar->Background()), QPoint(x() % bar->Background().width(), 0));
    }
    if (style == TLightFrameStyle::fsCustom || fsNone) {
        if (bar->DesignMode())
            DottedRect(painter, r);
        if (fsNone && bar->FrameOffset())
            r.adjust(1, 1, -1, -1);
    } else if (pressedLook) {
        Frame3D(painter, r, shadow, light);
    } else if (MouseOver() || !bar->Flat() || bar->DesignMode()) {
        Frame3D(painter, r, light, shadow);
    } else {
        // No frame is drawn, but its pixel is kept free, so the contents do not jump when the
        // frame appears under the mouse.
        r.adjust(1, 1, -1, -1);
    }
    // Painted before the glyph and the text so that it lies beneath them. On a flat bar it gives
    // way while the mouse is over the button.
    if (Down() && (!MouseOver() || !bar->Flat()) && isEnabled() &&
        (style == TLightFrameStyle::fsFlat || style == TLightFrameStyle::fsTool) && UseDownPatern)
        painter.fillRect(r, QBrush(DownPattern()));

    QRect glyph;
    const TLightBarImageList* list = GlyphList();
    const bool captions = bar->ShowCaptions() && !m_Caption.isEmpty();
    if (list != nullptr && m_ImageIndex >= 0) {
        const int w = list->Width();
        const int h = list->Height();
        int gx = 0;
        int gy = 0;
        if (captions) {
            if (bar->ImagePosition() == TLightImagePosition::ipTop) {
                gx = r.width() / 2 - w / 2;
                gy = r.top() + 3;
            } else if (bar->ImagePosition() == TLightImagePosition::ipLeft) {
                gx = r.left() + 3;
                gy = r.height() / 2 - h / 2;
            } else {
                gx = r.right() + 1 - w - 3;
                gy = r.height() / 2 - h / 2;
            }
        } else if (!fsNone) {
            // The added pixel makes up for the frame. In a 23 wide button `r` is 21 wide, so a
            // glyph of 16 goes to 10 - 8 + 1 = 3.
            gx = r.width() / 2 - w / 2 + 1;
            gy = r.height() / 2 - h / 2 + 1;
        } else {
            gx = r.left();
            gy = r.top();
        }
        if (!fsNone) {
            // A sunk button moves its glyph one pixel right and down.
            gx += offset;
            gy += offset;
        }
        // Set even if the index has no image, so the caption keeps clear of the glyph's place.
        glyph = QRect(gx, gy, w, h);
        if (m_ImageIndex >= list->Count()) {
            if (bar->DesignMode())
                DottedRect(painter, glyph);
        } else {
            painter.drawPixmap(gx, gy, LightBarImagePixmap(list->Image(m_ImageIndex)));
            // Cut, disabled and highlighted glyphs are tinted; with fsCustom just the cut ones
            // are.
            const bool blend = !fsNone && (m_Cut || ((!isEnabled() || Highlighted()) && style != TLightFrameStyle::fsCustom));
            if (blend) {
                // Cut or disabled glyphs fade towards the bar's colour, which takes precedence
                // over the highlight tint. An alpha of 128 out of 255 lets about half of the glyph
                // show through.
                QColor over = Q(!isEnabled() || m_Cut ? bar->Color() : clHighlight);
                over.setAlpha(128);
                painter.fillRect(glyph, over);
            }
        }
    }
    // With ipRight the glyph takes the right edge, where the arrow would go, so no arrow is drawn.
    if (m_Style == TLightButtonStyle::bsDropDown && !bar->DropDownBitmap().isNull() &&
        bar->ImagePosition() != TLightImagePosition::ipRight) {
        const QPixmap& arrow = bar->DropDownBitmap();
        // Three pixels stay free at the right: with `r.right()` at 21 and an arrow 5 wide, x is 21
        // + 1 - 5 - 3 = 14, or 15 when a framed button is sunk.
        painter.drawPixmap(r.right() + 1 - arrow.width() - 3 + (fsNone ? 0 : offset),
                           r.top() + (r.height() - arrow.height()) / 2 + (fsNone ? 0 : offset), arrow);
    }
    if (captions) {
        const QFontMetrics metrics(bar->font());
        const int sp = metrics.horizontalAdvance(QLatin1Char(' '));
        QRect text;
        int flags = Qt::TextSingleLine | Qt::AlignVCenter;
        const int dropDown = m_Style == TLightButtonStyle::bsDropDown && !bar->DropDownBitmap().isNull()
                                 ? bar->DropDownBitmap().width() + 3
                                 : 0;
        // A default QRect is null, so this is the case without a glyph.
        if (glyph.isNull()) {
            text = QRect(QPoint(r.left() + sp, r.top()), QPoint(r.right() - sp - dropDown, r.bottom()));
            flags |= Qt::AlignHCenter;
        } else if (bar->ImagePosition() == TLightImagePosition::ipLeft) {
            // A framed button's glyph has already moved by `offset`, and the text moves by it
            // below. Taking it out here makes the shift count once.
            text = QRect(QPoint(glyph.right() - offset + 1 + sp, r.top()), QPoint(r.right() - sp - dropDown, r.bottom()));
        } else if (bar->ImagePosition() == TLightImagePosition::ipRight) {
            text = QRect(QPoint(r.left() + sp, r.top()), QPoint(glyph.left() - offset - sp, r.bottom()));
        } else {
            text = QRect(QPoint(r.left() + sp, r.top() + glyph.bottom() - offset), QPoint(r.right() - sp, r.bottom()));
            // Replaces the flags instead of adding to them, because single line would prevent the
            // wrapping.
            flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        }
        if (!fsNone)
            text.translate(offset, offset);
        Pavex::Color color = clNone;
        // The first match wins, and clNone means that no colour was set. A pressed button takes
        // `DownTextColor` ahead of the hover colour, and once `NormalTextColor` is set, neither
        // hot tracking nor the system colours below are reached.
        if (m_Cut && bar->CutTextColor != clNone)
            color = bar->CutTextColor;
        else if (MouseOver() && Pressed() && bar->DownTextColor != clNone)
            color = bar->DownTextColor;
        else if ((Highlighted() || (MouseOver() && !Pressed())) && bar->OverTextColor != clNone)
            color = bar->OverTextColor;
        else if (bar->NormalTextColor != clNone)
            color = bar->NormalTextColor;
        else if (MouseOver() && bar->HotTrack())
            color = clHighlight;
        else if (onFace)
            color = fsNone && MouseOver() ? clWindow : clWindowText;
        else
            color = !isEnabled() ? clBlack : (m_Cut ? clBtnFace : clWindow);
        painter.setFont(bar->font());
        // Just single-line text is shortened with an ellipsis. A narrow button can give a negative
        // width, which is raised to zero.
        const QString shown = (flags & Qt::TextSingleLine) != 0
                                  ? metrics.elidedText(m_Caption, Qt::ElideRight, std::max(0, text.width()))
                                  : m_Caption;
        // Embossed look: a highlight copy one pixel lower right, then the shadow colour on top. It
        // replaces the colour chosen above.
        if (!isEnabled() && onFace) {
            painter.setPen(Q(clBtnHighlight));
            painter.drawText(text.translated(1, 1), flags, shown);
            painter.setPen(Q(clBtnShadow));
        } else {
            painter.setPen(Q(color));
        }
        painter.drawText(text, flags, shown);
    }
}

void TLightBtn::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_Bar && m_StateIndex >= 0) {
        // Set before the call, so the states already see the pointer inside when they handle the
        // entry.
        State()->CursorInside = true;
        m_Bar->m_States.MouseEnter(static_cast<std::size_t>(m_StateIndex));
    }
}

void TLightBtn::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_Bar && m_StateIndex >= 0) {
        State()->CursorInside = false;
        // While the menu is open the pointer leaves for the menu, and the states are not told. The
        // bar's `OnDropDown` works out `CursorInside` again once the menu has closed.
        if (!State()->MenuOpen)
            m_Bar->m_States.MouseLeave(static_cast<std::size_t>(m_StateIndex));
    }
}

void TLightBtn::mouseMoveEvent(QMouseEvent* event)
{
    if (m_Bar && m_StateIndex >= 0)
        // Qt sends moves only to a window that has the mouse: the
        // application counts as active.
        m_Bar->m_States.MouseMove(static_cast<std::size_t>(m_StateIndex), Inside(event->position().toPoint()), true);
}

void TLightBtn::mousePressEvent(QMouseEvent* event)
{
    if (!m_Bar || m_StateIndex < 0)
        return;
    const std::size_t index = static_cast<std::size_t>(m_StateIndex);
    // Brought up to date first, since a press can follow a menu or a grab without an enter event.
    State()->CursorInside = Inside(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_Bar->m_States.LeftDown(index);
    else if (event->button() == Qt::RightButton)
        m_Bar->m_States.RightDown(index);
}

void TLightBtn::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press of a quick pair; treated as a press,
    // both clicks count.
    mousePressEvent(event);
}

void TLightBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_Bar || m_StateIndex < 0)
        return;
    QPointer<TLightBtn> self(this);
    const std::size_t index = static_cast<std::size_t>(m_StateIndex);
    // Releasing may run a click handler, so bar and index are taken into locals beforehand and no
    // member of the button is used after the call.
    TLightBar* bar = m_Bar.data();
    State()->CursorInside = Inside(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        bar->m_States.LeftUp(index);
    else if (event->button() == Qt::RightButton)
        bar->m_States.RightUp(index);
    (void)self;
}

void TLightBtn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_Bar && m_StateIndex >= 0)
        m_Bar->m_States.EnabledChanged(static_cast<std::size_t>(m_StateIndex), isEnabled());
    // Fits this button alone; the other buttons are not measured again here.
    if (event->type() == QEvent::FontChange)
        AdjustButtonSize();
}

// ---- the separator ---------------------------------------------------------------------------

TLightBtnSeparator::TLightBtnSeparator(QWidget* parent) : QWidget(nullptr)
{
    resize(LIGHT_SEPARATOR_SIZE, LIGHT_SEPARATOR_SIZE);
    // The same path as for buttons, but a separator has no state in the bar; it takes part in the
    // layout alone.
    SetParent(parent);
}

TLightBtnSeparator::~TLightBtnSeparator() = default;

void TLightBtnSeparator::SetParent(QWidget* parent)
{
    if (parent != nullptr && qobject_cast<TLightBar*>(parent) == nullptr)
        throw EPavexInvalidOperation("LightBtnSeparator parent must be a LightBar");
    setParent(parent);
    // Changing the parent hides a widget in Qt, so it is shown again.
    if (parent != nullptr)
        show();
}

void TLightBtnSeparator::Snap()
{
    auto* bar = qobject_cast<TLightBar*>(parentWidget());
    if (bar == nullptr)
        return;
    // Fixes the thickness along the bar's direction and leaves the other side free. Resizing leads
    // back here through `resizeEvent`; the comparison ends that loop once the size is right.
    if (bar->Alignment() == TLightAlignment::laLeft && width() != LIGHT_SEPARATOR_SIZE)
        resize(LIGHT_SEPARATOR_SIZE, height());
    else if (bar->Alignment() == TLightAlignment::laTop && height() != LIGHT_SEPARATOR_SIZE)
        resize(width(), LIGHT_SEPARATOR_SIZE);
}

void TLightBtnSeparator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Snap();
}

void TLightBtnSeparator::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Snap();
}

void TLightBtnSeparator::paintEvent(QPaintEvent*)
{
    using namespace LightBarsDetail;
    auto* bar = qobject_cast<TLightBar*>(parentWidget());
    if (bar == nullptr)
        return;
    QPainter painter(this);
    // Starts the tile at this x, as the buttons do, so the bar's pattern runs on without a seam.
    if (!bar->Background().isNull())
        painter.drawTiledPixmap(rect(), QPixmap::fromImage(bar->Background()), QPoint(x() % bar->Background().width(), 0));
    else if (!bar->Transparent())
        painter.fillRect(rect(), Q(bar->Color()));
    if (m_Style == TLightBtnSeparatorStyle::ssBeveled) {
        // Next to buttons 22 high the groove runs the full length; otherwise it stops 2 pixels
        // short at both ends.
        const int inset = bar->LargestButtonHeight() == 22 ? 0 : 2;
        // The separator's own shape decides the direction of the groove, not the bar's alignment.
        if (height() > width()) {
            // Shadow and highlight sit side by side around the middle: with a width of 8 they are
            // at x = 3 and 4.
            const int x = width() / 2 - 1;
            Line(painter, clBtnShadow, x, inset, x, height() - inset);
            Line(painter, clBtnHighlight, x + 1, inset, x + 1, height() - inset);
        } else {
            const int y = height() / 2 - 1;
            Line(painter, clBtnShadow, inset, y, width() - inset, y);
            Line(painter, clBtnHighlight, inset, y + 1, width() - inset, y + 1);
        }
    }
    if (bar->DesignMode())
        DottedRect(painter, rect());
}

} // namespace PavexWidgets
