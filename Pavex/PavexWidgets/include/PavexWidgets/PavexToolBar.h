#pragma once
// The library's tool bar as a Qt widget: lays out its tool buttons in a row
// or a column at the size its settings give (Pavex/PavexToolBars.h) and
// holds what they paint with: image lists (TImageListObject, cleared from
// the bar when destroyed), the look, captions, a background picture and
// owner drawing.

#include <PavexWidgets/PavexToolButton.h>
#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexGraphics.h>
#include <Pavex/PavexToolBars.h>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace PavexWidgets {

// An image list that tells its users when it changes or goes away.
class PAVEXWIDGETS_EXPORT TImageListObject : public QObject {
    Q_OBJECT

public:
    explicit TImageListObject(QObject* parent = nullptr) : QObject(parent) {}
    ~TImageListObject() override;
    Pavex::TImageList List;
    void Changed() { emit changed(); }

signals:
    void changed();
};

class PAVEXWIDGETS_EXPORT TToolBarEx : public QWidget, public Pavex::IToolBarHost {
    Q_OBJECT

public:
    explicit TToolBarEx(QWidget* parent = nullptr);
    ~TToolBarEx() override;

    Pavex::TToolBarExModel& Model() noexcept { return m_Model; }
    // A button on the bar (made as the bar's child).
    TToolBtnEx* AddButton(const std::string& caption = std::string());
    TToolBtnExSeparator* AddSeparator(TToolBtnEx* after);
    void UpdateButtons();
    // Places the buttons (and their separators) one after the other.
    void ArrangeButtons();

    TImageListObject* Images() const { return m_Images; }
    void SetImages(TImageListObject* images);
    TImageListObject* MonochromeImages() const { return m_Monochrome; }
    void SetMonochromeImages(TImageListObject* images);
    TImageListObject* DisabledImages() const { return m_Disabled; }
    void SetDisabledImages(TImageListObject* images);
    void SetBitmap(const QImage& bitmap);
    const QImage& Bitmap() const noexcept { return m_Bitmap; }

    std::function<void(TToolBarEx&, Pavex::Canvas&, TToolBtnEx&, bool mouseOver, bool mouseDown)> OnDrawButton;
    // Counts RepaintButtons calls, for tests.
    int ButtonRepaints() const noexcept { return m_ButtonRepaints; }

    // IToolBarHost.
    Pavex::TSize BarSize() const override;
    void SetBarSize(Pavex::TSize size) override;
    void RepaintButtons(bool resize) override;
    void ButtonsLaidOut() override { ArrangeButtons(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetList(QPointer<TImageListObject>& slot, TImageListObject* images, const Pavex::TImageList*& modelSlot);

    Pavex::TToolBarExModel m_Model;
    QPointer<TImageListObject> m_Images;
    QPointer<TImageListObject> m_Monochrome;
    QPointer<TImageListObject> m_Disabled;
    QImage m_Bitmap;
    int m_ButtonRepaints = 0;
};

} // namespace PavexWidgets
