#pragma once
// TGraphicalRenderer lays out one cell's content, a text with style runs and
// embedded graphical objects, into paragraphs and lines inside a rectangle:
// it wraps at word boundaries, cuts with "..." where the text does not fit
// the rectangle or a maximum number of lines (or, on one line, at its
// beginning or in its middle), aligns, paints, and maps points back to
// objects and text positions.
//
// Positions are the bytes of the UTF-8 text, from 1; an embedded object
// takes one position of its own and shifts the later ones. Work is done in
// stages, built on demand and dropped on change: 1 style runs, 2 objects and
// paragraphs, 3 the layout.
//
// Every layout ends, for any rectangle (empty, negative, narrower than any
// object): an object that would be processed again without anything having
// been placed since ends the line with the ellipsis.
//
// Measuring uses a canvas of the renderer's own: the one given at
// construction, else one from the measuring-canvas factory (the widgets
// target installs one over QPainter; without it, a fixed-metrics canvas).

#include <Pavex/PavexCanvasStates.h>
#include <Pavex/PavexGraphicalObjects.h>
#include <Pavex/PavexVisualTables.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

class TGraphicalRenderer;

// 0 left, 1 center, 2 right, 3 justify.
enum TParagraphAlignment : std::uint8_t { paLeft = 0, paCenter = 1, paRight = 2, paJustify = 3 };

// A paragraph: a range over object indices.
class PAVEX_EXPORT TParagraphInformation : public TRangeObject {
    PAVEX_DECLARE_CLASS(TParagraphInformation, TRangeObject)

public:
    TParagraphInformation() = default;
    ~TParagraphInformation() override;
    std::uint8_t Alignment() const noexcept { return m_Alignment; }
    // A new value drops the renderer's layout.
    void SetAlignment(std::uint8_t alignment);
    void Assign(const TRangeObject& source) override;

    TGraphicalRenderer* Renderer = nullptr;

private:
    std::uint8_t m_Alignment = paLeft;
};

// A line: a range over the indices of the visible objects.
class PAVEX_EXPORT TLineInformation : public TRangeObject {
    PAVEX_DECLARE_CLASS(TLineInformation, TRangeObject)

public:
    TLineInformation() = default;
    ~TLineInformation() override;
    void Assign(const TRangeObject& source) override;

    std::int32_t Top = 0;
    std::int32_t ContentRight = 0;
    std::int32_t Height = 0;
    double JustifyFactor = 1.0;
};

using TMeasuringCanvasFactory = std::function<std::unique_ptr<Canvas>()>;
// Installs the factory of measuring canvases (empty: the fixed-metrics default).
PAVEX_EXPORT void SetMeasuringCanvasFactory(TMeasuringCanvasFactory factory);
PAVEX_EXPORT std::unique_ptr<Canvas> CreateMeasuringCanvas();

class PAVEX_EXPORT TGraphicalRenderer {
public:
    explicit TGraphicalRenderer(const std::string& text = std::string(),
                                std::unique_ptr<Canvas> measuringCanvas = nullptr);
    TGraphicalRenderer(const TGraphicalRenderer&) = delete;
    TGraphicalRenderer& operator=(const TGraphicalRenderer&) = delete;
    virtual ~TGraphicalRenderer();

    const std::string& Text() const noexcept { return m_Text; }
    void SetText(const std::string& text);
    const TCanvasState& DefaultState() const noexcept { return *m_DefaultState; }
    void SetDefaultState(const TCanvasState& state);
    const TTextGraphicalObject& Ellipsis() const noexcept { return *m_Ellipsis; }

    const TRect& BoundsRect() const noexcept { return m_Bounds; }
    void SetBounds(const TRect& bounds);
    // Moves the rectangle and every line to a new top, without a new layout.
    void MoveTo(std::int32_t top);
    std::int32_t MaxLines() const noexcept { return m_MaxLines; }
    void SetMaxLines(std::int32_t lines);
    bool BreakAnywhere = false;
    // 0 top, 1 middle, 2 bottom.
    std::uint8_t VerticalAlign = 0;
    TEllipsisPos EllipsisPos = TEllipsisPos::epEnd;

    std::uint8_t Stage() const noexcept { return m_Stage; }
    void EnsureStage(std::uint8_t stage);
    void InvalidateFrom(std::uint8_t stage);

    void ApplyState(std::int32_t start, std::int32_t length, TCanvasStateElements mask, const TCanvasState& state);
    void ApplyStateToAll(const TCanvasState& state, TCanvasStateElements mask);
    // An embedded object of the class (kind 3, one position) at the position.
    TGraphicalObject* AddGraphicalObject(std::int32_t position, const TClass* objectClass);
    template <class T>
    T* AddGraphicalObject(std::int32_t position)
    {
        return static_cast<T*>(AddGraphicalObject(position, T::StaticClass()));
    }
    // The object position of character `index` (from 1) of the text; -1 for none.
    std::int32_t TextPosToObjectPos(std::int32_t index);

    TCanvasStates& States();
    TGraphicalObjectList& Objects();
    bool IsEmpty();
    std::int32_t ParagraphCount();
    TParagraphInformation* Paragraphs(std::int32_t index);
    std::int32_t LineCount();
    TLineInformation* Lines(std::int32_t index);
    const std::vector<TGraphicalObject*>& VisibleObjects();
    // Whether the layout placed the ellipsis.
    bool EllipsisPlaced();
    Canvas& MeasuringCanvas() noexcept { return *m_Canvas; }

    void Paint(Canvas& canvas);
    void ContentBounds(TRect& bounds);
    // The object under the point and the text position in it; null for none.
    TGraphicalObject* HitTest(std::int32_t x, std::int32_t y, std::int32_t& position);

private:
    friend class TParagraphInformation;
    friend class TRendererLayout;

    void BuildStyleRuns();
    void BuildObjects();
    void MergeSplitObjects();
    void Layout();
    void WrapLayout();
    void BeginEllipsisLayout();
    void MiddleEllipsisLayout();
    void ApplyCanvasState(Canvas& canvas, const TCanvasState* state, const TCanvasState*& last);
    const TCanvasState* StateOf(const TGraphicalObject& object);
    std::int32_t ParagraphOfObject(std::int32_t objectIndex);
    std::int32_t AlignedLeft(const TLineInformation& line);
    std::int32_t SplitObjectAt(std::int32_t position);

    std::string m_Text;
    TRect m_Bounds;
    std::int32_t m_MaxLines = 0;
    std::unique_ptr<Canvas> m_Canvas;
    std::unique_ptr<TCanvasState> m_DefaultState;
    std::unique_ptr<TTextGraphicalObject> m_Ellipsis;
    std::unique_ptr<TCanvasStates> m_States;
    std::unique_ptr<TGraphicalObjectList> m_Objects;
    std::unique_ptr<TRangeList> m_Paragraphs;
    std::unique_ptr<TRangeList> m_Lines;
    std::vector<TGraphicalObject*> m_Visible;
    bool m_EllipsisPlaced = false;
    std::uint8_t m_Stage = 0;
};

} // namespace Pavex
