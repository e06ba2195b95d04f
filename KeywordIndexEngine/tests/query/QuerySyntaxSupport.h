/*
 * Turns query tokens, trees and texts into plain strings, so that a test can compare a whole
 * result in one expectation and show a readable difference. The Render overloads share TokenName
 * and build on each other, a list from its elements and a node from its children. The other
 * helpers convert between UTF-8 and UTF-16, join or repeat texts, and run a job on a thread with a
 * limited stack.
 */
#pragma once
// Readable forms of query tokens and trees for the engine's tests:
//   WORD_'a'   AND_'and'(WORD_'a' WORD_'b')   roots joined by " ; "

#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <vector>

namespace QuerySyntaxSupport {

inline std::string TokenName(std::int32_t type)
{
    // The position in this table is the token type's value, so WORD_ at index 8 names type 8.
    // Order and number of entries must match KIEQueryTokenTypes, because the range check uses
    // NUM_TOKENS and not the table's size.
    static const char* const names[] = {
        "<0>", "EOF", "<2>", "NULL_TREE_LOOKAHEAD", "AND_", "OR_", "WS_", "NOT_", "WORD_", "NEAR_",
        "WEIGHTEDNEAR_", "LPAREN_", "RPAREN_", "DQUOTE_", "MINUS_", "PLUS_", "SEMI_", "EQUAL_", "NOTEQUAL_",
        "LESS_", "LESSEQUAL_", "GREATER_", "GREATEREQUAL_", "DATEHOURSEP_", "DATE_", "FIELDNAME_", "NUMBER_",
        "LETTER_", "DATEDELIM_",
    };
    return type >= 0 && type < Tolvan::KIEQueryTokenTypes::NUM_TOKENS ? names[type] : "?" + std::to_string(type);
}

inline std::string Render(const Tolvan::KIEQueryToken& token)
{
    return TokenName(token.type) + "'" + token.text + "'";
}

inline std::string Render(const std::vector<Tolvan::KIEQueryToken>& tokens)
{
    std::string out;
    for (const Tolvan::KIEQueryToken& token : tokens)
        out += (out.empty() ? "" : " ") + Render(token);
    return out;
}

inline std::string Render(const Tolvan::KIEQueryNode& node)
{
    std::string out = TokenName(node.type) + "'" + node.text + "'";
    if (!node.children.empty()) {
        out += "(";
        // The recursion goes as deep as the tree, and its stack use grows with it.
        for (std::size_t i = 0; i < node.children.size(); ++i)
            out += (i == 0 ? "" : " ") + Render(node.children[i]);
        out += ")";
    }
    return out;
}

inline std::string Render(const std::vector<Tolvan::KIEQueryNode>& roots)
{
    std::string out;
    for (const Tolvan::KIEQueryNode& root : roots)
        out += (out.empty() ? "" : " ; ") + Render(root);
    return out;
}

inline std::u16string Wide(const std::string& utf8)
{
    return Platform::WidenUtf8(utf8);
}

inline std::string Narrow(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// Texts joined with "|": 'a|b|c'.
inline std::string Joined(const std::vector<std::u16string>& texts)
{
    std::string out;
    for (const std::u16string& text : texts)
        out += (out.empty() ? "" : "|") + Narrow(text);
    return out;
}

inline std::string Repeated(const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Runs `work` on a thread with a small stack (1 MiB): the bounds keep every
// parse, walk and release of a query well within it.
template <typename Work>
void OnSmallStack(Work work)
{
    struct Call {
        static void* Run(void* argument)
        {
            (*static_cast<Work*>(argument))();
            return nullptr;
        }
    };
    pthread_attr_t attributes;
    // ASSERT macros return from the enclosing function on failure, which is why it has to return
    // void.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1u << 20), 0);
    pthread_t thread;
    // The thread gets the address of the local copy of work, which stays valid because
    // pthread_join waits for the thread to end before this function returns.
    ASSERT_EQ(pthread_create(&thread, &attributes, &Call::Run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace QuerySyntaxSupport
