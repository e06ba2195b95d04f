#include "VorskDateTimeFormat.h"

#include "DateTimeFormatLexer.hpp"
#include "DateTimeFormatParser.hpp"

#include <antlr/ANTLRException.hpp>
#include <antlr/ASTFactory.hpp>

#include <sstream>

namespace Vorsk::DateTimeGrammar {

namespace {

// Node text, then the first child's subtree, then the next siblings. The
// grammar builds a flat list, but the walk does not rely on it.
void AppendTexts(antlr::RefAST node, std::string& format)
{
    for (; node; node = node->getNextSibling()) {
        format += node->getText();
        AppendTexts(node->getFirstChild(), format);
    }
}

} // namespace

bool DeriveFormat(const std::string& text, std::string& format)
{
    format.clear();
    try {
        std::stringstream input(text, std::ios::in | std::ios::out);
        antlr::ASTFactory factory;
        DateTimeFormatLexer lexer(input);
        DateTimeFormatParser parser(lexer);
        parser.initializeASTFactory(factory);
        parser.setASTFactory(&factory);
        parser.dateText();
        AppendTexts(parser.getAST(), format);
        return true;
    } catch (const antlr::ANTLRException&) {
        return false;
    }
}

} // namespace Vorsk::DateTimeGrammar
