#include <Pavex/PavexMiniHtmlParser.h>

#include <cstdint>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EPavexMiniHtmlParserError)

namespace {

enum CharClass : std::uint8_t { ccOther, ccBlank, ccOpen, ccClose, ccQuote };
enum Action : std::uint8_t { aSkip, aAppend, aEmit, aList, aError };

struct Step {
    Action action;
    std::uint8_t next;
};

// (state, class) -> action and next state. States: 0 before any tag, 1
// content, 2 after "<", 3 tag name, 4 between attributes, 5 attribute, 6
// quoted attribute part, 7 quoted content.
constexpr Step TABLE[8][5] = {
    //   other         blank         "<"           ">"           quote
    {{aSkip, 0}, {aSkip, 0}, {aSkip, 2}, {aError, 0}, {aError, 0}},
    {{aAppend, 1}, {aAppend, 1}, {aEmit, 2}, {aAppend, 1}, {aSkip, 7}},
    {{aAppend, 3}, {aSkip, 2}, {aError, 0}, {aSkip, 0}, {aError, 0}},
    {{aAppend, 3}, {aEmit, 4}, {aError, 0}, {aEmit, 1}, {aError, 0}},
    {{aAppend, 5}, {aSkip, 4}, {aError, 0}, {aList, 1}, {aError, 0}},
    {{aAppend, 5}, {aEmit, 4}, {aError, 0}, {aList, 1}, {aSkip, 6}},
    {{aAppend, 6}, {aAppend, 6}, {aAppend, 6}, {aAppend, 6}, {aSkip, 5}},
    {{aAppend, 7}, {aAppend, 7}, {aAppend, 7}, {aAppend, 7}, {aSkip, 1}},
};

CharClass ClassOf(char c)
{
    switch (c) {
    case ' ':
    case '\r':
    case '\n':
        return ccBlank;
    case '<':
        return ccOpen;
    case '>':
        return ccClose;
    case '"':
        return ccQuote;
    default:
        return ccOther;
    }
}

} // namespace

TPavexMiniHtmlParser::~TPavexMiniHtmlParser() = default;

void TPavexMiniHtmlParser::DoToken(int kind, const std::string& text, bool& continueScan)
{
    if (OnToken)
        OnToken(*this, kind, text, continueScan);
}

void TPavexMiniHtmlParser::Parse(const std::string& text)
{
    std::uint8_t state = 0;
    std::string token;
    std::string attributes;
    for (const char c : text) {
        bool continueScan = true;
        const Step step = TABLE[state][ClassOf(c)];
        switch (step.action) {
        case aSkip:
            break;
        case aAppend:
            if (c != '\r' && c != '\n')
                token.push_back(c);
            break;
        case aEmit:
            if (!token.empty()) {
                if (state == 1)
                    DoToken(tkContent, token, continueScan);
                else if (state == 3)
                    DoToken(tkTagName, token, continueScan);
                else if (state == 5)
                    attributes += token + "\r\n";
            }
            token.clear();
            break;
        case aList:
            if (!token.empty())
                attributes += token + "\r\n";
            if (!attributes.empty())
                DoToken(tkAttributes, attributes, continueScan);
            attributes.clear();
            token.clear();
            break;
        case aError:
            throw EPavexMiniHtmlParserError("Invalid HTML content");
        }
        state = step.next;
        if (!continueScan)
            return;
    }
}

} // namespace Pavex
