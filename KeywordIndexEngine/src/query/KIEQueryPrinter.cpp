/*
 * Walks an ANTLR query tree in three ways: back to query text, to a flat word list, and to the
 * groups of words the query looks for. Printing and word listing share one scheme: a switch on the
 * node type, recursion into field values and list items, and a loop down chains of first operands
 * that picks up the second operands on the way back. The grouping walk carries a negation flag and
 * keeps the waiting second operands on a stack of its own. Node texts come in as UTF-8 and are
 * handled as UTF-16. The position in the tree is passed by reference, so a call that uses up
 * several sibling nodes can tell its caller where it stopped.
 */
#include "KIEQueryPrinter.h"

#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskString.h>

#include <algorithm>

namespace Tolvan {

// Most texts are ASCII, which converts unit for unit; the rest goes through
// the charset services.
std::u16string KIEQueryNodeText(const antlr::RefAST& node)
{
    const std::string narrow = node->getText();
    std::u16string text;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and pass the test as ASCII. An empty text also passes and comes back empty.
    if (std::all_of(narrow.begin(), narrow.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        text.assign(narrow.begin(), narrow.end());
        return text;
    }
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, narrow, text);
    return text;
}

std::string KIEQueryNarrowText(const std::u16string& text)
{
    std::string narrow;
    // Units below 0x80 fit one byte unchanged, so the narrowing copy loses nothing. One unit above
    // that sends the whole text through the converter.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        narrow.assign(text.begin(), text.end());
        return narrow;
    }
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, narrow);
    return narrow;
}

namespace QueryPrinterDetail {

using Types = KIEQueryTokenTypes;

bool IsWordNode(const antlr::RefAST& node)
{
    const int type = node->getType();
    return type == Types::WORD_ || type == Types::DATE_;
}

// NOT_ is left out because it has a single operand: Print writes its text before that operand,
// while the operators here go between two.
bool IsBinaryNode(const antlr::RefAST& node)
{
    const int type = node->getType();
    return type == Types::AND_ || type == Types::OR_ || type == Types::NEAR_ || type == Types::WEIGHTEDNEAR_;
}

// The nodes the operator form handles: everything but fields, words, signed
// values, phrases and value lists. Chains of them are walked without
// recursion.
bool IsOperatorForm(const antlr::RefAST& node)
{
    // The cases returning false are the ones Print and ExtractWords handle in their own switch
    // branches. A node type not listed, NOT_ included, counts as operator form and reaches their
    // default branch, so a new token type needs a decision here as well as in those switches.
    switch (node->getType()) {
    case Types::FIELDNAME_:
    case Types::WORD_:
    case Types::DATE_:
    case Types::MINUS_:
    case Types::DQUOTE_:
    case Types::LPAREN_:
        return false;
    default:
        return true;
    }
}

// One space, unless the output is empty or ends with one.
void Separate(std::u16string& out)
{
    if (!out.empty() && out.back() != u' ')
        out.push_back(u' ');
}

// The lower-case base form of a text, as Language::ToLowerBase with
// ligatures spelled out; an ASCII unit (never a ligature) is read from the
// character table directly.
void AppendLowerBase(const std::u16string& text, std::u16string& out)
{
    using VorskLanguage::Language;
    // Computed on the first call and kept for the life of the process. Were a ligature ever keyed
    // by an ASCII unit, the table shortcut would be off for all texts and ToLowerBase would handle
    // every unit.
    static const bool asciiHasNoLigature = std::none_of(
        Language::m_msHighCharMap.begin(), Language::m_msHighCharMap.end(),
        [](const Language::Ligature& ligature) { return ligature.character < 0x80; });
    out.reserve(out.size() + text.size());
    for (const char16_t c : text) {
        if (c < 0x80 && asciiHasNoLigature)
            out.push_back(static_cast<char16_t>(Language::m_CharArray[c].lowerBase));
        else
            Language::ToLowerBase(c, out, true);
    }
}

void AppendLowerBase(const antlr::RefAST& node, std::u16string& out)
{
    AppendLowerBase(KIEQueryNodeText(node), out);
}

// The text as typed, or under `stem` the stem of its lower-case base form
// (the base form itself without a stemmer).
void AppendWordForm(const VorskLanguage::Language* language, bool stem, const antlr::RefAST& node,
                    std::u16string& out)
{
    // The unstemmed form keeps the typed case and accents; lower-casing happens only on the
    // stemming path.
    if (!stem) {
        out += KIEQueryNodeText(node);
        return;
    }
    KIEQueryStemmedWord(language, KIEQueryNodeText(node), out);
}

void Strip(std::u16string& out)
{
    Vorsk::StripLeadingBlanks(out);
    Vorsk::StripTrailingBlanks(out);
}

// Lower-cases without going to the base form, unlike AppendLowerBase, so word lists and groups
// differ here from stemmed output.
std::u16string LowerWord(const antlr::RefAST& node)
{
    return Vorsk::ToLower(KIEQueryNodeText(node));
}

} // namespace QueryPrinterDetail

