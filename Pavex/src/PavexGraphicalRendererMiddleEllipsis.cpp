// The single-line layouts of TGraphicalRenderer: the ellipsis at the
// beginning (the end of the text kept) or in the middle (its beginning and
// end kept).

#include <Pavex/PavexGraphicalRenderer.h>

#include <algorithm>

namespace Pavex {

namespace {

// The number of bytes from `count` up to the next character boundary of the text.
std::int32_t ToCharacterBoundary(const TGraphicalObject& object, std::int32_t count)
{
    // Objects without text have no character boundaries, so their count comes back unchanged.
    const auto* text = dynamic_cast<const TTextGraphicalObject*>(&object);
    if (text == nullptr || text->Text == nullptr)
        return count;
    // UTF-8 continuation bytes have the form 10xxxxxx. In the bytes 61 C3 A9 a count of 2 would
    // cut the second character, so it moves to 3. The result can reach the full length, which
    // callers take as nothing to split.
    while (count < text->Length() && (static_cast<unsigned char>(text->Text[count]) & 0xC0) == 0x80)
        ++count;
    return count;
}

// One half of the middle layout: its objects in text order and the widths
// of its position prefixes (cached).
class Half {
public:
    Half(TGraphicalRenderer& renderer, Canvas& canvas) : m_Renderer(renderer), m_Canvas(canvas) {}

    // Objects must be measured before they are added, since their widths are summed here. All of
    // them must be added before the first PrefixWidth, which sizes its cache by m_Positions. The
    // pointers are not owned.
    void Add(TGraphicalObject* object)
    {
        m_Objects.push_back(object);
        m_Positions += object->Length();
        m_Total += object->Width;
    }
    std::int32_t Positions() const noexcept { return m_Positions; }
    std::int32_t Total() const noexcept { return m_Total; }
    const std::vector<TGraphicalObject*>& Objects() const noexcept { return m_Objects; }

