#pragma once
// The light bars as Qt widgets: TLightBar lays its children out by the rules
// of Pavex/LightBars.h, sizes itself to the tallest button and paints its
// tiled (optionally alpha-blended) background; TLightBtn is a flat button
// with hot, pressed, latched, cut and highlighted looks, glyphs from the
// bar's image lists, a caption, a drop-down menu and auto-repeat;
// TLightBtnSeparator is a beveled or blank gap. They paint through the
// library's canvas adapter.
//
// A light button or separator must live on a light bar: another parent
// raises EPavexInvalidOperation "LightBtn parent must be a LightBar" (or
// "LightBtnSeparator parent must be a LightBar"). The bar's timers run on
// its clock (a monotonic one by default; tests set their own and call
// TickTimers).

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/LightBarImages.h>
#include <Pavex/LightBars.h>
#include <Pavex/PavexColors.h>

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace PavexWidgets {

class TLightBtn;

// An image of a light-bar image list as a pixmap (its mask as alpha).
PAVEXWIDGETS_EXPORT QPixmap LightBarImagePixmap(const Pavex::TLightBarImage& image);
PAVEXWIDGETS_EXPORT QImage PixelBufferImage(const Pavex::TPixelBuffer& buffer);
PAVEXWIDGETS_EXPORT Pavex::TPixelBuffer ImagePixelBuffer(const QImage& image);
// The alpha of an image (its alpha channel, 8 bits).
PAVEXWIDGETS_EXPORT Pavex::TPixelBuffer ImageAlphaBuffer(const QImage& image);

class PAVEXWIDGETS_EXPORT TLightBar : public QWidget {
    Q_OBJECT

public:
    explicit TLightBar(QWidget* parent = nullptr);
    ~TLightBar() override;

    Pavex::TLightAlignment Alignment() const noexcept { return m_Alignment; }
    void SetAlignment(Pavex::TLightAlignment alignment);
    std::int32_t FixedButtonSize() const noexcept { return m_FixedButtonSize; }
    void SetFixedButtonSize(std::int32_t size);
    bool Flat() const noexcept { return m_FrameStyle == Pavex::TLightFrameStyle::fsFlat; }
    void SetFlat(bool flat);
    Pavex::TLightFrameStyle FrameStyle() const noexcept { return m_FrameStyle; }
    void SetFrameStyle(Pavex::TLightFrameStyle style);
    bool FrameOffset() const noexcept { return m_FrameOffset; }
    void SetFrameOffset(bool offset);
    bool HotTrack() const noexcept { return m_HotTrack; }
    void SetHotTrack(bool value) { m_HotTrack = value; update(); }
    Pavex::TLightImagePosition ImagePosition() const noexcept { return m_ImagePosition; }
    void SetImagePosition(Pavex::TLightImagePosition position);
    bool ShowCaptions() const noexcept { return m_ShowCaptions; }
    void SetShowCaptions(bool show);
    bool Transparent() const noexcept { return m_Transparent; }
    void SetTransparent(bool transparent) { m_Transparent = transparent; update(); }
    Pavex::Color Color() const noexcept { return m_Color; }
    void SetColor(Pavex::Color color);
    // Drawn as design time: dotted outlines, missing glyphs shown.
    bool DesignMode() const noexcept { return m_DesignMode; }
    void SetDesignMode(bool design) { m_DesignMode = design; update(); }

    // Glyph sources by state (not owned).
    Pavex::TLightBarImageList* Images = nullptr;
    Pavex::TLightBarImageList* DitheredImages = nullptr;
    Pavex::TLightBarImageList* DisabledImages = nullptr;
    Pavex::TLightBarImageList* DownImages = nullptr;
    void SetImages(Pavex::TLightBarImageList* images) { Images = images; Changed(); }

    Pavex::Color NormalTextColor = Pavex::clNone;
    Pavex::Color OverTextColor = Pavex::clNone;
    Pavex::Color DownTextColor = Pavex::clNone;
    Pavex::Color CutTextColor = Pavex::clNone;

    // The background tile and its alpha; the arrow of drop-down buttons.
    void SetBitmap(const QImage& bitmap);
    void SetAlphaChannel(const Pavex::TPixelBuffer& alpha);
    const QImage& Background() const noexcept { return m_Background; }
    void SetDropDownBitmap(const QPixmap& bitmap);
    const QPixmap& DropDownBitmap() const noexcept { return m_DropDownBitmap; }

    // Measures every button, gives them their sizes and lays the bar out.
    void Changed();
    // Lays the children out again without measuring.
    void LayOutChildren();
    std::int32_t LargestButtonWidth() const noexcept { return m_LargestWidth; }
    std::int32_t LargestButtonHeight() const noexcept { return m_LargestHeight; }

    Pavex::TLightButtonStates& States() noexcept { return m_States; }
    // Replaces the clock of the timers (not owned; null: the monotonic one).
    void SetClock(const Pavex::ILightBarClock* clock);
    void TickTimers();
    std::vector<TLightBtn*> Buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TLightBtn;
    class Clock;
    void RebuildBackground();
    void LayOut();
    void UpdateTimers();
    std::size_t Register(TLightBtn* button);

    std::unique_ptr<Clock> m_OwnClock;
    const Pavex::ILightBarClock* m_Clock;
    class ClockRef;
    std::unique_ptr<ClockRef> m_ClockRef;
    Pavex::TLightButtonStates m_States;
    std::vector<QPointer<TLightBtn>> m_ButtonsByState;
    QTimer m_Timer;

    Pavex::TLightAlignment m_Alignment = Pavex::TLightAlignment::laLeft;
    std::int32_t m_FixedButtonSize = 0;
    Pavex::TLightFrameStyle m_FrameStyle = Pavex::TLightFrameStyle::fsFlat;
    bool m_FrameOffset = true;
    bool m_HotTrack = false;
    Pavex::TLightImagePosition m_ImagePosition = Pavex::TLightImagePosition::ipLeft;
    bool m_ShowCaptions = true;
    bool m_Transparent = false;
    bool m_DesignMode = false;
    Pavex::Color m_Color = Pavex::clBtnFace;
    QImage m_Bitmap;
    Pavex::TPixelBuffer m_AlphaChannel = Pavex::TPixelBuffer::Make8(0, 0);
    QImage m_Background;
    QPixmap m_DropDownBitmap;
    std::int32_t m_LargestWidth = -1;
    std::int32_t m_LargestHeight = -1;
    std::vector<QPointer<QWidget>> m_SavedOrder;
    bool m_LayingOut = false;
};

class PAVEXWIDGETS_EXPORT TLightBtn : public QWidget {
    Q_OBJECT

public:
    // `bar` may be null; a parent that is no light bar is refused.
    explicit TLightBtn(QWidget* parent = nullptr);
    ~TLightBtn() override;

    // Refuses a parent that is no light bar.
    void SetParent(QWidget* parent);

    QString Caption() const { return m_Caption; }
    void SetCaption(const QString& caption);
    std::int32_t ImageIndex() const noexcept { return m_ImageIndex; }
    void SetImageIndex(std::int32_t index);
    bool AutoSize() const noexcept { return m_AutoSize; }
    void SetAutoSize(bool value);
    Pavex::TLightButtonStyle ButtonStyle() const;
    void SetButtonStyle(Pavex::TLightButtonStyle style);
    bool Down() const;
    void SetDown(bool down);
    std::int32_t GroupIndex() const;
    void SetGroupIndex(std::int32_t index);
    bool Cut() const noexcept { return m_Cut; }
    void SetCut(bool cut);
    bool Highlighted() const;
    void SetHighlighted(bool highlighted);
    bool UseDownPatern = true;
    QMenu* DropDownMenu() const { return m_DropDownMenu.data(); }
    void SetDropDownMenu(QMenu* menu);
    QMenu* PopupMenu() const { return m_PopupMenu.data(); }
    void SetPopupMenu(QMenu* menu);

    bool MouseOver() const;
    bool Pressed() const;
    TLightBar* Bar() const { return m_Bar.data(); }
    // Measures the button (the rectangle of the measure-only draw).
    QSize MeasureButton() const;
    void AdjustButtonSize();
    void UpdateConstraints();
    // Runs the click (only while enabled).
    void Click();

    std::function<void(TLightBtn&)> OnClick;
    std::function<void(TLightBtn&, QPoint& point)> OnDropDownPopup;
    std::function<void(TLightBtn&)> OnMouseEnter;
    std::function<void(TLightBtn&)> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TLightBar;
    Pavex::TLightBarImageList* GlyphList() const;
    bool Inside(const QPoint& point) const { return rect().contains(point); }
    Pavex::TLightButtonStates::Button* State() const;

    QPointer<TLightBar> m_Bar;
    std::ptrdiff_t m_StateIndex = -1;
    QString m_Caption;
    std::int32_t m_ImageIndex = -1;
    bool m_AutoSize = false;
    bool m_Cut = false;
    Pavex::TLightButtonStyle m_Style = Pavex::TLightButtonStyle::bsNormal;
    std::int32_t m_GroupIndex = 0;
    QPointer<QMenu> m_DropDownMenu;
    QPointer<QMenu> m_PopupMenu;
};

class PAVEXWIDGETS_EXPORT TLightBtnSeparator : public QWidget {
    Q_OBJECT

public:
    explicit TLightBtnSeparator(QWidget* parent = nullptr);
    ~TLightBtnSeparator() override;

    void SetParent(QWidget* parent);
    Pavex::TLightBtnSeparatorStyle Style() const noexcept { return m_Style; }
    void SetStyle(Pavex::TLightBtnSeparatorStyle style) { m_Style = style; update(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void Snap();
    Pavex::TLightBtnSeparatorStyle m_Style = Pavex::TLightBtnSeparatorStyle::ssBeveled;
};

} // namespace PavexWidgets