void KIEQueryPrinter::Print(const VorskLanguage::Language* language, bool stem, bool printAnd, antlr::RefAST& node,
                            std::u16string& out)
{
    using namespace QueryPrinterDetail;
    // A missing operand or field value ends up here and adds no text, so callers need not test for
    // null before recursing.
    if (!node) {
        Strip(out);
        return;
    }
    switch (node->getType()) {
    case Types::FIELDNAME_: {
        Separate(out);
        AppendLowerBase(node, out);
        if (const antlr::RefAST comparison = node->getFirstChild()) {
            Separate(out);
            AppendLowerBase(comparison, out);
            // The tree holds the comparison as the field's first child and the value as the
            // comparison's sibling. The local copy takes whatever move Print makes, so the
            // caller's node stays on the field.
            antlr::RefAST value = comparison->getNextSibling();
            Print(language, stem, printAnd, value, out);
        }
        break;
    }
    case Types::WORD_:
    case Types::DATE_:
    case Types::MINUS_: {
        Separate(out);
        antlr::RefAST word = node;
        if (node->getType() == Types::MINUS_) {
            out += u"-";
            // A sign and its word are siblings, not parent and child, so the word is reached
            // sideways.
            word = node->getNextSibling();
        }
        if (!word || !IsWordNode(word))
            break;
        AppendWordForm(language, stem, word, out);
        const antlr::RefAST sign = word->getNextSibling();
        const bool hasSign = sign && (sign->getType() == Types::MINUS_ || sign->getType() == Types::PLUS_);
        if (!hasSign) {
            // Moves the caller past the sign. In a list starting with '-3', the loop's next
            // getNextSibling then starts from the 3; left on the sign, it would print the 3 a
            // second time.
            node = word;
            break;
        }
        // A relative offset: 'today - 3d'.
        const antlr::RefAST offset = sign->getNextSibling();
        if (offset && IsWordNode(offset)) {
            Separate(out);
            out += sign->getType() == Types::MINUS_ ? u"-" : u"+";
            Separate(out);
            // The offset is written in its base form even under `stem`, so a unit such as the 'd'
            // of '3d' is never put through the stemmer.
            AppendLowerBase(offset, out);
            node = offset;
        }
        break;
    }
    case Types::DQUOTE_: {
        Separate(out);
        AppendLowerBase(node, out);
        bool first = true;
        for (antlr::RefAST child = node->getFirstChild(); child; child = child->getNextSibling()) {
            // The closing quote is the last child, of the same type as the opening one. Neither
            // the first word nor the closing quote gets a space before it, so the words foo and
            // bar print as "foo bar" tight inside their quotes.
            if (!first && child->getType() != Types::DQUOTE_)
                Separate(out);
            AppendWordForm(language, stem, child, out);
            first = false;
        }
        break;
    }
    case Types::LPAREN_: {
        Separate(out);
        AppendLowerBase(node, out);
        antlr::RefAST item = node->getFirstChild();
        // Traced for two dates: "(" is written, Print adds a space and the first date, ", "
        // follows, the second Print finds the space already there, and the closing parenthesis
        // gets its own: '( 2004/01/01, 2004/02/01 )'.
        while (item) {
            if (item->getType() == Types::RPAREN_) {
                Separate(out);
                AppendLowerBase(item, out);
            } else {
                // Print may move `item` on to the last node of a signed or relative value, so the
                // sibling step below continues after the whole value.
                Print(language, stem, printAnd, item, out);
            }
            item = item->getNextSibling();
            if (item && item->getType() != Types::RPAREN_)
                out += u", ";
        }
        break;
    }
    default: {
        // Negations and operators. Their first operands form chains as deep
        // as a query is long ('a or b or c ...' nests to the left): walk down
        // the chain, then print each level's operator and second operand on
        // the way back up.
        std::vector<antlr::RefAST> chain;
        antlr::RefAST level = node;
        for (;;) {
            chain.push_back(level);
            // A negation is written on the way down because its text comes before the operand;
            // binary operators wait for the way up.
            if (level->getType() == Types::NOT_) {
                Separate(out);
                AppendLowerBase(level, out);
            }
            antlr::RefAST first = level->getFirstChild();
            if (!first)
                break;
            // Words are written here rather than through Print, which would look at the word's
            // sibling for a sign. For a first operand that sibling is the operator's second
            // operand.
            if (IsWordNode(first)) {
                Separate(out);
                AppendWordForm(language, stem, first, out);
                break;
            }
            if (IsOperatorForm(first)) {
                level = first;
                continue;
            }
            Print(language, stem, printAnd, first, out);
            break;
        }
        // For 'a or b or c' the chain holds the outer OR, then the inner one, and "a" is already
        // written. Going backwards, the inner level adds "or b" and the outer one "or c".
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const antlr::RefAST& current = *it;
            const antlr::RefAST first = current->getFirstChild();
            if (first) {
                // With `printAnd` off, 'a and b' becomes "a b": the operator is skipped, and the
                // space comes from the Separate before the second operand.
                if (IsBinaryNode(current) && (printAnd || current->getType() != Types::AND_)) {
                    Separate(out);
                    AppendLowerBase(current, out);
                    Separate(out);
                }
                if (antlr::RefAST second = first->getNextSibling()) {
                    if (IsWordNode(second)) {
                        Separate(out);
                        AppendWordForm(language, stem, second, out);
                    } else {
                        Print(language, stem, printAnd, second, out);
                    }
                }
            }
            // Each level ends as a call of its own would.
            if (it + 1 != chain.rend())
                Strip(out);
        }
        break;
    }
    }
    // Trailing blanks go at the end of each call, so a caller that writes more must call Separate
    // again first.
    Strip(out);
}

