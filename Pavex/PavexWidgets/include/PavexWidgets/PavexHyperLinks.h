#pragma once
// A clickable text link that looks like a link of the web browser: drawn in
// the browsers' link colour (Pavex/PavexHyperlinkColors.h), underlined,
// embossed in the button colours while disabled, sized to its caption, with
// a hand cursor; Enter clicks it when it has the focus.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexColors.h>

#include <QWidget>

#include <functional>
#include <string>

namespace PavexWidgets {

enum TEllipsis : std::uint8_t { elNone, elEnd, elPath };
enum TVerticalAlignment : std::uint8_t { vaTop, vaCenter, vaBottom };

class PAVEXWIDGETS_EXPORT THyperLink : public QWidget {
    Q_OBJECT

public:
    explicit THyperLink(QWidget* parent = nullptr);
    ~THyperLink() override;

    const std::string& Caption() const noexcept { return m_Caption; }
    void SetCaption(const std::string& caption);
    bool AutoSize() const noexcept { return m_AutoSize; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const noexcept { return m_WordWrap; }
    void SetWordWrap(bool wordWrap);
    TEllipsis Ellipsis() const noexcept { return m_Ellipsis; }
    void SetEllipsis(TEllipsis ellipsis);
    Pavex::Color LinkColor() const noexcept { return m_LinkColor; }
    void SetLinkColor(Pavex::Color color);
    bool ForceUnderline() const noexcept { return m_ForceUnderline; }
    void SetForceUnderline(bool underline);
    TVerticalAlignment VerticalAlignment() const noexcept { return m_VerticalAlignment; }
    void SetVerticalAlignment(TVerticalAlignment alignment);

    // The text-drawing flags of the control.
    std::uint32_t DrawFlags() const;
    // Fires OnClick and the clicked signal.
    void Click();
    std::function<void(THyperLink&)> OnClick;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AdjustSize();

    std::string m_Caption;
    bool m_AutoSize = true;
    bool m_WordWrap = false;
    TEllipsis m_Ellipsis = elNone;
    Pavex::Color m_LinkColor = Pavex::clHyperlink;
    bool m_ForceUnderline = true;
    TVerticalAlignment m_VerticalAlignment = vaTop;
    bool m_Pressed = false;
};

} // namespace PavexWidgets
