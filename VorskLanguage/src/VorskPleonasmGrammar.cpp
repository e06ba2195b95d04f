// The pleonasm grammar's rules.

#include <VorskLanguage/VorskPleonasmGrammar.h>

namespace VorskLanguage {

namespace Durnival {
// Describes pleonasms as a small LL grammar over word categories instead of words, so the
// language's word lists stay outside the rules. LoadGrammar supplies the rules and the constructor
// compiles them, with EMPTY handed over as the token that stands for no input. The explicit
// instantiation here puts the parser template's code for this token type into this translation
// unit.
template class LLInstance<Quorin::PleonasmToken, int, int, const Quorin::PleonasmToken*>;
}

namespace Quorin {

PleonasmGrammar::PleonasmGrammar()
{
    Compile(PleonasmToken::EMPTY);
}

PleonasmGrammar::~PleonasmGrammar() = default;

void PleonasmGrammar::LoadGrammar()
{
    // The nonterminals.
    enum : int {
        PLEONASM = 0,
        OPTIONAL_PRE_VERB = 1,
        OPTIONAL_APOSTROPHE = 2,
        STATE_VERB_PART = 3,
        ATTRIBUTE_PART = 4,
        NEGATION_FIRST = 5,
        OPTIONAL_ADVERB = 6,
        ADVERB_FIRST = 7,
        OPTIONAL_NEGATION = 8,
        ATTRIBUTE = 9,
    };
    using K = PleonasmToken;
    AddRule(START_SYMBOL, {N(PLEONASM), End()}, 0);                                      // 0
    // MARKER PRE_VERB APOSTROPHE STATE_VERB ATTRIBUTE, for instance, derives through rules 1, 3,
    // 5, 7, 10 and 17.
    AddRule(PLEONASM, {T(K::MARKER), N(OPTIONAL_PRE_VERB), N(STATE_VERB_PART)}, 0);       // 1
    // The contracted marker goes straight to the attribute part, so a STATE_VERB after it is not
    // accepted.
    AddRule(PLEONASM, {T(K::MARKER_CONTRACTED), N(ATTRIBUTE_PART)}, 0);                   // 2
    AddRule(OPTIONAL_PRE_VERB, {T(K::PRE_VERB), N(OPTIONAL_APOSTROPHE)}, 0);              // 3
    AddRule(OPTIONAL_PRE_VERB, {}, 0);                                                    // 4
    AddRule(OPTIONAL_APOSTROPHE, {T(K::APOSTROPHE)}, 0);                                  // 5
    AddRule(OPTIONAL_APOSTROPHE, {}, 0);                                                  // 6
    AddRule(STATE_VERB_PART, {T(K::STATE_VERB), N(ATTRIBUTE_PART)}, 0);                   // 7
    // The three alternatives start with POST_VERB, ADVERB and ATTRIBUTE, so one token of
    // look-ahead picks the rule; a new alternative must keep these first tokens distinct.
    AddRule(ATTRIBUTE_PART, {N(NEGATION_FIRST), N(ATTRIBUTE)}, 0);                        // 8
    AddRule(ATTRIBUTE_PART, {N(ADVERB_FIRST), N(ATTRIBUTE)}, 0);                          // 9
    AddRule(ATTRIBUTE_PART, {N(ATTRIBUTE)}, 0);                                           // 10
    AddRule(NEGATION_FIRST, {T(K::POST_VERB), N(OPTIONAL_ADVERB)}, 0);                    // 11
    AddRule(OPTIONAL_ADVERB, {T(K::ADVERB)}, 0);                                          // 12
    AddRule(OPTIONAL_ADVERB, {}, 0);                                                      // 13
    AddRule(ADVERB_FIRST, {T(K::ADVERB), N(OPTIONAL_NEGATION)}, 0);                       // 14
    AddRule(OPTIONAL_NEGATION, {T(K::POST_VERB)}, 0);                                     // 15
    AddRule(OPTIONAL_NEGATION, {}, 0);                                                    // 16
    AddRule(ATTRIBUTE, {T(K::ATTRIBUTE)}, 0);                                             // 17
}

} // namespace Quorin

} // namespace VorskLanguage