void KIEQueryPrinter::ExtractWords(antlr::RefAST& node, std::vector<std::u16string>& words)
{
    using namespace QueryPrinterDetail;
    if (!node)
        return;
    // Nothing is filtered out, so a word used twice in the query is listed twice.
    const auto add = [&words](const antlr::RefAST& word) {
        std::u16string text = LowerWord(word);
        Vorsk::StripBlanks(text);
        words.push_back(std::move(text));
    };
    switch (node->getType()) {
    case Types::FIELDNAME_:
        add(node);
        if (const antlr::RefAST comparison = node->getFirstChild()) {
            antlr::RefAST value = comparison->getNextSibling();
            ExtractWords(value, words);
        }
        break;
    case Types::WORD_:
    case Types::DATE_:
    case Types::MINUS_: {
        // The sign itself is dropped: '-3' is listed as "3", and `node` moves on to the word so a
        // list loop does not meet it again.
        const antlr::RefAST word = node->getType() == Types::MINUS_ ? node->getNextSibling() : node;
        if (word && IsWordNode(word)) {
            add(word);
            node = word;
        }
        break;
    }
    case Types::DQUOTE_:
        // Stops at the closing quote, which Print has to write but which is not a word.
        for (antlr::RefAST child = node->getFirstChild(); child && child->getType() != Types::DQUOTE_;
             child = child->getNextSibling())
            add(child);
        break;
    case Types::LPAREN_:
        for (antlr::RefAST item = node->getFirstChild(); item && item->getType() != Types::RPAREN_;
             item = item->getNextSibling())
            ExtractWords(item, words);
        break;
    default: {
        // Operators and negations: first operands chained to the left are
        // walked down, second operands taken on the way back up.
        std::vector<antlr::RefAST> chain;
        antlr::RefAST level = node;
        for (;;) {
            antlr::RefAST first = level->getFirstChild();
            if (!first)
                break;
            // Unlike in Print, the chain holds the first operands, not their operators, since the
            // second operand is simply the sibling. For 'a or b or c' it holds the inner OR and
            // "a"; backwards, "a" leads to "b" and the inner OR to "c", which keeps query order.
            chain.push_back(first);
            if (IsWordNode(first)) {
                add(first);
                break;
            }
            if (IsOperatorForm(first)) {
                level = first;
                continue;
            }
            ExtractWords(first, words);
            break;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            antlr::RefAST second = (*it)->getNextSibling();
            if (!second)
                continue;
            if (IsWordNode(second))
                add(second);
            else
                ExtractWords(second, words);
        }
        break;
    }
    }
}

