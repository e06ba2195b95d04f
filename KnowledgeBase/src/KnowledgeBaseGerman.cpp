// The German (written without umlauts and sharp s) knowledge: its short word lists, part of speech, verb rules,
// key-phrase weights, rhetorical markers and ending tests. The long lists
// are generated from Debian data (KnowledgeBaseGenerated.h).

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include "KnowledgeBaseGenerated.h"

#include <iterator>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

namespace GermanTables {

// Supplies the German side of a language object in the same way as the French source: constant
// arrays, and slot overrides that copy them into the sets, the part-of-speech map, the verb rules
// and the marker table during Init. Many words sit in several arrays on purpose, since determiner
// and pronoun forms coincide, and their bits are combined. Spelling is the main rule to keep: an
// umlaut becomes its plain vowel and a sharp s becomes ss, as in fur, wahrend and dreissig, so a
// word must be folded the same way before it is looked up.
const char16_t* const PREPOSITIONS[] = {
    u"am", u"an", u"auf", u"aus", u"ausser", u"bei", u"beieinander", u"beim", u"bis", u"dank", u"durch",
    u"entlang", u"fur", u"gegen", u"gegenuber", u"gen", u"hinter", u"im", u"in", u"mit", u"nach", u"ohne",
    u"seit", u"sobald", u"um", u"unter", u"von", u"vor", u"vorne", u"wahrend", u"zu", u"zum", u"zur",
    u"zwischen",
};

// der and des are also middle words in both lists below, and das is a demonstrative pronoun too,
// so these three carry more than the determinant bit.
const char16_t* const DEFINITE_DETERMINANTS[] = {
    u"das", u"dem", u"den", u"der", u"des", u"die",
};

// Besides the forms of ein, this holds those of einige, manche and welche, so the welche forms are
// tagged as indefinite determinants and not as pronouns.
const char16_t* const INDEFINITE_DETERMINANTS[] = {
    u"ein", u"eine", u"einem", u"einen", u"einer", u"einige", u"einigem", u"einigen", u"einiger", u"einiges",
    u"manche", u"manchem", u"manchen", u"mancher", u"manches", u"welche", u"welchem", u"welchen", u"welcher",
    u"welches",
};

// DEMONSTRATIVE_PRONOUNS repeats these seventeen words and adds das; a form added to one list
// normally belongs in the other.
const char16_t* const DEMONSTRATIVE_DETERMINANTS[] = {
    u"dasselbe", u"demselben", u"denselben", u"desselben", u"dies", u"diese", u"dieselbe", u"dieselben",
    u"diesem", u"diesen", u"dieser", u"dieses", u"jene", u"jenem", u"jenen", u"jener", u"jenes",
};

// The forms from euch to eures, ihr to ihres and unser to unseres are in PRONOUNS as well and get
// both bits. The forms of dein, mein and sein are in this list only, so they are never tagged as
// pronouns.
const char16_t* const POSSESSIVE_DETERMINANTS[] = {
    u"dein", u"deine", u"deinem", u"deinen", u"deiner", u"deines", u"euch", u"euer", u"eure", u"eurem",
    u"euren", u"eurer", u"eures", u"ihr", u"ihre", u"ihrem", u"ihren", u"ihrer", u"ihres", u"mein", u"meine",
    u"meinem", u"meinen", u"meiner", u"meines", u"sein", u"seine", u"seinem", u"seinen", u"seiner", u"seines",
    u"unser", u"unsere", u"unserem", u"unseren", u"unserer", u"unseres",
};

// all is the one entry that QUANTIFIER_PRONOUNS does not have; the other ten words get both
// quantifier bits.
const char16_t* const QUANTIFIER_DETERMINANTS[] = {
    u"jeder", u"jede", u"jedes", u"jedem", u"jeden", u"alle", u"alles", u"allem", u"allen", u"aller", u"all",
};

// Personal pronouns together with the inflected euer, ihr and unser forms shared with the
// possessive determinants. The CLITICS are drawn from this list.
const char16_t* const PRONOUNS[] = {
    u"dich", u"dir", u"du", u"er", u"es", u"euch", u"euer", u"eure", u"eurem", u"euren", u"eurer", u"eures",
    u"ich", u"ihr", u"ihre", u"ihrem", u"ihren", u"ihrer", u"ihres", u"man", u"mich", u"mir", u"sich", u"sie",
    u"uns", u"unser", u"unsere", u"unserem", u"unseren", u"unserer", u"unseres", u"wir",
};

const char16_t* const DEMONSTRATIVE_PRONOUNS[] = {
    u"das", u"dasselbe", u"demselben", u"denselben", u"desselben", u"dies", u"diese", u"dieselbe",
    u"dieselben", u"diesem", u"diesen", u"dieser", u"dieses", u"jene", u"jenem", u"jenen", u"jener", u"jenes",
};

// Only the two forms that cannot stand before a noun; the forms shared with determinants are
// tagged through POSSESSIVE_DETERMINANTS and PRONOUNS.
const char16_t* const POSSESSIVE_PRONOUNS[] = {
    u"deins", u"meins",
};

const char16_t* const QUANTIFIER_PRONOUNS[] = {
    u"jeder", u"jede", u"jedes", u"jedem", u"jeden", u"alle", u"alles", u"allem", u"allen", u"aller",
};

const char16_t* const CONJUNCTIONS[] = {
    u"und", u"oder",
};

// Each of these is in PRONOUNS too, so a clitic always has at least those two bits. euch and ihr
// have a third as possessive determinants.
const char16_t* const CLITICS[] = {
    u"dich", u"dir", u"du", u"er", u"es", u"euch", u"ich", u"ihr", u"man", u"mich", u"mir", u"sich", u"sie",
    u"uns", u"wir",
};

// hundert, tausend, million and their compounds stand here among the plain numbers, where French
// keeps such words in a multiplicator list. The entries fill the numbers set and add no
// part-of-speech bit.
const char16_t* const NUMBERS[] = {
    u"null", u"eins", u"zwei", u"drei", u"vier", u"funf", u"sechs", u"sieben", u"acht", u"neun", u"zehn",
    u"elf", u"zwolf", u"dreizehn", u"vierzehn", u"funfzehn", u"sechzehn", u"siebzehn", u"achtzehn",
    u"neunzehn", u"zwanzig", u"dreissig", u"vierzig", u"funfzig", u"sechzig", u"siebzig", u"achtzig",
    u"neunzig", u"hundert", u"einhundert", u"tausend", u"eintausend", u"zehntausend", u"hunderttausend",
    u"million", u"millionen", u"milliarde", u"milliardste",
};

// The same three words as ENTITY_MIDDLE_WORDS. They stay two arrays because each has its own
// part-of-speech bit and its own set, and French shows that the two can differ.
const char16_t* const NOUN_PHRASE_MIDDLE_WORDS[] = {
    u"des", u"der", u"von",
};

const char16_t* const ENTITY_MIDDLE_WORDS[] = {
    u"des", u"der", u"von",
};

// Whole expressions, matched with their spaces. The two spellings sobald and so bald are separate
// entries here, as they are among the markers.
const char16_t* const SENTENTIAL_EXPRESSIONS[] = {
    u"also dann", u"und zwar", u"sobald wie moglich", u"so bald wie moglich",
};

// A longer marker may begin with a shorter one and carry other values: in anbetracht dessen has 1
// as its third number where in anbetracht has 2. A caller that stops at the shorter text therefore
// gets different information. None of these texts has an apostrophe, so they split into words at
// spaces only.
const RhetoricalRow RHETORICAL_MARKERS[] = {
    {u"a priori", {1, 1, 2, 0}},
    {u"als", {2, 2, 2, 36}},
    {u"also", {1, 1, 2, 0}},
    {u"andererseits", {1, 1, 2, 0}},
    {u"anders gesagt", {1, 1, 2, 0}},
    {u"anstatt", {2, 2, 1, 36}},
    {u"auch", {1, 1, 2, 36}},
    {u"ausser", {1, 2, 2, 36}},
    {u"ausserdem", {2, 1, 2, 0}},
    {u"da", {2, 2, 2, 134}},
    {u"dafur", {2, 1, 2, 134}},
    {u"dagegen", {1, 1, 2, 134}},
    {u"danach", {1, 1, 2, 134}},
    {u"dann", {1, 1, 2, 0}},
    {u"darauf", {1, 1, 2, 134}},
    {u"daruber hinaus", {1, 1, 2, 0}},
    {u"dementsprechend", {1, 1, 2, 0}},
    {u"demnach", {1, 1, 2, 0}},
    {u"dennoch", {1, 1, 2, 0}},
    {u"deshalb", {1, 1, 2, 0}},
    {u"deswegen", {2, 1, 2, 0}},
    {u"doch", {2, 1, 2, 134}},
    {u"ebenso", {1, 1, 2, 0}},
    {u"eigentlich", {1, 1, 2, 0}},
    {u"einerseits", {2, 2, 2, 0}},
    {u"einschliesslich", {2, 2, 2, 0}},
    {u"falls", {2, 2, 1, 0}},
    {u"folglich", {1, 1, 2, 0}},
    {u"freilich", {1, 1, 2, 0}},
    {u"gemass", {2, 2, 2, 0}},
    {u"genauer", {2, 2, 2, 36}},
    {u"gleichfalls", {1, 1, 2, 0}},
    {u"gleichzeitig", {1, 1, 2, 36}},
    {u"glucklicherweise", {1, 1, 1, 36}},
    {u"im gegensatz", {2, 2, 2, 0}},
    {u"im gegenteil", {1, 1, 2, 0}},
    {u"im grunde", {1, 1, 2, 0}},
    {u"im vergleich damit", {2, 1, 1, 0}},
    {u"im vergleich dazu", {2, 1, 1, 0}},
    {u"in anbetracht dessen", {2, 2, 1, 0}},
    {u"in der tat", {1, 1, 2, 0}},
    {u"in erwagung", {2, 2, 2, 6}},
    {u"in hinsicht auf", {2, 2, 1, 0}},
    {u"in hoffnung auf", {2, 2, 1, 0}},
    {u"in wirklichkeit", {1, 1, 2, 0}},
    {u"in zukunft", {1, 1, 2, 0}},
    {u"indessen", {1, 1, 2, 0}},
    {u"in folge dessen", {1, 1, 2, 0}},
    {u"konkret", {1, 1, 2, 36}},
    {u"kunftig", {1, 1, 2, 0}},
    {u"kurz und gut", {1, 1, 2, 36}},
    {u"mit anderen worten", {1, 1, 2, 0}},
    {u"mit rucksicht auf", {2, 2, 2, 0}},
    {u"nachher", {1, 1, 2, 0}},
    {u"naturlich", {2, 2, 2, 36}},
    {u"nichts desto weniger", {1, 1, 2, 0}},
    {u"nunmehr", {1, 1, 2, 36}},
    {u"obgleich", {2, 2, 2, 0}},
    {u"obwohl", {2, 2, 2, 0}},
    {u"seit", {2, 2, 2, 0}},
    {u"so dass", {2, 1, 2, 0}},
    {u"sonst", {2, 1, 2, 36}},
    {u"tatsachlich", {1, 1, 2, 0}},
    {u"trotz", {2, 2, 2, 0}},
    {u"trotzdem", {1, 1, 2, 0}},
    {u"ubrigens", {1, 1, 2, 0}},
    {u"um zu", {2, 2, 2, 0}},
    {u"umgekehrt", {2, 1, 2, 36}},
    {u"unabhangig von", {2, 2, 2, 36}},
    {u"unabhangig vom", {2, 2, 2, 36}},
    {u"ungeachtet", {2, 2, 2, 0}},
    {u"unglucklicherweise", {1, 1, 1, 36}},
    {u"unter der bedingung", {2, 2, 2, 0}},
    {u"vielmehr", {2, 1, 2, 36}},
    {u"vorher", {2, 1, 2, 36}},
    {u"wahrend", {2, 2, 2, 0}},
    {u"weil", {2, 2, 2, 0}},
    {u"wenigstens", {1, 1, 2, 36}},
    {u"zb", {1, 1, 2, 0}},
    {u"zum beispiel", {1, 1, 2, 0}},
    {u"zum gluck", {1, 1, 1, 36}},
    {u"jedoch", {1, 1, 2, 0}},
    {u"dazu", {1, 1, 2, 134}},
    {u"zwar", {1, 1, 2, 0}},
    {u"sobald", {2, 2, 2, 0}},
    {u"so bald", {2, 2, 2, 0}},
    {u"in anbetracht", {2, 2, 2, 0}},
    {u"es sei denn", {2, 2, 2, 0}},
    {u"ebenfalls", {1, 1, 2, 0}},
    {u"a propos", {2, 2, 2, 0}},
    {u"beispielsweise", {1, 1, 2, 0}},
    {u"wahrendessen", {1, 1, 2, 0}},
    {u"zumal", {2, 1, 2, 0}},
    {u"in hinsicht darauf", {2, 1, 2, 0}},
    {u"sondern", {2, 1, 2, 0}},
    {u"auch wenn", {2, 2, 2, 0}},
    {u"dadurch", {1, 1, 2, 134}},
    {u"daher", {1, 1, 2, 134}},
    {u"damit", {1, 1, 2, 134}},
    {u"daran", {1, 1, 2, 134}},
    {u"daraus", {1, 1, 2, 134}},
    {u"dabei", {1, 1, 2, 134}},
    {u"dahin", {1, 1, 2, 134}},
    {u"davor", {1, 1, 2, 134}},
    {u"daruber", {1, 1, 2, 134}},
    {u"darin", {1, 1, 2, 134}},
};

} // namespace GermanTables

