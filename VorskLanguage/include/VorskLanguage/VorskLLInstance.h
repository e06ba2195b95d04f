#pragma once
// A small LL(1) parser generator and parser over sequences of abstract
// tokens.
//
// A grammar derives from LLInstance and adds its numbered production rules
// in LoadGrammar, rule 0 first: the augmented start rule START_SYMBOL ->
// <start nonterminal> END. Its constructor calls Compile, which turns the
// rules into FIRST sets, FOLLOW sets and a parse table. A parse then runs
// over a range of tokens and answers how many tokens, from the start of the
// range, form the longest prefix that is a complete sentence of the grammar.
//
// Left-recursive grammars, and grammars whose FOLLOW sets depend on
// themselves (a nonterminal that ends one of its own rules, directly or
// through others), are refused by Compile with GrammarException.
//
// A compiled instance is read-only: each parse keeps its stack, position and
// trace locally, so one instance serves any number of parses, also from
// several threads at once.
//
// TokenT is a value type compared with == and ordered with <=> whose value-
// initialised value is the token 0; NonTerminalT is an integral type whose
// value -2 is reserved for the start rule; InputIteratorT yields TokenT.

#include <VorskLanguage/VorskLanguageException.h>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace VorskLanguage::Durnival {

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
class LLInstance {
public:
    using RuleNumber = std::uint32_t;

    // A terminal of FIRST and FOLLOW sets and of the parse table: a token,
    // or the end marker (isEnd, token unused). The empty word is the
    // terminal of the instance's empty token with isEnd clear.
    struct Terminal {
        TokenT token{};
        bool isEnd = false;

        auto operator<=>(const Terminal&) const = default;
    };

    // A symbol of a right-hand side: a nonterminal, a terminal token, or
    // the end marker.
    struct Symbol {
        NonTerminalT nonTerminal{};
        TokenT token{};
        bool isTerminal = false;
        bool isEnd = false;
    };

    struct Production {
        NonTerminalT lhs{};
        std::vector<Symbol> rhs;
        ActionT action{};
    };

    // The rules applied by a parse: (action, rule number) pairs.
    using Trace = std::vector<std::pair<ActionT, RuleNumber>>;

    // The reserved left-hand side of rule 0.
    static constexpr NonTerminalT START_SYMBOL = static_cast<NonTerminalT>(-2);

    virtual ~LLInstance() = default;

    // The number of tokens of the longest prefix of [begin, end) that is a
    // sentence of the grammar (0 when none). `trace` is set to the rules
    // applied up to that prefix (empty when none).
    int Parse(InputIteratorT begin, InputIteratorT end, Trace& trace) const;

    const std::map<RuleNumber, Production>& Rules() const { return m_Rules; }
    // The tokens that can begin a sentence.
    const std::vector<TokenT>& StartTokens() const { return m_StartTokens; }
    // The tokens that occur as lookahead in the parse table (the empty
    // token and the end marker excepted).
    const std::vector<TokenT>& TableTokens() const { return m_TableTokens; }
    // The rule of a table cell, or null.
    const RuleNumber* TableEntry(NonTerminalT nonTerminal, const Terminal& lookahead) const
    {
        const auto found = m_ParseTable.find({nonTerminal, lookahead});
        return found != m_ParseTable.end() ? &found->second : nullptr;
    }

protected:
    LLInstance() = default;
    LLInstance(const LLInstance&) = default;
    LLInstance& operator=(const LLInstance&) = default;

    // Symbol makers for right-hand sides.
    static Symbol N(NonTerminalT nonTerminal) { return Symbol{nonTerminal, TokenT{}, false, false}; }
    static Symbol T(TokenT token) { return Symbol{NonTerminalT{}, token, true, false}; }
    static Symbol End() { return Symbol{NonTerminalT{}, TokenT{}, true, true}; }

    // Adds a rule under the next rule number.
    void AddRule(NonTerminalT lhs, std::initializer_list<Symbol> rhs, ActionT action)
    {
        m_Rules.emplace(m_NextRule++, Production{lhs, std::vector<Symbol>(rhs), action});
    }

    // Loads the rules and computes the tables. Called by the grammar's
    // constructor, once its LoadGrammar can run.
    void Compile(TokenT emptyToken);

private:
    using TerminalSet = std::set<Terminal>;

    virtual void LoadGrammar() = 0;

