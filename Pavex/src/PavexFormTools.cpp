#include <Pavex/PavexContracts.h>
#include <Pavex/PavexFormTools.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>

#include <algorithm>
#include <atomic>

namespace Pavex {

IScreenGeometry::~IScreenGeometry() = default;
IPlacementForm::~IPlacementForm() = default;

namespace {

// One screen of 1024 x 768 at 24 bits, for programs without a display.
class DefaultScreens final : public IScreenGeometry {
public:
    bool WorkArea(TRect& area) const override
    {
        area = Bounds(0, 0, 1024, 768);
        return true;
    }
    TRect VirtualDesktop() const override { return Bounds(0, 0, 1024, 768); }
    std::int32_t PrimaryWidth() const override { return 1024; }
    std::int32_t PrimaryHeight() const override { return 768; }
    std::int32_t ColorBits() const override { return 24; }
};

const DefaultScreens s_DefaultScreens;
std::atomic<const IScreenGeometry*> s_Screens{nullptr};

} // namespace

const IScreenGeometry& CurrentScreens()
{
    const IScreenGeometry* screens = s_Screens.load();
    return screens != nullptr ? *screens : s_DefaultScreens;
}

const IScreenGeometry* SetScreenGeometry(const IScreenGeometry* screens)
{
    return s_Screens.exchange(screens);
}

void GetWorkArea(TRect& area, const IScreenGeometry& screens)
{
    if (!screens.WorkArea(area))
        area = Bounds(0, 0, screens.PrimaryWidth(), screens.PrimaryHeight());
}

bool FormSizeStored(const IPlacementForm& form)
{
    const TFormBorderStyle style = form.BorderStyle();
    return style == TFormBorderStyle::bsSizeable || style == TFormBorderStyle::bsSizeToolWin || form.Tag() == 222;
}

std::string SaveFormPlacement(const IPlacementForm& form)
{
    const TRect normal = form.NormalBounds();
    const char* state = form.WindowState() == TWindowState::wsMaximized ? "1" : "0";
    if (FormSizeStored(form))
        return Format("%d;%d;%d;%d;%s", normal.Left, normal.Top, normal.Width(), normal.Height(), state);
    return Format("%d;%d;;;%s", normal.Left, normal.Top, state);
}

void RestoreFormPlacement(IPlacementForm& form, const std::string& text, const IScreenGeometry& screens)
{
    PAVEX_PRE(!text.empty(), "APlacement <> ''");
    const TRect current = form.BoundsRect();
    std::int32_t left = current.Left;
    std::int32_t top = current.Top;
    std::int32_t width = current.Width();
    std::int32_t height = current.Height();
    const bool sizeStored = FormSizeStored(form);

    int field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ';')
            continue;
        std::int32_t value = 0;
        if (TryStrToInt(text.substr(start, i - start), value)) {
            switch (field) {
            case 0: left = value; break;
            case 1: top = value; break;
            case 2: if (sizeStored) width = value; break;
            case 3: if (sizeStored) height = value; break;
            default: break;
            }
        }
        ++field;
        start = i + 1;
    }

    TRect workArea;
    GetWorkArea(workArea, screens);
    const TRect desktop = screens.VirtualDesktop();
    left += workArea.Left;
    top += workArea.Top;
    width = std::min(width, desktop.Width());
    height = std::min(height, desktop.Height());
    left = std::max(left, 0);
    top = std::max(top, 0);
    if (left + width > desktop.Width())
        left += screens.PrimaryWidth() - (left + width);
    if (top + height > desktop.Height())
        top += screens.PrimaryHeight() - (top + height);

    std::int32_t state = 0;
    if (!TryStrToInt(text.substr(start), state))
        state = 0;
    form.SetBounds(left, top, width, height);
    form.SetWindowState(state > 0 ? TWindowState::wsMaximized : TWindowState::wsNormal);
}

bool IsHighColorDisplay(const IScreenGeometry& screens)
{
    try {
        return screens.ColorBits() > 8;
    } catch (...) {
        return false;
    }
}

} // namespace Pavex