// The same helper as in the French source, bound to GermanTables; the name is free again because
// that source undefines it at its end.
#define VORSK_KB_LIST(array) GermanTables::array, static_cast<std::uint32_t>(std::size(GermanTables::array))

// Runs Init here and not in the base, so that the virtual calls reach the German slots.
German::German()
{
    Init();
}

// Looks at the ending only, through the generated table, so the word must already have the plain
// spelling that the table was built for.
bool German::IsVerbSuffix(const std::u16string& word) const
{
    return kGermanVerb.Accepts(word);
}

bool German::IsAdjectiveSuffix(const std::u16string& word) const
{
    return kGermanAdjective.Accepts(word);
}

// No adverb block is loaded for German, so its adverbs set stays empty and no word gets the ADVERB
// bit from this class.
VORSK_KB_SET_SLOT(German, v_InitStopWords, kGermanStopWords)
VORSK_KB_SET_SLOT(German, v_InitStopPhrases, kGermanStopPhrases)
VORSK_KB_SET_SLOT(German, v_InitAbbreviations, kGermanAbbreviations)
VORSK_KB_SET_SLOT(German, v_InitSureVerbs, kGermanSureVerbs)
VORSK_KB_SET_SLOT(German, v_InitAmbiguousWords, kGermanAmbiguousWords)
VORSK_KB_SET_SLOT(German, v_InitExceptionVerbs, kGermanExceptionVerbs)
VORSK_KB_SET_SLOT(German, v_InitConsonantSequences, kGermanConsonantSequences)
VORSK_KB_SET_SLOT(German, v_InitVowelSequences, kGermanVowelSequences)