    Terminal EmptyWord() const { return Terminal{m_EmptyToken, false}; }
    // FIRST of a symbol sequence into `out` without the empty word; true
    // when the whole sequence can vanish.
    bool FirstOfSequence(typename std::vector<Symbol>::const_iterator first,
                         typename std::vector<Symbol>::const_iterator last, TerminalSet& out,
                         std::set<RuleNumber>& inProgress);
    const TerminalSet& FirstOfRule(RuleNumber rule, std::set<RuleNumber>& inProgress);
    const TerminalSet& FollowOf(NonTerminalT nonTerminal, std::set<NonTerminalT>& inProgress,
                                std::map<NonTerminalT, TerminalSet>& done);
    void InsertCell(NonTerminalT nonTerminal, const Terminal& terminal, RuleNumber rule)
    {
        m_ParseTable.emplace(std::make_pair(nonTerminal, terminal), rule);
    }

    RuleNumber m_NextRule = 0;
    std::map<RuleNumber, Production> m_Rules;
    TokenT m_EmptyToken{};
    std::map<NonTerminalT, std::vector<RuleNumber>> m_RulesByNonTerminal;
    std::map<RuleNumber, TerminalSet> m_FirstByRule;
    std::map<RuleNumber, TerminalSet> m_FollowByRule;
    std::map<std::pair<NonTerminalT, Terminal>, RuleNumber> m_ParseTable;
    std::vector<TokenT> m_StartTokens;
    std::vector<TokenT> m_TableTokens;
};

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
void LLInstance<TokenT, NonTerminalT, ActionT, InputIteratorT>::Compile(TokenT emptyToken)
{
    m_EmptyToken = emptyToken;
    m_NextRule = 0;
    m_Rules.clear();
    m_RulesByNonTerminal.clear();
    m_FirstByRule.clear();
    m_FollowByRule.clear();
    m_ParseTable.clear();
    m_StartTokens.clear();
    m_TableTokens.clear();
    LoadGrammar();

    for (const auto& [number, production] : m_Rules)
        m_RulesByNonTerminal[production.lhs].push_back(number);

    for (const auto& rule : m_Rules) {
        std::set<RuleNumber> inProgress;
        FirstOfRule(rule.first, inProgress);
    }

    std::map<NonTerminalT, TerminalSet> follows;
    for (const auto& [number, production] : m_Rules) {
        if (m_FirstByRule[number].count(EmptyWord()) != 0) {
            std::set<NonTerminalT> inProgress;
            m_FollowByRule[number] = FollowOf(production.lhs, inProgress, follows);
        }
    }

    // In rule order, FIRST before FOLLOW: the first insertion of a cell
    // wins, so on a conflict the lower-numbered rule keeps it.
    for (const auto& [number, production] : m_Rules) {
        const TerminalSet& first = m_FirstByRule[number];
        for (const Terminal& terminal : first)
            InsertCell(production.lhs, terminal, number);
        if (first.count(EmptyWord()) != 0)
            for (const Terminal& terminal : m_FollowByRule[number])
                InsertCell(production.lhs, terminal, number);
    }

    if (!m_Rules.empty())
        for (const Terminal& terminal : m_FirstByRule[m_Rules.begin()->first])
            if (!terminal.isEnd)
                m_StartTokens.push_back(terminal.token);

    std::set<TokenT> tableTokens;
    for (const auto& cell : m_ParseTable) {
        const Terminal& terminal = cell.first.second;
        if (!terminal.isEnd && !(terminal.token == m_EmptyToken) && tableTokens.insert(terminal.token).second)
            m_TableTokens.push_back(terminal.token);
    }
}

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
bool LLInstance<TokenT, NonTerminalT, ActionT, InputIteratorT>::FirstOfSequence(
    typename std::vector<Symbol>::const_iterator first, typename std::vector<Symbol>::const_iterator last,
    TerminalSet& out, std::set<RuleNumber>& inProgress)
{
    for (; first != last; ++first) {
        if (first->isTerminal) {
            out.insert(first->isEnd ? Terminal{TokenT{}, true} : Terminal{first->token, false});
            return false;
        }
        bool vanishes = false;
        const auto rules = m_RulesByNonTerminal.find(first->nonTerminal);
        if (rules != m_RulesByNonTerminal.end()) {
            for (const RuleNumber rule : rules->second) {
                for (const Terminal& terminal : FirstOfRule(rule, inProgress)) {
                    if (terminal == EmptyWord())
                        vanishes = true;
                    else
                        out.insert(terminal);
                }
            }
        }
        if (!vanishes)
            return false;
    }
    return true;
}

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
auto LLInstance<TokenT, NonTerminalT, ActionT, InputIteratorT>::FirstOfRule(RuleNumber rule,
                                                                           std::set<RuleNumber>& inProgress)
    -> const TerminalSet&
{
    const auto known = m_FirstByRule.find(rule);
    if (known != m_FirstByRule.end())
        return known->second;
    if (!inProgress.insert(rule).second)
        throw GrammarException(u"The grammar is left-recursive");
    const std::vector<Symbol>& rhs = m_Rules.at(rule).rhs;
    TerminalSet first;
    if (FirstOfSequence(rhs.begin(), rhs.end(), first, inProgress))
        first.insert(EmptyWord());
    inProgress.erase(rule);
    return m_FirstByRule.emplace(rule, std::move(first)).first->second;
}

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
auto LLInstance<TokenT, NonTerminalT, ActionT, InputIteratorT>::FollowOf(NonTerminalT nonTerminal,
                                                                        std::set<NonTerminalT>& inProgress,
                                                                        std::map<NonTerminalT, TerminalSet>& done)
    -> const TerminalSet&
{
    const auto known = done.find(nonTerminal);
    if (known != done.end())
        return known->second;
    if (!inProgress.insert(nonTerminal).second)
        throw GrammarException(u"The grammar's FOLLOW sets depend on themselves");
    TerminalSet follow;
    std::set<NonTerminalT> followed;
    for (const auto& [number, production] : m_Rules) {
        const std::vector<Symbol>& rhs = production.rhs;
        for (auto symbol = rhs.begin(); symbol != rhs.end(); ++symbol) {
            if (symbol->isTerminal || symbol->nonTerminal != nonTerminal)
                continue;
            std::set<RuleNumber> noRules;
            if (FirstOfSequence(symbol + 1, rhs.end(), follow, noRules) && followed.insert(production.lhs).second)
                for (const Terminal& terminal : FollowOf(production.lhs, inProgress, done))
                    follow.insert(terminal);
        }
    }
    inProgress.erase(nonTerminal);
    return done.emplace(nonTerminal, std::move(follow)).first->second;
}

