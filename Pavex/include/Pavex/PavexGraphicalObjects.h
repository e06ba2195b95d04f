#pragma once
// Graphical objects: the words, blank runs, line breaks and embedded
// pictures that occupy positions of a graphical renderer's text, measure
// themselves and draw themselves. An embedded object occupies one position.
//
// Measuring and painting use the canvas's current font, brush and pen: the
// renderer applies the object's canvas state first. Sizes are kept until
// invalidated (-1: not measured).
//
// The glyph and check pictures come from the image resources "GROUPGLYPH" /
// "GROUPGLYPHLO" and "CHECKGLYPH" / "CHECKGLYPHLO" (PavexGraphics.h), chosen
// by IsHighColorDisplay, shared by all objects and rebuilt when the colour
// depth crosses 8 bits per pixel. With a visual style active the canvas
// draws its themed glyphs and check boxes instead.

#include <Pavex/PavexCanvasStates.h>
#include <Pavex/PavexRanges.h>

#include <cstdint>
#include <string>

namespace Pavex {

enum TGraphicalObjectKind : std::uint8_t {
    gokWord = 0,
    gokBlanks = 1,
    gokHyphens = 2,
    gokObject = 3,
    gokLineBreak = 4,
    gokEndOfText = 5,
};
// 0 the renderer's alignment, 1 top, 2 middle, 3 bottom, 4 stretched to the full height.
enum TGraphicalObjectVPlacement : std::uint8_t { vpDefault = 0, vpTop = 1, vpMiddle = 2, vpBottom = 3, vpStretch = 4 };
// 0 its own width, 1 widened to the rest of the line.
enum TGraphicalObjectHSizing : std::uint8_t { hsOwn = 0, hsRestOfLine = 1 };

class PAVEX_EXPORT TGraphicalObject : public TRangeObject {
    PAVEX_DECLARE_CLASS(TGraphicalObject, TRangeObject)

public:
    TGraphicalObject() = default;
    TGraphicalObject(std::int32_t start, std::uint8_t kind, std::int32_t length);
    ~TGraphicalObject() override;

    std::int32_t Width = -1;
    std::int32_t Height = -1;
    std::uint8_t Kind = gokWord;
    std::uint8_t VPlacement = vpDefault;
    std::uint8_t HSizing = hsOwn;

    void Assign(const TRangeObject& source) override;
    void SetSize(std::int32_t width, std::int32_t height)
    {
        Width = width;
        Height = height;
    }
    void InvalidateSize() { SetSize(-1, -1); }
    bool Measured() const noexcept { return Width >= 0 && Height >= 0; }

    virtual void Measure(Canvas& canvas, const TCanvasState* state) = 0;
    virtual void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top);
    // How many positions fit in maxWidth from the start, and their width; 0 by default.
    virtual std::int32_t FitCount(Canvas& canvas, const TCanvasState* state, std::int32_t& width,
                                  std::int32_t maxWidth);
    // The width of positions 0 .. index; 0 by default.
    virtual std::int32_t CharOffset(Canvas& canvas, const TCanvasState* state, std::int32_t index);
};

class PAVEX_EXPORT TGraphicalObjectList : public TRangeList {
public:
    TGraphicalObjectList() = default;
    ~TGraphicalObjectList() override;
    TGraphicalObject* Items(std::int32_t index) const
    {
        return static_cast<TGraphicalObject*>(TRangeList::Items(index));
    }
};

// A run of the renderer's text: a word, blanks, hyphens, a line break or the end.
class PAVEX_EXPORT TTextGraphicalObject : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TTextGraphicalObject, TGraphicalObject)

public:
    TTextGraphicalObject() = default;
    // `text` points at the object's first byte in the renderer's text.
    TTextGraphicalObject(std::int32_t start, std::uint8_t kind, std::int32_t length, const char* text);
    ~TTextGraphicalObject() override;

    const char* Text = nullptr;
    std::string_view View() const { return std::string_view(Text != nullptr ? Text : "", Text != nullptr ? static_cast<std::size_t>(Length()) : 0); }

    void Assign(const TRangeObject& source) override;
    void Extend(std::int32_t startDelta, std::int32_t endDelta) override;
    void SetLength(std::int32_t length) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;
    std::int32_t FitCount(Canvas& canvas, const TCanvasState* state, std::int32_t& width,
                          std::int32_t maxWidth) override;
    std::int32_t CharOffset(Canvas& canvas, const TCanvasState* state, std::int32_t index) override;
};

class PAVEX_EXPORT TImageListGraphicalObject : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TImageListGraphicalObject, TGraphicalObject)

public:
    TImageListGraphicalObject() { Kind = gokObject; }
    ~TImageListGraphicalObject() override;

    const TImageList* Images = nullptr;  // not owned
    std::int32_t ImageIndex = -1;
    std::uint8_t Margin = 0;

    void Assign(const TRangeObject& source) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;
};

enum class TSeparatorGraphicalObjectOrientation : std::uint8_t { soHorizontal, soVertical };
enum class TSeparatorGraphicalObjectStyle : std::uint8_t { ssLine, ssBlank };

class PAVEX_EXPORT TSeparatorGraphicalObject : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TSeparatorGraphicalObject, TGraphicalObject)

public:
    TSeparatorGraphicalObject();
    ~TSeparatorGraphicalObject() override;

    TSeparatorGraphicalObjectOrientation Orientation() const noexcept { return m_Orientation; }
    void SetOrientation(TSeparatorGraphicalObjectOrientation orientation);
    TSeparatorGraphicalObjectStyle Style = TSeparatorGraphicalObjectStyle::ssLine;
    std::int32_t Size = 0;  // 0: the style's default

    void Assign(const TRangeObject& source) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;

private:
    TSeparatorGraphicalObjectOrientation m_Orientation = TSeparatorGraphicalObjectOrientation::soHorizontal;
};

class PAVEX_EXPORT TProgressGraphicalObject : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TProgressGraphicalObject, TGraphicalObject)

public:
    TProgressGraphicalObject();
    ~TProgressGraphicalObject() override;

    std::int32_t Position = 0;  // percent, clamped to 0..100 when painted
    bool DropShadow = false;

    void Assign(const TRangeObject& source) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;
};

class PAVEX_EXPORT TGroupGlyph : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TGroupGlyph, TGraphicalObject)

public:
    TGroupGlyph();
    ~TGroupGlyph() override;

    std::uint8_t Expanded = 0;
    std::string ResName;
    std::string LowColorResName;

    void Assign(const TRangeObject& source) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;
    // The shared glyph pictures, built from this object's names when needed.
    const TImageList& GlyphImages() const;
};

class PAVEX_EXPORT TCheckmarkObject : public TGraphicalObject {
    PAVEX_DECLARE_CLASS(TCheckmarkObject, TGraphicalObject)

public:
    TCheckmarkObject();
    ~TCheckmarkObject() override;

    std::uint8_t Checked = 0;

    void Assign(const TRangeObject& source) override;
    void Measure(Canvas& canvas, const TCanvasState* state) override;
    void Paint(Canvas& canvas, const TCanvasState* state, std::int32_t left, std::int32_t top) override;
    // The shared check pictures; raises EPavexException when the picture is missing.
    static const TImageList& CheckImages();
};

// Frees the shared glyph and check pictures (they are rebuilt on next use).
PAVEX_EXPORT void ReleaseGlyphImages();

} // namespace Pavex
