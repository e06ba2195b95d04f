#pragma once
// Helpers for the graphical renderer's tests: a renderer over a fake canvas
// (every character 10 pixels wide, lines 10 high) and its lines as text.

#include <Pavex/PavexFakeCanvas.h>
#include <Pavex/PavexGraphicalRenderer.h>

#include <memory>
#include <string>
#include <vector>

namespace PavexTesting {

inline std::unique_ptr<Pavex::TGraphicalRenderer> MakeRenderer(const std::string& text, std::int32_t charWidth = 10,
                                                               std::int32_t lineHeight = 10)
{
    return std::make_unique<Pavex::TGraphicalRenderer>(text,
                                                       std::make_unique<Pavex::TFakeCanvas>(charWidth, lineHeight));
}

// Each line's objects: texts as they are, embedded objects as "[]", line
// breaks and the end marker left out.
inline std::vector<std::string> LineTexts(Pavex::TGraphicalRenderer& renderer)
{
    std::vector<std::string> lines;
    const auto& visible = renderer.VisibleObjects();
    for (std::int32_t l = 0; l < renderer.LineCount(); ++l) {
        const Pavex::TLineInformation* line = renderer.Lines(l);
        std::string text;
        for (std::int32_t i = line->Start(); i < line->Start() + line->Length(); ++i) {
            const Pavex::TGraphicalObject* object = visible.at(static_cast<std::size_t>(i));
            if (object->Kind == Pavex::gokLineBreak || object->Kind == Pavex::gokEndOfText)
                continue;
            if (const auto* word = dynamic_cast<const Pavex::TTextGraphicalObject*>(object))
                text += std::string(word->View());
            else
                text += "[]";
        }
        lines.push_back(text);
    }
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace PavexTesting