void KIEQueryPrinter::ConvertQuery(const antlr::RefAST& node, std::vector<std::vector<std::u16string>>& groups)
{
    // An empty field name means no restriction, so startGroup adds no leading element. It is
    // static because the walk takes the field by reference.
    static const std::u16string noField;
    ConvertQuery(node, groups, false, noField);
}

void KIEQueryPrinter::ConvertQuery(const antlr::RefAST& node, std::vector<std::vector<std::u16string>>& groups,
                                   bool inverted, const std::u16string& field)
{
    using namespace QueryPrinterDetail;
    // The returned reference points into `groups` and holds only until the next group is added, so
    // a group must be filled before another is started.
    const auto startGroup = [&groups, &field]() -> std::vector<std::u16string>& {
        groups.emplace_back();
        if (!field.empty())
            groups.back().push_back(field);
        return groups.back();
    };
    // Chains of operators and negations are walked down without recursion;
    // the second operands wait, deepest last.
    std::vector<antlr::RefAST> seconds;
    std::vector<bool> secondsInverted;
    antlr::RefAST current = node;
    bool currentInverted = inverted;
    for (;;) {
        // `current` is null for an empty tree, an operator without operands or a missing second
        // operand. Type 0 then takes the default branch, and the walk goes on with the next
        // waiting operand.
        const int type = current ? current->getType() : 0;
        if (current && (IsBinaryNode(current) || type == Types::NOT_)) {
            const antlr::RefAST first = current->getFirstChild();
            if (type != Types::NOT_ && first) {
                seconds.push_back(first->getNextSibling());
                // Saves the negation in force at this operator, so a NOT further down the first
                // operand does not leak into the second. In '(not a) or b', "a" is skipped while
                // "b" comes back with false and gets its group.
                secondsInverted.push_back(currentInverted);
            } else if (type == Types::NOT_) {
                // Toggling rather than setting makes a double negation cancel out: 'not not a'
                // goes false, true, false, and "a" is still looked for.
                currentInverted = !currentInverted;
            }
            current = first;
            continue;
        }
        switch (type) {
        case Types::FIELDNAME_: {
            const antlr::RefAST comparison = current->getFirstChild();
            const bool qualifies =
                comparison &&
                ((comparison->getType() == Types::EQUAL_ && !currentInverted) ||
                 (comparison->getType() == Types::NOTEQUAL_ && currentInverted)) &&
                comparison->getNextSibling();
            if (qualifies)
                ConvertQuery(comparison->getNextSibling(), groups, false, LowerWord(current));
            break;
        }
        // A DATE_ node has no case of its own here and starts no group, although IsWordNode treats
        // it as a word.
        case Types::WORD_:
            if (!currentInverted)
                startGroup().push_back(LowerWord(current));
            break;
        case Types::DQUOTE_:
            if (!currentInverted && current->getFirstChild()) {
                std::vector<std::u16string>& group = startGroup();
                for (antlr::RefAST child = current->getFirstChild(); child && child->getType() != Types::DQUOTE_;
                     child = child->getNextSibling())
                    group.push_back(LowerWord(child));
            }
            break;
        case Types::LPAREN_:
            // Items are converted one at a time with the same field, so '@t = (a, b)' gives two
            // groups, "@t", "a" and "@t", "b".
            for (antlr::RefAST item = current->getFirstChild(); item && item->getType() != Types::RPAREN_;
                 item = item->getNextSibling())
                ConvertQuery(item, groups, currentInverted, field);
            break;
        default:
            break;
        }
        if (seconds.empty())
            break;
        // Taking the last entry first gives the deepest operand first. For 'a or b or c' the stack
        // holds c, then b, so the groups come out as a, b, c.
        current = seconds.back();
        currentInverted = secondsInverted.back();
        seconds.pop_back();
        secondsInverted.pop_back();
    }
}

void KIEQueryStemmedWord(const VorskLanguage::Language* language, const std::u16string& word, std::u16string& out)
{
    std::u16string base;
    QueryPrinterDetail::AppendLowerBase(word, base);
    // A null language and a language without a stemmer are treated alike: the base form is the
    // result.
    const VorskLanguage::StemmingBase* stemmer = language != nullptr ? language->GetStemmingAlgo() : nullptr;
    if (stemmer == nullptr) {
        out += base;
        return;
    }
    // The stem goes into a string of its own and is then appended, which keeps the text already in
    // `out` apart from the stemmer's output.
    std::u16string stemmed;
    stemmer->StemWord(base, stemmed);
    out += stemmed;
}

} // namespace Tolvan