template <class TokenT, class NonTerminalT, class ActionT, class InputIteratorT>
int LLInstance<TokenT, NonTerminalT, ActionT, InputIteratorT>::Parse(InputIteratorT begin, InputIteratorT end,
                                                                     Trace& trace) const
{
    trace.clear();
    if (m_Rules.empty())
        return 0;
    const std::vector<Symbol>& startRule = m_Rules.begin()->second.rhs;
    std::vector<Symbol> stack(startRule.rbegin(), startRule.rend());
    const Terminal endTerminal{TokenT{}, true};
    Trace applied;
    InputIteratorT position = begin;
    int consumed = 0;
    int accepted = 0;

    while (!stack.empty()) {
        const Symbol top = stack.back();
        const bool atEnd = position == end;
        if (top.isTerminal && top.isEnd) {
            if (atEnd) {
                accepted = consumed;
                trace = applied;
            }
            break;
        }
        if (top.isTerminal) {
            if (atEnd || !(top.token == *position))
                break;
            stack.pop_back();
            ++position;
            ++consumed;
            // Complete when everything left above the end marker can end
            // the input.
            bool complete = true;
            for (auto symbol = stack.rbegin(); symbol != stack.rend() && complete; ++symbol) {
                if (symbol->isTerminal && symbol->isEnd)
                    break;
                complete = !symbol->isTerminal && TableEntry(symbol->nonTerminal, endTerminal) != nullptr;
            }
            if (complete) {
                accepted = consumed;
                trace = applied;
            }
            continue;
        }
        const RuleNumber* rule = nullptr;
        bool byEnd = false;
        if (atEnd) {
            rule = TableEntry(top.nonTerminal, endTerminal);
            byEnd = rule != nullptr;
            if (rule == nullptr)
                rule = TableEntry(top.nonTerminal, Terminal{TokenT{}, false});
        } else {
            rule = TableEntry(top.nonTerminal, Terminal{*position, false});
        }
        if (rule == nullptr)
            break;
        const Production& production = m_Rules.at(*rule);
        stack.pop_back();
        stack.insert(stack.end(), production.rhs.rbegin(), production.rhs.rend());
        if (!byEnd)
            applied.emplace_back(production.action, *rule);
    }
    return accepted;
}

} // namespace VorskLanguage::Durnival