void German::v_InitPartOfSpeech(PartOfSpeechMap& map)
{
    // Bits accumulate over the calls, in whatever order they come. ihr ends up as possessive
    // determinant, pronoun and clitic; von as preposition and both kinds of middle word.
    AddPOS(map, VORSK_KB_LIST(PREPOSITIONS), POS_PREPOSITION);
    AddPOS(map, VORSK_KB_LIST(DEFINITE_DETERMINANTS), POS_DEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(INDEFINITE_DETERMINANTS), POS_INDEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS), POS_DEMONSTRATIVE_DET);
    AddPOS(map, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS), POS_POSSESSIVE_DET);
    AddPOS(map, VORSK_KB_LIST(QUANTIFIER_DETERMINANTS), POS_QUANTIFIER_DET);
    AddPOS(map, VORSK_KB_LIST(PRONOUNS), POS_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(DEMONSTRATIVE_PRONOUNS), POS_DEMONSTRATIVE_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(POSSESSIVE_PRONOUNS), POS_POSSESSIVE_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(QUANTIFIER_PRONOUNS), POS_QUANTIFIER_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(CONJUNCTIONS), POS_CONJUNCTION);
    AddPOS(map, VORSK_KB_LIST(CLITICS), POS_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS), NP_MIDDLE_WORD);
    AddPOS(map, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS), ENTITY_MIDDLE_WORD);
}

