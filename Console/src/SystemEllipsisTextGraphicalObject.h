#pragma once
// A one-line text that takes the rest of its line and ends in an ellipsis
// when it does not fit: the console's comment cell.

#include <Pavex/PavexGraphicalObjects.h>

#include <string>

namespace KytoConsole {

class TSystemEllipsisTextGraphicalObject : public Pavex::TGraphicalObject {
    PAVEX_DECLARE_CLASS(TSystemEllipsisTextGraphicalObject, Pavex::TGraphicalObject)

public:
    TSystemEllipsisTextGraphicalObject();
    ~TSystemEllipsisTextGraphicalObject() override;

    // The object keeps its own copy: the row may outlive its item's text.
    const std::string& Text() const noexcept { return m_Text; }
    void SetText(std::string text) { m_Text = std::move(text); }

    void Assign(const Pavex::TRangeObject& source) override;
    // The text's height (none for a line break or the end); the width comes
    // from the rest of the line.
    void Measure(Pavex::Canvas& canvas, const Pavex::TCanvasState* state) override;
    void Paint(Pavex::Canvas& canvas, const Pavex::TCanvasState* state, std::int32_t left, std::int32_t top) override;

private:
    std::string m_Text;
};

} // namespace KytoConsole