    // The width of the half's first `count` positions.
    std::int32_t PrefixWidth(std::int32_t count)
    {
        if (count <= 0)
            return 0;
        // One entry for each count from 0 to m_Positions, where -1 marks a width not worked out
        // yet.
        if (m_Prefix.empty())
            m_Prefix.assign(static_cast<std::size_t>(m_Positions) + 1, -1);
        count = std::min(count, m_Positions);
        std::int32_t& cached = m_Prefix[static_cast<std::size_t>(count)];
        if (cached >= 0)
            return cached;
        std::int32_t earlier = 0;
        std::int32_t left = count;
        for (TGraphicalObject* object : m_Objects) {
            if (left >= object->Length()) {
                earlier += object->Width;
                left -= object->Length();
                if (left == 0)
                    break;
                continue;
            }
            // Measuring depends on the font, so the run of this object has to be on the canvas
            // first.
            const TCanvasState* state = m_Renderer.States().FindState(object->Start());
            if (state != nullptr)
                state->ApplyTo(m_Canvas);
            earlier += dynamic_cast<TTextGraphicalObject*>(object) != nullptr
                           ? object->CharOffset(m_Canvas, state, left - 1)
                           : object->Width;
            break;
        }
        cached = earlier;
        return cached;
    }
    // The width of the half's last `count` positions.
    std::int32_t SuffixWidth(std::int32_t count)
    {
        if (count <= 0)
            return 0;
        // Taken as a difference so that both directions share one cache: of 10 positions, the last
        // 3 are the total less the first 7.
        return m_Total - PrefixWidth(m_Positions - count);
    }

private:
    TGraphicalRenderer& m_Renderer;
    Canvas& m_Canvas;
    std::vector<TGraphicalObject*> m_Objects;
    std::int32_t m_Positions = 0;
    std::int32_t m_Total = 0;
    std::vector<std::int32_t> m_Prefix;
};

} // namespace

// Collects objects from the end of the text backwards until one no longer fits, cuts that one at
// its front and puts the ellipsis before the remainder. The line's range counts entries of
// m_Visible here, not objects of m_Objects.
void TGraphicalRenderer::BeginEllipsisLayout()
{
    TGraphicalObjectList& objects = *m_Objects;
    auto* line = new TLineInformation();
    line->SetRange(0, 0);
    line->Top = m_Bounds.Top;
    line->ContentRight = m_Bounds.Left;
    line->Height = 0;
    m_Lines->Add(line);
    const std::int32_t width = m_Bounds.Width();
    std::int32_t used = 0;
    std::vector<TGraphicalObject*> placed;
    for (std::int32_t i = objects.Count() - 1; i >= 0; --i) {
        TGraphicalObject* object = objects.Items(i);
        if (!object->Measured())
            object->Measure(*m_Canvas, StateOf(*object));
        line->Height = std::max(line->Height, object->Height);
        // While objects remain in front, room for the ellipsis is held back, so it still fits
        // after each placed object. With width 100, an ellipsis of 10 and 60 used, an object of 25
        // passes against a space of 30. The first object of the text needs no such reserve.
        const std::int32_t space = width - used - (i > 0 ? m_Ellipsis->Width : 0);
        if (object->Width < space) {
            placed.insert(placed.begin(), object);
            used += object->Width;
            continue;
        }
        const TCanvasState* state = StateOf(*object);
        state->ApplyTo(*m_Canvas);
        // The width that must go from the object's front. Continuing with 85 used, an object of 30
        // gives 30 + 10 - 15 = 25, which leaves 5 beside the ellipsis.
        const std::int32_t cut = object->Width + m_Ellipsis->Width - (width - used);
        std::int32_t fitted = 0;
        std::int32_t count = object->FitCount(*m_Canvas, state, fitted, cut);
        // When the characters do not end exactly at the cut, the one the cut runs through has to
        // go as well, or the rest would be too wide.
        if (fitted != cut)
            count = ToCharacterBoundary(*object, count + 1);
        if (count <= 0 || count >= object->Length()) {
            placed.insert(placed.begin(), m_Ellipsis.get());
        } else {
            auto* second = static_cast<TGraphicalObject*>(objects.Split(i, count));
            m_Paragraphs->ResizeItem(ParagraphOfObject(i), 1);
            second->Measure(*m_Canvas, state);
            // Both go in at the front, so the ellipsis is inserted second to stand before the kept
            // text. The first part stays in m_Objects but is not shown.
            placed.insert(placed.begin(), second);
            placed.insert(placed.begin(), m_Ellipsis.get());
        }
        m_EllipsisPlaced = true;
        break;
    }
    m_Visible = placed;
    for (TGraphicalObject* object : m_Visible)
        line->ContentRight += object->Width;
    line->SetLength(static_cast<std::int32_t>(m_Visible.size()));
}

// Shows the text whole if it fits. Otherwise it splits the text into a head and a tail, searches
// for the largest number of positions to keep, and places the head's beginning, the ellipsis and
// the tail's end. Results are appended to m_Visible, which must be empty on entry for the line's
// range from 0 to hold.
void TGraphicalRenderer::MiddleEllipsisLayout()
{
    TGraphicalObjectList& objects = *m_Objects;
    auto* line = new TLineInformation();
    line->SetRange(0, 0);
    line->Top = m_Bounds.Top;
    line->ContentRight = m_Bounds.Left;
    line->Height = 0;
    m_Lines->Add(line);
    std::int64_t sum = 0;
    std::int32_t positions = 0;
    for (std::int32_t i = 0; i < objects.Count(); ++i) {
        TGraphicalObject* object = objects.Items(i);
        if (!object->Measured())
            object->Measure(*m_Canvas, StateOf(*object));
        line->Height = std::max(line->Height, object->Height);
        sum += object->Width;
        positions += object->Length();
    }
    auto place = [&](TGraphicalObject* object) {
        if (!object->Measured())
            object->Measure(*m_Canvas, StateOf(*object));
        m_Visible.push_back(object);
        line->ContentRight += object->Width;
        line->Height = std::max(line->Height, object->Height);
    };
    if (sum <= m_Bounds.Width()) {
        for (std::int32_t i = 0; i < objects.Count(); ++i)
            place(objects.Items(i));
        line->SetLength(static_cast<std::int32_t>(m_Visible.size()));
        return;
    }
    // The halves: the head ends after H positions, the object there split.
    const std::int32_t total = positions;
    // An odd total gives the head the extra position: 11 becomes 6 and 5.
    const std::int32_t headPositions = total - total / 2;
    std::int32_t walked = 0;
    std::int32_t headEnd = objects.Count();  // index of the tail's first object
    for (std::int32_t i = 0; i < objects.Count(); ++i) {
        TGraphicalObject* object = objects.Items(i);
        const std::int32_t next = walked + object->Length();
        if (next == headPositions) {
            headEnd = i + 1;
            break;
        }
        if (next > headPositions) {
            // With lengths 4 and 10 the head needs 7 positions, so the second object is cut after
            // 3. A character boundary can move the cut further, and if it reaches the object's end
            // the whole object stays in the head.
            const std::int32_t keep = ToCharacterBoundary(*object, headPositions - walked);
            if (keep < object->Length()) {
                auto* second = static_cast<TGraphicalObject*>(objects.Split(i, keep));
                m_Paragraphs->ResizeItem(ParagraphOfObject(i), 1);
                const TCanvasState* state = StateOf(*object);
                // Both parts need their own widths before the halves add them up.
                object->Measure(*m_Canvas, state);
                second->Measure(*m_Canvas, state);
            }
            headEnd = i + 1;
            break;
        }
        walked = next;
    }
    Half head(*this, *m_Canvas);
    Half tail(*this, *m_Canvas);
    for (std::int32_t i = 0; i < objects.Count(); ++i)
        (i < headEnd ? head : tail).Add(objects.Items(i));

    const std::int32_t available = std::max(0, m_Bounds.Width() - m_Ellipsis->Width);
    // Counts down, so the first k accepted is the largest. The head gets the odd position: k = 9
    // gives t = 4 and h = 5. If the ellipsis takes the whole width, available is 0, no k is
    // accepted and the line stays empty.
    for (std::int32_t k = head.Positions() + tail.Positions(); k >= 0; --k) {
        const std::int32_t t = k / 2;
        const std::int32_t h = k - t;
        if (h > head.Positions() || t > tail.Positions())
            continue;
        const std::int32_t measured = (h > 0 ? head.PrefixWidth(h) : 0) + (t > 1 ? tail.SuffixWidth(t - 1) : 0);
        if (measured >= available)
            continue;
        // The head's first h - 1 positions, the ellipsis, the tail's last t.
        std::vector<TGraphicalObject*> first;
        std::int32_t left = h - 1;
        for (TGraphicalObject* object : head.Objects()) {
            if (left <= 0)
                break;
            if (left >= object->Length()) {
                first.push_back(object);
                left -= object->Length();
                continue;
            }
            const std::int32_t index = [&] {
                for (std::int32_t i = 0; i < objects.Count(); ++i)
                    if (objects.Items(i) == object)
                        return i;
                return -1;
            }();
            const std::int32_t keep = ToCharacterBoundary(*object, left);
            if (index >= 0 && keep < object->Length()) {
                objects.Split(index, keep);
                m_Paragraphs->ResizeItem(ParagraphOfObject(index), 1);
                // The split shortened this object, so its old width no longer holds. The part
                // behind it stays in m_Objects unseen.
                object->Measure(*m_Canvas, StateOf(*object));
            }
            first.push_back(object);
            break;
        }
        std::vector<TGraphicalObject*> last;
        // Positions to leave out at the tail's front. With 7 positions and t = 4 that is 3: an
        // object of length 2 is passed over and the next loses its first position.
        std::int32_t skip = tail.Positions() - t;
        for (TGraphicalObject* object : tail.Objects()) {
            if (skip >= object->Length()) {
                skip -= object->Length();
                continue;
            }
            if (skip > 0) {
                // Looked up afresh, since a split in the head has moved the tail's objects up by
                // one.
                std::int32_t index = -1;
                for (std::int32_t i = 0; i < objects.Count(); ++i)
                    if (objects.Items(i) == object)
                        index = i;
                const std::int32_t cut = ToCharacterBoundary(*object, skip);
                if (index >= 0 && cut < object->Length()) {
                    auto* second = static_cast<TGraphicalObject*>(objects.Split(index, cut));
                    m_Paragraphs->ResizeItem(ParagraphOfObject(index), 1);
                    second->Measure(*m_Canvas, StateOf(*second));
                    last.push_back(second);
                }
                // Later objects of the tail now go in whole.
                skip = 0;
                continue;
            }
            last.push_back(object);
        }
        for (TGraphicalObject* object : first)
            place(object);
        place(m_Ellipsis.get());
        m_EllipsisPlaced = true;
        for (TGraphicalObject* object : last)
            place(object);
        break;
    }
    line->SetLength(static_cast<std::int32_t>(m_Visible.size()));
}

} // namespace Pavex