// Loads the arrays a second time as sets. Numbers and sentential expressions appear only here, as
// they have no part-of-speech bit. A new array that should be tagged needs both a line here and a
// call in v_InitPartOfSpeech.
VORSK_KB_SET_SLOT(German, v_InitPrepositions, VORSK_KB_LIST(PREPOSITIONS))
VORSK_KB_SET_SLOT(German, v_InitDefiniteDeterminants, VORSK_KB_LIST(DEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(German, v_InitIndefiniteDeterminants, VORSK_KB_LIST(INDEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(German, v_InitDemonstrativeDeterminants, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(German, v_InitPossessiveDeterminants, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(German, v_InitQuantifierDeterminants, VORSK_KB_LIST(QUANTIFIER_DETERMINANTS))
VORSK_KB_SET_SLOT(German, v_InitPronouns, VORSK_KB_LIST(PRONOUNS))
VORSK_KB_SET_SLOT(German, v_InitDemonstrativePronouns, VORSK_KB_LIST(DEMONSTRATIVE_PRONOUNS))
VORSK_KB_SET_SLOT(German, v_InitPossessivePronouns, VORSK_KB_LIST(POSSESSIVE_PRONOUNS))
VORSK_KB_SET_SLOT(German, v_InitQuantifierPronouns, VORSK_KB_LIST(QUANTIFIER_PRONOUNS))
VORSK_KB_SET_SLOT(German, v_InitConjunctions, VORSK_KB_LIST(CONJUNCTIONS))
VORSK_KB_SET_SLOT(German, v_InitClitiques, VORSK_KB_LIST(CLITICS))
VORSK_KB_SET_SLOT(German, v_InitNumbers, VORSK_KB_LIST(NUMBERS))
VORSK_KB_SET_SLOT(German, v_InitNounPhraseMiddleWords, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(German, v_InitEntityMiddleWords, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(German, v_InitSententialExpressions, VORSK_KB_LIST(SENTENTIAL_EXPRESSIONS))

void German::v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules)
{
    using enum DisambiguationCondition::Kind;
    // Two rules with one condition each: the first tests the word before, the second the word
    // after. The masks are literals, so they must be revised by hand if the part-of-speech values
    // change.
    rules = {
        {true, {{COND_PREV_WORD_POS, 0x440200, 0, u""}}},
        {true, {{COND_NEXT_WORD_POS, 0x4F021E, 0, u""}}},
    };
}

void German::v_InitKeyPhraseParamaters(KeyPhraseParams& parameters)
{
    // The same ten positions as for French with German values; the order must follow the members
    // of KeyPhraseParams.
    parameters = {0.9, 1.7, 3.9, 112, 2.7, 1107, 1.0, 1.7, 11, 2.9};
}

// The given words, adverbs, prepositions, determinants, pronouns, pleonasm
// attributes and the words of the rhetorical markers.
void German::v_InitValidRhetoricalWords(WordSet& set)
{
    // Neither adverbs nor pleonasm attributes are inserted for German, while the quantifier,
    // demonstrative and possessive pronoun lists are.
    set.Insert(kGermanValidRhetoricalWords);
    set.Insert(VORSK_KB_LIST(PREPOSITIONS));
    set.Insert(VORSK_KB_LIST(DEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(INDEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(POSSESSIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(QUANTIFIER_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(PRONOUNS));
    set.Insert(VORSK_KB_LIST(DEMONSTRATIVE_PRONOUNS));
    set.Insert(VORSK_KB_LIST(POSSESSIVE_PRONOUNS));
    set.Insert(VORSK_KB_LIST(QUANTIFIER_PRONOUNS));
    // Splitting lets each part of a marker count by itself: in der tat adds in, der and tat.
    for (const RhetoricalRow& row : GermanTables::RHETORICAL_MARKERS)
        InsertWordsOf(row.text, set);
}

void German::v_InitRhetoricalInformations(RhetoricalMap& map)
{
    // The keys keep their inner spaces, so IsRhetoricalMarker finds so dass only when it is asked
    // for both words joined by one space.
    for (const RhetoricalRow& row : GermanTables::RHETORICAL_MARKERS)
        map.emplace(row.text, row.information);
}

#undef VORSK_KB_LIST

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
