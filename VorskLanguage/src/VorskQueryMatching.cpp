// Queries: their matching forms and the matching against a sentence's
// tokens.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskSummarizerMemory.h>
#include <VorskLanguage/VorskTokenizer.h>

#include "VorskWindowTokens.h"

#include <VorskCharset/VorskUnicode.h>

namespace VorskLanguage::Quorin {

// Turns query texts into token sequences and compares them with the tokens of a sentence.
// PrepareQueries tokenizes each text and builds a Query from it, and IsQueryMatch walks a query
// and the sentence side by side. Both sides pass through MutateQuery, so they must be given the
// same type, or canonical forms would be compared with stems.
void Summary::SummarizerMemory::MutateQuery(const Context& context, const std::u16string& text, std::uint32_t type,
                                            std::u16string& out)
{
    // The canonical bit wins when both are set. With neither, out is left untouched, which is why
    // IsQueryMatch clears its reused buffer before each call.
    if ((type & QUERY_MATCH_CANONICAL) != 0) {
        out = text;
    } else if ((type & QUERY_MATCH_STEM) != 0) {
        std::u16string base;
        VorskCharset::Unicode::ToBase(text, base);
        context.Stemmer().StemWord(base, out);
    }
}

Summary::Query::Query(const TokenList& list, const Context& context, std::uint32_t type)
{
    for (auto it = list.TokensBegin(); it != list.TokensEnd(); ++it) {
        QueryToken token;
        Summary::SummarizerMemory::MutateQuery(context, AnalysisDetail::Canon(*it), type, token.text);
        token.typeFlags = it->GetTypeFlags();
        m_Tokens.push_back(std::move(token));
    }
}

void Summary::SummarizerMemory::PrepareQueries(const Context& context, const std::vector<std::u16string>& texts,
                                               std::uint32_t type, std::vector<Query>& queries)
{
    for (const std::u16string& text : texts) {
        TokenList list;
        Tokenizer::Tokenize(text, context, list);
        queries.emplace_back(list, context, type);
    }
}

bool Summary::SummarizerMemory::IsQueryMatch(const Context& context, const Query& query,
                                             const TokenList::TokenConstIterator& start,
                                             const TokenList::TokenConstIterator& limit, std::uint32_t type)
{
    // Without this test a query of no tokens would skip the loop and match everywhere.
    if (query.Size() == 0)
        return false;
    auto running = start;
    std::u16string text;
    for (const auto* queryToken = query.Begin(); queryToken != query.End(); ++queryToken, ++running) {
        // The limit is tested before the token is read, and one shared type bit is enough. The
        // match is anchored at start: nothing is skipped or searched for.
        if (running >= limit || (running->GetTypeFlags() & queryToken->typeFlags) == 0)
            return false;
        text.clear();
        MutateQuery(context, AnalysisDetail::Canon(*running), type, text);
        if (text != queryToken->text)
            return false;
    }
    return true;
}

} // namespace VorskLanguage::Quorin
