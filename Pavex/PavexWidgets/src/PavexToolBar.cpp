/*
 * A tool bar widget that draws its background and lays out the button and separator widgets that
 * are its children. Settings such as font, alignment and image lists sit in m_Model, which calls
 * back into the widget as its host. A change that can alter button widths marks the buttons for
 * resizing; their next paint works out the width, and the resize that follows leads back to
 * ArrangeButtons.
 */
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexToolBar.h>

#include <Pavex/PavexErrorReport.h>

#include <QPainter>

namespace PavexWidgets {

TImageListObject::~TImageListObject() = default;

TToolBarEx::TToolBarEx(QWidget* parent) : QWidget(parent)
{
    m_Model.SetHost(this);
    m_Model.Font = FromQFont(font());
    // A QFont carries no colour, so it is set separately.
    m_Model.Font.FontColor = Pavex::clWindowText;
    resize(350, m_Model.ButtonsHeight());
}

TToolBarEx::~TToolBarEx()
{
    // Cuts the model's way back to the widget before the members are torn down.
    m_Model.SetHost(nullptr);
}

TToolBtnEx* TToolBarEx::AddButton(const std::string& caption)
{
    auto* button = new TToolBtnEx(this);
    button->SetCaption(caption);
    m_Model.AddButton(button->Logic());
    // When destroyed is emitted the child is no longer a TToolBtnEx, so the cast in ArrangeButtons
    // skips it and the others close the gap.
    connect(button, &QObject::destroyed, this, [this] { ArrangeButtons(); });
    button->show();
    UpdateButtons();
    return button;
}

TToolBtnExSeparator* TToolBarEx::AddSeparator(TToolBtnEx* after)
{
    auto* separator = new TToolBtnExSeparator(this);
    // Must come before SetToolBtn, which places the separator at once according to this value.
    separator->Alignment = m_Model.Alignment();
    separator->SetToolBtn(after);
    separator->show();
    ArrangeButtons();
    return separator;
}

void TToolBarEx::UpdateButtons()
{
    m_Model.UpdateButtons();
}

// Walks the children in their order. In a row of buttons 70 wide, the first with a separator, they
// land at 0 and 78. A right-aligned bar counts back from its far edge: 350 wide without
// separators, they land at 280 and 210.
void TToolBarEx::ArrangeButtons()
{
    // Buttons follow each other from the bar's start (with their separators).
    const bool column = m_Model.IsColumn();
    const bool reversed = m_Model.Alignment() == Pavex::alRight || m_Model.Alignment() == Pavex::alBottom;
    int position = reversed ? (column ? height() : width()) : 0;
    for (QObject* child : children()) {
        auto* button = qobject_cast<TToolBtnEx*>(child);
        if (button == nullptr)
            continue;
        const int extent = column ? button->height() : button->width();
        if (reversed)
            position -= extent;
        if (column)
            button->move(0, position);
        else
            button->move(position, 0);
        if (!reversed)
            position += extent;
        if (TToolBtnExSeparator* separator = button->Separator()) {
            separator->Alignment = m_Model.Alignment();
            // Placed here too, since the alignment may have changed while the button stayed put
            // and got no move event.
            separator->Place();
            // Has to match the 8 pixels TToolBtnExSeparator::Place uses, or buttons and separators
            // would overlap or drift apart.
            const int thickness = 8;
            position += reversed ? -thickness : thickness;
        }
        // The hint is refreshed only here, so a new caption or ShowHint value shows in it after
        // the next arrangement.
        button->setToolTip(button->Logic().ShowHint ? QString::fromStdString(button->Caption()) : QString());
    }
}

// Shared by the three image list setters. The slot is a QPointer and clears itself, but the model
// holds a plain pointer into the list object, which is why the end of that object has to be
// watched.
void TToolBarEx::SetList(QPointer<TImageListObject>& slot, TImageListObject* images, const Pavex::TImageList*& modelSlot)
{
    if (slot == images)
        return;
    if (slot != nullptr)
        disconnect(slot, nullptr, this, nullptr);
    slot = images;
    modelSlot = images != nullptr ? &images->List : nullptr;
    if (images != nullptr) {
        connect(images, &TImageListObject::changed, this, [this] { RepaintButtons(true); });
        // A list that goes away is cleared from the bar.
        connect(images, &QObject::destroyed, this, [this, images] {
            // The QPointer is already null when destroyed arrives, so null has to count as a
            // match. A slot that was empty anyway passes as well, which only sets a null pointer
            // to null again.
            if (m_Images == nullptr || m_Images == images)
                m_Model.Images = nullptr;
            if (m_Monochrome == nullptr || m_Monochrome == images)
                m_Model.MonochromeImages = nullptr;
            if (m_Disabled == nullptr || m_Disabled == images)
                m_Model.DisabledImages = nullptr;
            RepaintButtons(true);
        });
    }
    RepaintButtons(true);
}

void TToolBarEx::SetImages(TImageListObject* images)
{
    SetList(m_Images, images, m_Model.Images);
}

void TToolBarEx::SetMonochromeImages(TImageListObject* images)
{
    SetList(m_Monochrome, images, m_Model.MonochromeImages);
}

void TToolBarEx::SetDisabledImages(TImageListObject* images)
{
    SetList(m_Disabled, images, m_Model.DisabledImages);
}

void TToolBarEx::SetBitmap(const QImage& bitmap)
{
    m_Bitmap = bitmap;
    update();
}

Pavex::TSize TToolBarEx::BarSize() const
{
    return Pavex::TSize{width(), height()};
}

void TToolBarEx::SetBarSize(Pavex::TSize size)
{
    resize(size.cx, size.cy);
}

// With resize set, each button also works out its automatic width at its next paint. The counter
// goes up once per call, not once per button.
void TToolBarEx::RepaintButtons(bool resize)
{
    ++m_ButtonRepaints;
    for (QObject* child : children())
        if (auto* button = qobject_cast<TToolBtnEx*>(child)) {
            if (resize)
                button->Logic().SetNeedsResize(true);
            button->update();
        }
}

void TToolBarEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_Model.BarColor));
    // Drawn unscaled from the top left corner; the bar colour stays visible beyond its edges.
    if (!m_Bitmap.isNull())
        painter.drawImage(QPoint(0, 0), m_Bitmap);
}

void TToolBarEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Right and bottom bars count from the far edge, so their buttons move with each size change.
    ArrangeButtons();
}

void TToolBarEx::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Replacing the font would lose the colour, so it is carried over.
        const Pavex::Color color = m_Model.Font.FontColor;
        m_Model.Font = FromQFont(font());
        m_Model.Font.FontColor = color;
        RepaintButtons(true);
    }
    if (event->type() == QEvent::EnabledChange)
        for (QObject* child : children())
            if (auto* button = qobject_cast<TToolBtnEx*>(child))
                button->setEnabled(isEnabled());
}

} // namespace PavexWidgets
