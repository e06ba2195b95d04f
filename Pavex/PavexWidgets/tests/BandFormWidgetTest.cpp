// The band form as a widget: a child of the band site's widget, its tab
// order and focus moved by the band's keyboard rules, the messages the band
// sends to its editors, and the focus reports to the site.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexBandForm.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace BandFormWidgetTest {

using namespace Platform;
using PavexWidgets::TBandFormWidget;

// The label sits between the two editors on purpose: moving from the first to the second has to
// pass over it.
class Form final : public TBandFormWidget {
public:
    Form()
    {
        // The children get the form as their parent, so Qt deletes them with it and the raw
        // pointers own nothing.
        first = new QLineEdit(this);
        first->setGeometry(0, 0, 100, 20);
        auto* label = new QLabel(QStringLiteral("label"), this);
        label->setGeometry(110, 0, 40, 20);
        second = new QLineEdit(this);
        second->setGeometry(160, 0, 100, 20);
        // The width and the title are what GetBandInfo is expected to hand back as ptActual.x and
        // wszTitle.
        resize(600, 23);
        setWindowTitle(QStringLiteral("Toolbar"));
    }
    void AfterCreate() override { ++created; }

    QLineEdit* first;
    QLineEdit* second;
    int created = 0;
};

class Band final : public Pavex::TBaseExplorerBand {
public:
    // The form is placed under the site's window first and then handed over, so the band is its
    // owner from here on.
    void CreateBandForm(HWND parent, std::unique_ptr<Pavex::TBaseExplorerBandFrm>& form) override
    {
        auto created = std::make_unique<Form>();
        created->SetParentWindow(parent);
        form = std::move(created);
    }
    HRESULT GetClassID(CLSID* id) override
    {
        *id = IID_NULL;
        return S_OK;
    }
    // The cast holds because CreateBandForm makes no other kind of form. Use it only after
    // SetSite, which has the form created.
    Form& TheForm() { return *static_cast<Form*>(GetBandForm()); }
};

// A local object with fixed reference counts: AddRef and Release never delete it, so it has to
// outlive the band that refers to it.
class Site final : public IOleWindow, public IInputObjectSite {
public:
    explicit Site(QWidget& widget) : m_Widget(widget) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // Both bases derive from IUnknown, so one of them must be chosen for it. Taking IOleWindow
        // each time gives callers one stable identity pointer.
        if (iid == IID_IUnknown || iid == IID_IOleWindow)
            *object = static_cast<IOleWindow*>(this);
        else if (iid == IID_IInputObjectSite)
            *object = static_cast<IInputObjectSite*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT GetWindow(HWND* window) override
    {
        *window = TBandFormWidget::HandleOf(&m_Widget);
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(std::int32_t) override { return E_NOTIMPL; }
    HRESULT OnFocusChangeIS(IUnknown*, std::int32_t focus) override
    {
        focusChanges.push_back(focus);
        return S_OK;
    }
    std::vector<std::int32_t> focusChanges;

private:
    QWidget& m_Widget;
};

TEST(BandFormWidget, AChildOfTheSiteMovedByTheBandsKeys)
{
    QWidget row;
    row.resize(800, 30);
    row.show();
    // A widget only reports hasFocus while its window is the active one, and the tab checks below
    // rely on that.
    row.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    Site site(row);
    // The band is reference counted, so it lives on the heap. The test holds one reference and
    // drops it with the last Release.
    auto* band = new Band();
    band->AddRef();
    // The cast picks one of the two IUnknown bases of the site; a plain conversion would be
    // ambiguous.
    ASSERT_EQ(band->SetSite(static_cast<IOleWindow*>(&site)), S_OK);
    Form& form = band->TheForm();
    EXPECT_EQ(form.parentWidget(), &row);
    EXPECT_EQ(form.created, 1);
    EXPECT_FALSE(form.isVisible());
    band->ShowDW(1);
    EXPECT_TRUE(form.isVisible());
    HWND window = 0;
    band->GetWindow(&window);
    EXPECT_EQ(TBandFormWidget::WidgetOf(window), static_cast<QWidget*>(&form));

    DESKBANDINFO info{};
    info.dwMask = DBIM_TITLE | DBIM_ACTUAL;
    band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    EXPECT_EQ(std::u16string(info.wszTitle), u"Toolbar");
    EXPECT_EQ(info.ptActual.x, 600);

    // The labels take no focus: the tab order is the two editors.
    EXPECT_EQ(form.TabOrderList().size(), 3u);
    MSG tab{};
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    EXPECT_EQ(band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_TRUE(form.first->hasFocus());
    EXPECT_EQ(band->HasFocusIO(), S_OK);
    EXPECT_EQ(band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_TRUE(form.second->hasFocus());
    // With no editor after the second, the band answers S_FALSE, so the site may take the key, and
    // the focus goes back to the first editor ready for the next round.
    EXPECT_EQ(band->TranslateAcceleratorIO(&tab), S_FALSE);
    EXPECT_TRUE(form.first->hasFocus());

    // Messages become the editor's own operations.
    form.first->setText(QStringLiteral("query words"));
    // A range from 0 to -1 selects the whole text. Backspace then empties the editor; without a
    // selection it would leave "query word".
    form.ActiveControl()->Perform(EM_SETSEL, 0, -1);
    EXPECT_EQ(form.first->selectedText(), QStringLiteral("query words"));
    MSG backspace{};
    backspace.message = WM_KEYDOWN;
    backspace.wParam = VK_BACK;
    EXPECT_EQ(band->TranslateAcceleratorIO(&backspace), S_OK);
    EXPECT_EQ(form.first->text(), QString());

    // Focus events of the form reach the site.
    site.focusChanges.clear();
    // The first editor already has the focus, and setting it again would raise no event. Going
    // through the form itself makes a real change for the site to hear of.
    form.setFocus();
    QApplication::processEvents();
    form.first->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(site.focusChanges.empty());

    band->ShowDW(0);
    EXPECT_FALSE(form.isVisible());
    band->CloseDW(0);
    band->Release();
}

} // namespace BandFormWidgetTest
