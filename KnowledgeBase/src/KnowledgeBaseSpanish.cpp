// The Spanish knowledge: its short word lists, part of speech, verb rules,
// key-phrase weights, rhetorical markers and ending tests. The long lists
// are generated from Debian data (KnowledgeBaseGenerated.h).

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include "KnowledgeBaseGenerated.h"

#include <iterator>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

namespace SpanishTables {

// Read in three places: the part-of-speech map, the prepositions slot and the valid rhetorical
// words. An edit here changes all three, and the same holds for the four determinant lists and
// PRONOUNS.
const char16_t* const PREPOSITIONS[] = {
    u"sobre", u"en", u"dentro", u"debajo", u"detras", u"delante", u"de",
};

const char16_t* const DEFINITE_DETERMINANTS[] = {
    u"el", u"la", u"las", u"los",
};

const char16_t* const INDEFINITE_DETERMINANTS[] = {
    u"un", u"una", u"unas", u"unos", u"algun", u"alguna", u"algunos", u"algunas",
};

const char16_t* const DEMONSTRATIVE_DETERMINANTS[] = {
    u"esta", u"este", u"esto", u"estas", u"estos", u"esa", u"ese", u"esas", u"esos", u"aquel", u"aquella",
    u"aquellos", u"aquellas",
};

// "tu" stands both here and in PRONOUNS, so v_InitPartOfSpeech hands it to AddPOS twice, once as
// POS_POSSESSIVE_DET and once as POS_PRONOUN.
const char16_t* const POSSESSIVE_DETERMINANTS[] = {
    u"mi", u"tu", u"su", u"mis", u"tus", u"sus", u"mestro", u"mestros", u"mestra", u"mestras", u"vuestro",
    u"vuestros", u"vestra", u"vuestras",
};

const char16_t* const PRONOUNS[] = {
    u"yo", u"tu", u"vos", u"ella", u"nosotros", u"nosotras", u"vosotros", u"vosotras", u"ellos", u"ellas",
    u"usted", u"ustedes",
};

const char16_t* const CONJUNCTIONS[] = {
    u"y", u"o",
};

// Goes to the part-of-speech map and its own slot. Like CONJUNCTIONS, it is not inserted by
// v_InitValidRhetoricalWords, though words such as "no" and "que" still enter that set through the
// markers that contain them.
const char16_t* const CLITICS[] = {
    u"no", u"os", u"me", u"te", u"se", u"nos", u"que", u"quien", u"le", u"les",
};

// Fills the numbers slot only; v_InitPartOfSpeech gives these words no part of speech.
const char16_t* const NUMBERS[] = {
    u"billon", u"catorce", u"cero", u"cien", u"cienmil", u"cinco", u"cincuenta", u"cuarenta", u"cuatro",
    u"diecinueve", u"dieciocho", u"diecisies", u"diecisiete", u"diez", u"diezmil", u"doce", u"dos", u"mil",
    u"millon", u"noventa", u"nueve", u"ochenta", u"ocho", u"once", u"quince", u"seis", u"sesenta", u"setenta",
    u"siete", u"trece", u"treinta", u"tres", u"uno", u"veinte", u"veinteuno",
};

// Holds the same four words as ENTITY_MIDDLE_WORDS, but each list has its own flag and its own
// slot, so one can change without the other. A word meant for both has to be added twice.
const char16_t* const NOUN_PHRASE_MIDDLE_WORDS[] = {
    u"a", u"al", u"de", u"del",
};

const char16_t* const ENTITY_MIDDLE_WORDS[] = {
    u"a", u"al", u"de", u"del",
};

// Each entry contains the text of a rhetorical marker: "a fin de semana" holds "a fin de", and "se
// acerca de" holds "acerca de". When a marker is added or removed below, check whether entries
// here are affected.
const char16_t* const SENTENTIAL_EXPRESSIONS[] = {
    u"luego de", u"desde luego", u"un primero", u"lo primero", u"el primero", u"sobre todo lo", u"el dado que",
    u"a fin de a\u00F1o", u"a fin de mes", u"a fin de verano", u"a fin de oto\u00F1o", u"a fin de invierno",
    u"a fin de primavera", u"a fin de semana", u"se acerca de", u"te acerca de", u"lo acerca de",
    u"la acerca de", u"los acerca de", u"las acerca de", u"nos acerca de", u"os acerca de",
};

// Each row is a marker text and the four numbers stored with it. The text becomes the map key, so
// it must appear only once. A longer marker is a separate key with its own numbers: "en
// conclusion" has {1, 1, 2, 0}, while "en conclusion de" has {2, 2, 2, 36}. Where a word is listed
// with and without its accent, as "despues" is, both rows carry the same numbers and have to be
// changed together.
const RhetoricalRow RHETORICAL_MARKERS[] = {
    {u"a pesar de ello", {1, 1, 2, 0}},
    {u"a primera vista", {1, 1, 2, 0}},
    {u"a priori", {1, 1, 2, 0}},
    {u"a proposito", {1, 1, 2, 6}},
    {u"a veces", {1, 1, 2, 0}},
    {u"ademas", {1, 1, 2, 0}},
    {u"ahora bien", {1, 1, 2, 0}},
    {u"al contrario", {1, 1, 2, 0}},
    {u"asi", {1, 1, 2, 0}},
    {u"aun cuando", {2, 2, 2, 0}},
    {u"aunque", {2, 2, 2, 0}},
    {u"cuando", {2, 2, 2, 0}},
    {u"de ahora en adelante", {1, 1, 2, 0}},
    {u"de ahi en adelante", {1, 1, 2, 0}},
    {u"de aqui en adelante", {1, 1, 2, 0}},
    {u"de alla en adelante", {1, 1, 2, 0}},
    {u"de aca en adelante", {1, 1, 2, 0}},
    {u"de hecho", {1, 1, 2, 0}},
    {u"despues", {1, 1, 2, 36}},
    {u"despu\u00E9s", {1, 1, 2, 36}},
    {u"desde ahora", {1, 1, 2, 0}},
    {u"en cambio", {1, 1, 2, 36}},
    {u"en conclusion", {1, 1, 2, 0}},
    {u"en consecuencia", {1, 1, 2, 0}},
    {u"en conclusion de", {2, 2, 2, 36}},
    {u"en consecuencia de", {2, 2, 2, 36}},
    {u"en cuanto a", {2, 2, 2, 0}},
    {u"en efecto", {1, 1, 2, 0}},
    {u"en otras palabras", {1, 1, 2, 0}},
    {u"en particular", {1, 1, 2, 0}},
    {u"en primer lugar", {1, 1, 2, 0}},
    {u"en resumen", {1, 1, 2, 0}},
    {u"en segundo lugar", {1, 1, 2, 0}},
    {u"en total", {1, 1, 2, 0}},
    {u"esencialmente", {1, 1, 2, 0}},
    {u"finalmente", {1, 1, 2, 0}},
    {u"igualmente", {1, 1, 2, 36}},
    {u"luego", {1, 1, 2, 0}},
    {u"mientras", {2, 2, 2, 0}},
    {u"no obstante", {2, 2, 2, 0}},
    {u"pero", {2, 1, 2, 0}},
    {u"por consiguiente", {1, 1, 2, 0}},
    {u"por ejemplo", {1, 1, 2, 0}},
    {u"por fin", {1, 1, 2, 0}},
    {u"por lo tanto", {1, 1, 2, 68}},
    {u"por otra parte", {1, 1, 2, 68}},
    {u"por otro lado", {1, 1, 2, 68}},
    {u"por ultimo", {1, 1, 2, 0}},
    {u"por un lado", {1, 1, 2, 128}},
    {u"porque", {2, 2, 2, 0}},
    {u"primero", {1, 1, 2, 0}},
    {u"principalmente", {1, 1, 2, 0}},
    {u"prueba es que", {2, 1, 2, 0}},
    {u"pues", {1, 1, 2, 0}},
    {u"puesto que", {2, 2, 2, 0}},
    {u"salvo que", {2, 2, 2, 0}},
    {u"segun", {2, 2, 2, 0}},
    {u"seguro", {1, 1, 2, 36}},
    {u"sin embargo", {1, 1, 2, 0}},
    {u"en tanto", {1, 1, 2, 36}},
    {u"sobre todo que", {2, 1, 2, 0}},
    {u"tambien", {1, 1, 2, 0}},
    {u"tambi\u00E9n", {1, 1, 2, 0}},
    {u"total", {1, 1, 2, 36}},
    {u"ya que", {2, 2, 2, 0}},
    {u"a pesar de", {2, 2, 2, 0}},
    {u"por el contrario", {1, 1, 2, 0}},
    {u"ademas de", {2, 2, 2, 0}},
    {u"al contrario de", {2, 2, 2, 0}},
    {u"despues de", {2, 2, 2, 36}},
    {u"luego de", {2, 2, 2, 36}},
    {u"de ahi a que", {2, 2, 2, 0}},
    {u"enseguida", {1, 1, 2, 0}},
    {u"empero", {1, 1, 2, 0}},
    {u"a proposito de", {2, 2, 2, 0}},
    {u"en resumen de", {2, 2, 2, 0}},
    {u"al final", {1, 1, 2, 36}},
    {u"en suma", {1, 1, 2, 0}},
    {u"seguro que", {2, 1, 2, 0}},
    {u"sobre todo", {1, 1, 2, 36}},
    {u"total que", {2, 1, 2, 0}},
    {u"de aqui a que", {2, 2, 2, 0}},
    {u"hablando de", {2, 2, 2, 36}},
    {u"desde luego", {1, 1, 2, 0}},
    {u"sino", {1, 1, 2, 0}},
    {u"encima", {1, 1, 2, 36}},
    {u"encima de", {2, 2, 2, 36}},
    {u"dado que", {2, 2, 2, 0}},
    {u"debido a", {2, 2, 2, 36}},
    {u"todavia", {1, 1, 2, 0}},
    {u"de pronto", {1, 1, 2, 0}},
    {u"de todos modos", {1, 1, 2, 0}},
    {u"de manera que", {2, 2, 2, 0}},
    {u"de modo que", {2, 2, 2, 0}},
    {u"a fin de", {2, 2, 2, 0}},
    {u"o sea", {2, 1, 2, 0}},
    {u"a condicion de", {2, 2, 2, 0}},
    {u"a menos de", {2, 2, 2, 256}},
    {u"por culpa de", {2, 2, 2, 0}},
    {u"acerca de", {2, 2, 2, 0}},
    {u"antes", {1, 1, 2, 36}},
    {u"antes de", {2, 2, 2, 36}},
    {u"hasta que", {2, 2, 2, 0}},
    {u"hasta", {2, 2, 2, 0}},
    {u"de cualquier manera", {1, 1, 2, 0}},
    {u"de cualquier modo", {1, 1, 2, 0}},
    {u"de todas maneras", {1, 1, 2, 0}},
    {u"en vez de", {2, 2, 2, 0}},
    {u"o sea que", {2, 1, 2, 0}},
    {u"de esta manera", {1, 1, 2, 36}},
    {u"de este modo", {1, 1, 2, 36}},
    {u"a fin de cuentas", {1, 1, 2, 0}},
    {u"a menos que", {2, 2, 2, 0}},
};

} // namespace SpanishTables

