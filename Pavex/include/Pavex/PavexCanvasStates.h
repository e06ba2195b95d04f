#pragma once
// Style runs: ranges of text positions drawn with one font, brush and pen,
// and the masked copying of their parts.

#include <Pavex/PavexCanvas.h>
#include <Pavex/PavexRanges.h>

#include <cstdint>

namespace Pavex {

// Bits of a mask naming the parts of a state to copy.
enum TCanvasStateElement : std::uint32_t {
    cseFontCharset = 0,
    cseFontColor = 1,
    cseFontAdapter = 2,  // the platform font's change notification: nothing to copy here
    cseFontHeight = 3,
    cseFontName = 4,
    cseFontPitch = 5,
    cseFontPixelsPerInch = 6,
    cseFontSize = 7,
    cseFontStyle = 8,
    cseFontStyleAdd = 9,
    cseBrushBitmap = 10,
    cseBrushColor = 11,
    cseBrushStyle = 12,
    csePenColor = 13,
    csePenMode = 14,
    csePenStyle = 15,
    csePenWidth = 16,
};
using TCanvasStateElements = std::uint32_t;
inline constexpr TCanvasStateElements CanvasStateBit(TCanvasStateElement element) { return 1u << element; }
inline constexpr TCanvasStateElements ALL_FONT_ELEMENTS = 0x3FF;
inline constexpr TCanvasStateElements ALL_BRUSH_ELEMENTS = 0x1C00;
inline constexpr TCanvasStateElements ALL_PEN_ELEMENTS = 0x1E000;

class PAVEX_EXPORT TCanvasState : public TRangeObject {
    PAVEX_DECLARE_CLASS(TCanvasState, TRangeObject)

public:
    TCanvasState();
    TCanvasState(std::int32_t start, std::int32_t length);
    ~TCanvasState() override;

    TFont StateFont;
    // Clear until a colour is set.
    TBrush StateBrush;
    TPen StatePen;

    void Assign(const TRangeObject& source) override;
    void ApplyTo(Canvas& canvas) const;
    // Font, brush and pen equal.
    bool SameLook(const TCanvasState& other) const
    {
        return StateFont == other.StateFont && StateBrush == other.StateBrush && StatePen == other.StatePen;
    }
};

PAVEX_EXPORT void ApplyMasked(TCanvasState& target, const TCanvasState& source, TCanvasStateElements mask);

class PAVEX_EXPORT TCanvasStates : public TRangeList {
public:
    // One state over positions 1 to length, assigned from `initial` when given.
    explicit TCanvasStates(std::int32_t length, const TCanvasState* initial = nullptr);
    ~TCanvasStates() override;

    TCanvasState* Items(std::int32_t index) const { return static_cast<TCanvasState*>(TRangeList::Items(index)); }
    TCanvasState* FindState(std::int32_t position) const { return static_cast<TCanvasState*>(FindObject(position)); }
    // The masked parts of `state` into every state over start .. start + length - 1,
    // splitting at the edges and merging equal neighbours afterwards.
    void ApplyRange(std::int32_t start, std::int32_t length, TCanvasStateElements mask, const TCanvasState& state);
};

} // namespace Pavex
