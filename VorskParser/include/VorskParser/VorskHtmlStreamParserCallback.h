#pragma once
// The kinds of element the streaming HTML tokenizer cuts a page into, and
// the interface through which HtmlStreamParserT::Parse hands them over.

#include <VorskParser/VorskParserExport.h>

#include <cstdint>
#include <string>

namespace VorskParser {

// The values are fixed: callers in other libraries compare them with
// numbers.
enum ElementType : std::int32_t {
    // A start tag, end tag, declaration or processing instruction, "<" to
    // its closing ">"; also "<!--" without its "-->", up to the next ">".
    ElementTag = 0,
    // "<!--" to the first "-->".
    ElementComment = 1,
    // Text outside any element, including a "<" that opens none, and all
    // input after a plaintext start tag.
    ElementText = 2,
    // The content of an open script or style element.
    ElementRawText = 3,
    // "<%" to the first "%>".
    ElementServerSection = 4,
    // "<![" to the first "]>", when marked sections are recognised.
    ElementMarkedSection = 5,
};

class VORSKPARSER_EXPORT HtmlStreamParserCallback {
public:
    virtual ~HtmlStreamParserCallback() = default;

    // Before the first element, and after the last one when the input was
    // used up (not when Element stopped the run).
    virtual void StartDocument() {}
    virtual void EndDocument() {}

    // One element: its byte offsets from where the stream stood when the
    // tokenizer took it (`end` exclusive) and its text in UTF-16. Returns
    // true to go on, false to stop.
    virtual bool Element(ElementType type, unsigned int start, unsigned int end, const std::u16string& text) = 0;
};

} // namespace VorskParser