// Expands to two arguments, the array and its length, so VORSK_KB_LIST(CONJUNCTIONS) passes a
// count of 2. The count follows the array when words are added or removed. It needs a real array
// from SpanishTables, since std::size does not accept a plain pointer.
#define VORSK_KB_LIST(array) SpanishTables::array, static_cast<std::uint32_t>(std::size(SpanishTables::array))

Spanish::Spanish()
{
    // Init() is called here and not left to a base constructor, because a virtual call made while
    // a base is being constructed does not reach the overrides of Spanish. For the same reason,
    // overrides in a class derived from Spanish would not be reached by this call.
    Init();
}

bool Spanish::IsVerbSuffix(const std::u16string& word) const
{
    // The word goes to the generated matcher exactly as given. Nothing here folds case or accents,
    // so the caller must pass the spelling that the matcher expects.
    return kSpanishVerb.Accepts(word);
}

bool Spanish::IsAmbiguousVerbSuffix(const std::u16string& word) const
{
    // Uses a matcher of its own and does not consult IsVerbSuffix, so a caller that needs both
    // answers has to ask both.
    return kSpanishAmbiguousVerb.Accepts(word);
}

bool Spanish::IsAdjectiveSuffix(const std::u16string& word) const
{
    return kSpanishAdjective.Accepts(word);
}

