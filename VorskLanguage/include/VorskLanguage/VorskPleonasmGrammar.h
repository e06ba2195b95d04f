#pragma once
// The pleonasm grammar: impersonal constructions such as "it is clear",
// "it's not really clear" or "il n'est pas clair", in which the pronoun is an
// empty subject rather than a reference to something said before.
//
// The rhetorical-marker disambiguation turns a marker word and up to five
// following tokens into pleonasm token kinds and parses them; a result
// above 0 is the length of the construction the marker opens.
//
// The language: kind MARKER, optionally PRE_VERB itself optionally followed
// by APOSTROPHE, then STATE_VERB; or MARKER_CONTRACTED alone; then an
// optional modifier (POST_VERB optionally followed by ADVERB, or ADVERB
// optionally followed by POST_VERB); and finally ATTRIBUTE.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskLLInstance.h>

#include <cstdint>

namespace VorskLanguage::Quorin {

// The kind of one token for the grammar. EMPTY is the grammar's empty word.
enum class PleonasmToken : std::int32_t {
    EMPTY = 0,
    MARKER = 1,             // marker word of rhetorical status 16 ("it", "il")
    STATE_VERB = 2,         // "is", "was", "est", "semble"...
    PRE_VERB = 3,           // "could", "would", "n", "ne"...
    POST_VERB = 4,          // "no", "not", "pas", "jamais"...
    ADVERB = 5,
    ATTRIBUTE = 6,          // "clear", "difficult", "clair"...
    APOSTROPHE = 7,         // an apostrophe punctuation token
    MARKER_CONTRACTED = 8,  // marker word of rhetorical status 32 ("it's")
};

}  // namespace VorskLanguage::Quorin

// Instantiated once, in the library, before the grammar derives from it.
namespace VorskLanguage::Durnival {
extern template class VORSKLANGUAGE_EXPORT LLInstance<Quorin::PleonasmToken, int, int, const Quorin::PleonasmToken*>;
}

namespace VorskLanguage::Quorin {

using PleonasmEngine = Durnival::LLInstance<PleonasmToken, int, int, const PleonasmToken*>;

class VORSKLANGUAGE_EXPORT PleonasmGrammar : public PleonasmEngine {
public:
    // Compiles the grammar with the empty token EMPTY.
    PleonasmGrammar();
    PleonasmGrammar(const PleonasmGrammar&) = default;
    PleonasmGrammar& operator=(const PleonasmGrammar&) = default;
    ~PleonasmGrammar() override;

private:
    void LoadGrammar() override;
};

}  // namespace VorskLanguage::Quorin
