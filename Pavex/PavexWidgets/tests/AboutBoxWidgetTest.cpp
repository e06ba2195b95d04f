// The hyperlink label, the title panel and the about box on the offscreen
// platform: embossed disabled links, sizes, Enter, the icon's place, the
// information text, one box at a time, the link opening the address, and a
// grab of the box for review.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexAboutForm.h>
#include <PavexWidgets/PavexHyperLinks.h>
#include <PavexWidgets/PavexPanel2004.h>
#include <PavexWidgets/PavexQtCanvas.h>

#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexWebBrowse.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <set>
#include <string>
#include <vector>

namespace {

using PavexWidgets::THyperLink;

// The mask drops the alpha byte so that colours compare as plain 0xRRGGBB: an opaque red pixel,
// 0xFFFF0000, is stored as 0xFF0000. Position and frequency are lost, so a lookup only tells
// whether a colour occurs somewhere in the image.
std::set<QRgb> Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

// Masked like the pixels in Colours. QColor::rgb() answers with an alpha of 0xFF, and without the
// mask no lookup in such a set could match.
QRgb Rgb(Pavex::Color color)
{
    return PavexWidgets::ToQColor(color).rgb() & 0xFFFFFF;
}

// Stands in for the real launcher, so a click on the link leaves a record and starts no browser.
// Both calls answer true, so the caller sees a successful launch.
class RecordingLauncher : public Pavex::IUrlLauncher {
public:
    bool ShellOpen(const std::string& target) override
    {
        opened.push_back(target);
        return true;
    }
    bool Run(const std::string&, const std::vector<std::string>&) override { return true; }
    // Kept in call order with repeats, so a click that opened the address twice would show as two
    // entries.
    std::vector<std::string> opened;
};

TEST(HyperLinkWidgetTest, ADisabledLinkIsEmbossedInTheButtonColours)
{
    QWidget window;
    window.resize(200, 60);
    window.setAutoFillBackground(true);
    THyperLink link(&window);
    link.SetCaption("Visit the maker");
    link.SetLinkColor(Pavex::clRed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::set<QRgb> enabled = Colours(link.grab().toImage());
    // Pure red has to be in the enabled grab first, otherwise its absence after disabling would
    // prove nothing.
    EXPECT_TRUE(enabled.count(0xFF0000));
    link.setEnabled(false);
    const QImage disabled = link.grab().toImage();
    const std::set<QRgb> colours = Colours(disabled);
    EXPECT_FALSE(colours.count(0xFF0000));
    EXPECT_TRUE(colours.count(Rgb(Pavex::clBtnShadow)));
    // Where the highlight equals the button face, the light edge of the embossing can't be told
    // from the background, so that case passes without looking for it.
    EXPECT_TRUE(colours.count(Rgb(Pavex::clBtnHighlight)) || Rgb(Pavex::clBtnHighlight) == Rgb(Pavex::clBtnFace));
    PavexWidgetsTesting::SaveGrab(disabled, "HyperLinkDisabled.png");
}

TEST(HyperLinkWidgetTest, SizesEnterAndTheCursor)
{
    THyperLink link;
    EXPECT_EQ(link.size(), QSize(65, 17));  // an empty caption keeps its size
    EXPECT_TRUE(link.AutoSize());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    link.SetCaption("A link");
    const QSize measured = link.size();
    // The measured size must differ from the initial one. If they were equal, the checks below
    // could not tell keeping the last size from falling back to 65 x 17.
    EXPECT_NE(measured, QSize(65, 17));
    const QFontMetrics metrics(link.font());
    // One line of text plus two pixels: a font 15 pixels high gives a link 17 high.
    EXPECT_EQ(measured.height(), metrics.height() + 2);
    link.SetCaption("");
    EXPECT_EQ(link.size(), measured);  // still the last size
    link.SetAutoSize(false);
    link.SetCaption("A much longer link text");
    EXPECT_EQ(link.size(), measured);
    // Compared as a whole, so a stray flag fails as well as a missing one. Turning word wrap on
    // below must replace DT_SINGLELINE with DT_WORDBREAK, not add to it.
    EXPECT_EQ(link.DrawFlags(), Pavex::DT_SINGLELINE | Pavex::DT_NOCLIP | Pavex::DT_NOPREFIX);
    link.SetWordWrap(true);
    link.SetEllipsis(PavexWidgets::elEnd);
    EXPECT_EQ(link.DrawFlags(), Pavex::DT_WORDBREAK | Pavex::DT_NOCLIP | Pavex::DT_NOPREFIX | Pavex::DT_END_ELLIPSIS);

    int clicks = 0;
    link.OnClick = [&](THyperLink&) { ++clicks; };
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
    link.setFocus();
    QTest::keyClick(&link, Qt::Key_Return);
    // The key and the mouse share the one OnClick handler, so the counter reaches 1 here and 2
    // after the mouse click.
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
}

TEST(Panel2004WidgetTest, ASixteenPixelIconSitsAtSixFive)
{
    PavexWidgets::TPavexPanel2004 panel;
    panel.resize(300, 120);
    panel.SetIconWidth(16);
    panel.SetIconHeight(16);
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(0, 200, 0));
    panel.SetIcon(QIcon(pixmap));
    panel.SetCaption("Kyto Console");
    EXPECT_EQ(panel.IconRect(), QRect(6, 5, 16, 16));
    // QMargins takes left, top, right, bottom. In this 300 x 120 panel that leaves 300 - 26 - 5 =
    // 269 by 120 - 33 - 6 = 81 pixels for the content.
    EXPECT_EQ(panel.contentsMargins(), QMargins(26, 33, 5, 6));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage grab = panel.grab().toImage();
    EXPECT_EQ(grab.pixelColor(6, 5), QColor(0, 200, 0));
    // A 16-pixel icon at 6, 5 covers x 6 to 21 and y 5 to 20, so this is its last pixel. The two
    // checks below sample the columns just outside, 5 and 22, and catch a shift or a stretch by
    // one pixel.
    EXPECT_EQ(grab.pixelColor(21, 20), QColor(0, 200, 0));
    EXPECT_NE(grab.pixelColor(5, 5), QColor(0, 200, 0));
    EXPECT_NE(grab.pixelColor(22, 20), QColor(0, 200, 0));
    // The band: the left fifth in the left colour, the right fifth in the right one.
    EXPECT_EQ(grab.pixel(10, 24) & 0xFFFFFF, Rgb(panel.BandColorLeft()));
    // A fifth of 300 is 60 pixels, so x 290 lies in the right fifth (240 to 299) and x 10 in the
    // left one (0 to 59). The left sample is taken at y 24 because the icon above it ends at y 20.
    EXPECT_EQ(grab.pixel(290, 10) & 0xFFFFFF, Rgb(panel.BandColorRight()));
    // Below the band, the window colour.
    EXPECT_EQ(grab.pixel(150, 60) & 0xFFFFFF, Rgb(Pavex::clWindow));
    // A 32-pixel icon (the default) at 5, 5.
    panel.SetIconWidth(32);
    panel.SetIconHeight(32);
    EXPECT_EQ(panel.IconRect(), QRect(5, 5, 32, 32));
}

TEST(AboutBoxWidgetTest, TheInformationTextOrder)
{
    using PavexWidgets::TAboutFrm;
    // Held as a std::string so that + can join it to the literals below.
    const std::string notice = PavexWidgets::ABOUT_LEGAL_NOTICE;
    // Each part that isn't empty is followed by a blank line, and an empty part takes its blank
    // line with it. The notice therefore comes last and never has leading line breaks when it
    // stands alone.
    EXPECT_EQ(TAboutFrm::InformationText("(C) Marivell", "Licensed to the intranet"),
              "(C) Marivell\n\nLicensed to the intranet\n\n" + notice);
    EXPECT_EQ(TAboutFrm::InformationText("", "Extra"), "Extra\n\n" + notice);
    EXPECT_EQ(TAboutFrm::InformationText("(C) Marivell", ""), "(C) Marivell\n\n" + notice);
    EXPECT_EQ(TAboutFrm::InformationText("", ""), notice);
}

TEST(AboutBoxWidgetTest, OneBoxAtATimeItsLinkAndAGrab)
{
    Pavex::ComponentVars().SetVar("APPNAME", "Kyto Console");
    RecordingLauncher launcher;
    // The launcher is shared by the whole process and this one is a local, so the former one is
    // kept and put back before the test returns.
    Pavex::IUrlLauncher* previous = Pavex::SetUrlLauncher(&launcher);
    QPixmap icon(32, 32);
    icon.fill(QColor(200, 40, 40));
    // The window icon belongs to the application too, and is restored at the end for the tests
    // that follow.
    const QIcon previousIcon = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(icon));
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    bool checked = false;
    // ShowAboutBox at the end of the test returns only after the box is closed, so the checks are
    // queued beforehand and run from the box's own event loop. Capturing by reference works
    // because the test function is still on the stack by then.
    QTimer::singleShot(0, &owner, [&] {
        PavexWidgets::TAboutFrm* box = PavexWidgets::OpenAboutBox();
        // A failed ASSERT in here leaves only the lambda, not the test. That is why the flag set
        // at its end is checked after the box has closed.
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("About Kyto Console"));
        EXPECT_EQ(box->size(), QSize(389, 268));
        EXPECT_EQ(box->VersionLbl()->text(), QStringLiteral("Version 3.5 (build 1106)"));
        EXPECT_EQ(box->VersionLbl()->toolTip(), QStringLiteral("Code 3.5 ENU"));
        EXPECT_EQ(box->AboutInfoLbl()->text().toStdString(),
                  "Copyright (C) Marivell\n\nFor the intranet\n\n" + std::string(PavexWidgets::ABOUT_LEGAL_NOTICE));
        EXPECT_EQ(box->WebLink()->Caption(), "www.marivell.example");
        EXPECT_EQ(box->HelpContext(), 7);
        // A second call while it is open opens no other box.
        PavexWidgets::ShowAboutBox(&owner, "Other", "", "", "", "", 0, "", "");
        EXPECT_EQ(PavexWidgets::OpenAboutBox(), box);
        // The same pointer above doesn't rule out a second box that OpenAboutBox fails to mention,
        // so the visible top-level windows are counted too.
        int boxes = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<PavexWidgets::TAboutFrm*>(widget) != nullptr && widget->isVisible())
                ++boxes;
        EXPECT_EQ(boxes, 1);
        // The link opens the address.
        QTest::mouseClick(box->WebLink(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        // The address passed to ShowAboutBox is opened, not the caption shown on the link, and it
        // is opened once.
        EXPECT_EQ(launcher.opened, (std::vector<std::string>{"http://www.marivell.example/"}));
        const QImage grab = box->grab().toImage();
        PavexWidgetsTesting::SaveGrab(grab, "AboutBox.png");
        // The application's icon at the panel's icon place.
        EXPECT_EQ(grab.pixelColor(10, 10), QColor(200, 40, 40));
        checked = true;
        // Closing the box ends the wait in ShowAboutBox; without this click the test would hang
        // there.
        QTest::mouseClick(box->OkBtn(), Qt::LeftButton);
    });
    PavexWidgets::ShowAboutBox(&owner, "Kyto Console", "Version 3.5 (build 1106)", "Code 3.5 ENU", "For the intranet",
                               "http://www.marivell.example/", 7, "Copyright (C) Marivell", "www.marivell.example");
    EXPECT_TRUE(checked);
    EXPECT_EQ(PavexWidgets::OpenAboutBox(), nullptr);
    Pavex::SetUrlLauncher(previous);
    QApplication::setWindowIcon(previousIcon);
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

} // namespace