// These slots take generated tables, so their words change through the generator and not here.
// kSpanishAdverbs is also read by v_InitPartOfSpeech and v_InitValidRhetoricalWords.
VORSK_KB_SET_SLOT(Spanish, v_InitStopWords, kSpanishStopWords)
VORSK_KB_SET_SLOT(Spanish, v_InitStopPhrases, kSpanishStopPhrases)
VORSK_KB_SET_SLOT(Spanish, v_InitAbbreviations, kSpanishAbbreviations)
VORSK_KB_SET_SLOT(Spanish, v_InitAdverbs, kSpanishAdverbs)
VORSK_KB_SET_SLOT(Spanish, v_InitSureVerbs, kSpanishSureVerbs)
VORSK_KB_SET_SLOT(Spanish, v_InitAmbiguousWords, kSpanishAmbiguousWords)
VORSK_KB_SET_SLOT(Spanish, v_InitExceptionVerbs, kSpanishExceptionVerbs)
VORSK_KB_SET_SLOT(Spanish, v_InitAdjectives, kSpanishAdjectives)
VORSK_KB_SET_SLOT(Spanish, v_InitConsonantSequences, kSpanishConsonantSequences)
VORSK_KB_SET_SLOT(Spanish, v_InitVowelSequences, kSpanishVowelSequences)

