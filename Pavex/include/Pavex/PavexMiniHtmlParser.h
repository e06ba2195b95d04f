#pragma once
// A small table-driven tokenizer for an HTML-like notation: it splits a text
// into tag names, the attributes of a tag and the content between tags, and
// reports each through one event.
//
// Kinds: 0 tag name, 1 the attribute list of the tag just named (one
// attribute a line, each ended by CR LF; quote characters removed), 2
// content. Text before the first tag and content after the last are not
// reported; "<>" returns to the state before any tag; carriage returns and
// line feeds never reach a token. A handler that clears the continue flag
// stops the scan after the current character. Malformed text raises
// EPavexMiniHtmlParserError "Invalid HTML content".

#include <Pavex/PavexExceptions.h>

#include <functional>
#include <string>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EPavexMiniHtmlParserError, EPavexException);

enum TPavexMiniHtmlTokenKind : int { tkTagName = 0, tkAttributes = 1, tkContent = 2 };

class PAVEX_EXPORT TPavexMiniHtmlParser {
public:
    using TTokenEvent = std::function<void(TPavexMiniHtmlParser& sender, int kind, const std::string& text,
                                           bool& continueScan)>;

    TPavexMiniHtmlParser() = default;
    TPavexMiniHtmlParser(const TPavexMiniHtmlParser&) = delete;
    TPavexMiniHtmlParser& operator=(const TPavexMiniHtmlParser&) = delete;
    virtual ~TPavexMiniHtmlParser();

    TTokenEvent OnToken;

    virtual void Parse(const std::string& text);

protected:
    // Calls OnToken when assigned.
    virtual void DoToken(int kind, const std::string& text, bool& continueScan);
};

} // namespace Pavex
