#pragma once
// A panel with a coloured title band 27 pixels high, an icon and a title,
// over the window colour; its children keep to the area below and right of
// the icon (the panel's contents margins).

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexColors.h>

#include <QIcon>
#include <QWidget>

#include <string>

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TPavexPanel2004 : public QWidget {
    Q_OBJECT

public:
    static constexpr int BAND_HEIGHT = 27;

    explicit TPavexPanel2004(QWidget* parent = nullptr);
    ~TPavexPanel2004() override;

    const std::string& Caption() const noexcept { return m_Caption; }
    void SetCaption(const std::string& caption);
    // The title font (Arial, 10 points, bold, window-text colour at first).
    const QFont& TitleFont() const noexcept { return m_TitleFont; }
    void SetTitleFont(const QFont& font);
    const QIcon& Icon() const noexcept { return m_Icon; }
    void SetIcon(const QIcon& icon);
    int IconWidth() const noexcept { return m_IconWidth; }
    void SetIconWidth(int width);
    int IconHeight() const noexcept { return m_IconHeight; }
    void SetIconHeight(int height);
    bool DrawBottomFrame() const noexcept { return m_DrawBottomFrame; }
    void SetDrawBottomFrame(bool draw);

    Pavex::Color BandColorLeft() const noexcept { return m_BandLeft; }
    Pavex::Color BandColorRight() const noexcept { return m_BandRight; }
    // Where the icon is drawn.
    QRect IconRect() const;
    // Where the children go.
    QRect ChildArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Realign();

    std::string m_Caption;
    QFont m_TitleFont;
    QIcon m_Icon;
    int m_IconWidth = 32;
    int m_IconHeight = 32;
    bool m_DrawBottomFrame = true;
    Pavex::Color m_BandLeft;
    Pavex::Color m_BandRight;
};

} // namespace PavexWidgets