void Spanish::v_InitPartOfSpeech(PartOfSpeechMap& map)
{
    // A word found in several lists is passed once for each, with a different flag every time.
    // "de" goes in as POS_PREPOSITION here, then as NP_MIDDLE_WORD and ENTITY_MIDDLE_WORD at the
    // end.
    AddPOS(map, VORSK_KB_LIST(PREPOSITIONS), POS_PREPOSITION);
    // The adverbs are a generated block that carries its own count, so they are passed without
    // VORSK_KB_LIST.
    AddPOS(map, kSpanishAdverbs, ADVERB);
    AddPOS(map, VORSK_KB_LIST(DEFINITE_DETERMINANTS), POS_DEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(INDEFINITE_DETERMINANTS), POS_INDEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS), POS_DEMONSTRATIVE_DET);
    AddPOS(map, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS), POS_POSSESSIVE_DET);
    AddPOS(map, VORSK_KB_LIST(PRONOUNS), POS_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(CONJUNCTIONS), POS_CONJUNCTION);
    AddPOS(map, VORSK_KB_LIST(CLITICS), POS_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS), NP_MIDDLE_WORD);
    AddPOS(map, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS), ENTITY_MIDDLE_WORD);
}

// These slots reuse the arrays given to AddPOS above, which keeps the plain lists and the
// part-of-speech map in step. NUMBERS and SENTENTIAL_EXPRESSIONS are the exceptions, with a slot
// but no flag.
VORSK_KB_SET_SLOT(Spanish, v_InitPrepositions, VORSK_KB_LIST(PREPOSITIONS))
VORSK_KB_SET_SLOT(Spanish, v_InitDefiniteDeterminants, VORSK_KB_LIST(DEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(Spanish, v_InitIndefiniteDeterminants, VORSK_KB_LIST(INDEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(Spanish, v_InitDemonstrativeDeterminants, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(Spanish, v_InitPossessiveDeterminants, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(Spanish, v_InitPronouns, VORSK_KB_LIST(PRONOUNS))
VORSK_KB_SET_SLOT(Spanish, v_InitConjunctions, VORSK_KB_LIST(CONJUNCTIONS))
VORSK_KB_SET_SLOT(Spanish, v_InitClitiques, VORSK_KB_LIST(CLITICS))
VORSK_KB_SET_SLOT(Spanish, v_InitNumbers, VORSK_KB_LIST(NUMBERS))
VORSK_KB_SET_SLOT(Spanish, v_InitNounPhraseMiddleWords, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(Spanish, v_InitEntityMiddleWords, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(Spanish, v_InitSententialExpressions, VORSK_KB_LIST(SENTENTIAL_EXPRESSIONS))

void Spanish::v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules)
{
    using enum DisambiguationCondition::Kind;
    // The assignment replaces whatever the vector held. Both rules pair a neighbour's part of
    // speech with the ending "mente", as in "claramente"; the first looks at the previous word,
    // the second at the next. A part-of-speech condition fills the mask and leaves the text empty,
    // a suffix condition does the reverse. The masks are literals, so they will not follow a
    // renumbering of the part-of-speech flags.
    rules = {
        {true, {{COND_PREV_WORD_POS, 0x400200, 0, u""}, {COND_SUFFIX, 0, 0, u"mente"}}},
        {true, {{COND_NEXT_WORD_POS, 0x1E, 0, u""}, {COND_SUFFIX, 0, 0, u"mente"}}},
    };
}

void Spanish::v_InitKeyPhraseParamaters(KeyPhraseParams& parameters)
{
    // The values bind by position, so reordering or inserting a field in KeyPhraseParams means
    // reordering them here too.
    parameters = {3.8, 2.8, 3.2, 207, 2.6, 1821, 1.0, 1.4, 12, 2.0};
}

// The given words, adverbs, prepositions, determinants, pronouns, pleonasm
// attributes and the words of the rhetorical markers.
void Spanish::v_InitValidRhetoricalWords(WordSet& set)
{
    // The generated blocks go in before the short lists because a block is indexed without a
    // duplicate check, while a single word is skipped if already present. In the reverse order,
    // shared words would be indexed twice.
    set.Insert(kSpanishValidRhetoricalWords);
    set.Insert(kSpanishAdverbs);
    set.Insert(VORSK_KB_LIST(PREPOSITIONS));
    set.Insert(VORSK_KB_LIST(DEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(INDEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(POSSESSIVE_DETERMINANTS));
    // "tu" is already in the set from the possessives, so its second insertion does nothing.
    set.Insert(VORSK_KB_LIST(PRONOUNS));
    // Reads the same table as v_InitRhetoricalInformations, so a new marker brings its words into
    // this set without another edit.
    for (const RhetoricalRow& row : SpanishTables::RHETORICAL_MARKERS)
        InsertWordsOf(row.text, set);
}

void Spanish::v_InitRhetoricalInformations(RhetoricalMap& map)
{
    // Keyed by the whole marker text, unlike the set above, which takes the separate words.
    for (const RhetoricalRow& row : SpanishTables::RHETORICAL_MARKERS)
        map.emplace(row.text, row.information);
}

#undef VORSK_KB_LIST

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
