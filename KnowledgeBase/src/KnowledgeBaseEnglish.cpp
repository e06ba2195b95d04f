// The English knowledge: its short word lists, part of speech, verb rules,
// key-phrase weights, rhetorical markers and ending tests. The long lists
// are generated from Debian data (KnowledgeBaseGenerated.h).

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include "KnowledgeBaseGenerated.h"

#include <iterator>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

namespace EnglishTables {

// Entries in these tables are lower case, and WordSet compares exact code units, so a caller has
// to look up the lower-case form. Order within a table is free because the set hashes its words;
// only compiled blocks need ascending order. This table is used three times below: for the
// POS_PREPOSITION bit, for the prepositions set and for the valid rhetorical words, so a word
// added here changes all three.
const char16_t* const PREPOSITIONS[] = {
    u"about", u"above", u"across", u"after", u"against", u"all", u"along", u"as", u"at", u"beside", u"between",
    u"by", u"for", u"from", u"in", u"into", u"of", u"on", u"over", u"through", u"to", u"under", u"via",
    u"with", u"within", u"without",
};

const char16_t* const DEFINITE_DETERMINANTS[] = {
    u"the",
};

const char16_t* const INDEFINITE_DETERMINANTS[] = {
    u"a", u"an",
};

// These words carry bit 0x4, which lies inside the 0x7E mask of the verb rules, as do the bits of
// the other determinant tables. Moving a word from one determinant table to another therefore
// leaves those rules' verdicts alone, but changes its part of speech and the set that holds it.
const char16_t* const DEMONSTRATIVE_DETERMINANTS[] = {
    u"this", u"these", u"those", u"its",
};

const char16_t* const POSSESSIVE_DETERMINANTS[] = {
    u"my", u"your", u"him", u"his", u"her", u"their", u"our",
};

const char16_t* const PRONOUNS[] = {
    u"i", u"me", u"you", u"he", u"she", u"it", u"we", u"they", u"us", u"both", u"them",
};

const char16_t* const RELATIVE_PRONOUNS[] = {
    u"that", u"who", u"whom", u"whose", u"which", u"what",
};

// Each word here is also in RELATIVE_PRONOUNS and so carries both bits. The verb rules test only
// the subset bit 0x8000, so "whose" before a word speaks for a verb while "that" or "what" does
// not.
const char16_t* const PRONOUN_SUBSET[] = {
    u"who", u"which", u"whose",
};

const char16_t* const CONJUNCTIONS[] = {
    u"and", u"or",
};

// Contractions are spelled with the plain apostrophe U+0027. Since lookups compare exact code
// units, "can’t" with a typographic apostrophe does not match unless the caller converts it first.
const char16_t* const CLITICS[] = {
    u"can", u"can't", u"could", u"couldn't", u"did", u"didn't", u"do", u"don't", u"he'd", u"he'll", u"i'd",
    u"i'll", u"it'd", u"it'll", u"may", u"not", u"shall", u"shan't", u"she'd", u"she'll", u"should",
    u"shouldda", u"shouldn't", u"that'd", u"that'll", u"they'd", u"they'll", u"we'd", u"we'll", u"which",
    u"who", u"who'd", u"who'll", u"will", u"won't", u"would", u"wouldn't", u"you'd", u"you'll", u"myself",
    u"yourself", u"himself", u"herself", u"itself", u"ourselves", u"yourselves", u"themselves", u"me", u"you",
    u"him", u"her", u"it", u"us", u"them",
};

// Every word here must also stay in CLITICS, as it does now: the rule on the previous word tests
// the wider bit 0x400000, the rule on the next word only the sure bit 0x800000. So "them" counts
// on either side of a verb, but "would" only in front of it.
const char16_t* const SURE_CLITICS[] = {
    u"myself", u"yourself", u"himself", u"herself", u"itself", u"ourselves", u"yourselves", u"themselves",
    u"me", u"you", u"him", u"her", u"it", u"us", u"them",
};

const char16_t* const AUXILIARIES[] = {
    u"be", u"is", u"was", u"were", u"are", u"been", u"has", u"have", u"had", u"i'm", u"you're", u"he's",
    u"she's", u"it's", u"we're", u"they're", u"i've", u"you've", u"he've", u"it've", u"she've", u"they've",
    u"we've",
};

// Many entries are also prepositions and carry both bits, for instance "by", "to" and "into" with
// 0x4100. The particle bit alone is enough for the next-word verb rule, so "win" in "win back" is
// taken for a verb.
const char16_t* const PARTICLES[] = {
    u"out", u"across", u"up", u"down", u"into", u"any", u"off", u"in", u"back", u"for", u"with", u"over",
    u"through", u"along", u"by", u"rid", u"to", u"away",
};

// Number words are looked up through the set that v_InitNumbers fills; v_InitPartOfSpeech does not
// read this table.
const char16_t* const NUMBERS[] = {
    u"eight", u"eighteen", u"eighty", u"eleven", u"fifteen", u"fifty", u"five", u"forty", u"four", u"fourteen",
    u"nine", u"nineteen", u"ninety", u"one", u"seven", u"seventeen", u"seventy", u"six", u"sixteen", u"sixty",
    u"ten", u"thirteen", u"thirty", u"three", u"twelve", u"twenty", u"two", u"zero",
};

const char16_t* const NUMBER_MULTIPLICATORS[] = {
    u"billion", u"billions", u"hundred", u"hundreds", u"million", u"millions", u"thousand", u"thousands",
};

// Holds the same words as ENTITY_MIDDLE_WORDS but feeds a separate set and a separate bit, so
// either table can change without touching the other.
const char16_t* const NOUN_PHRASE_MIDDLE_WORDS[] = {
    u"of", u"the",
};

const char16_t* const ENTITY_MIDDLE_WORDS[] = {
    u"of", u"the",
};

// "can" and "will" are also in CLITICS. They are ambiguous when examined themselves, yet mark the
// word after them: in "will win", the clitic bit of "will" makes the second verb rule hold for
// "win".
const char16_t* const AMBIGUOUS_VERBS[] = {
    u"being", u"can", u"doing", u"getting", u"having", u"might", u"must", u"will", u"win",
};

// A phrase is one set entry, with single blanks between its words, so a lookup must present the
// same spacing. Some phrases contain a rhetorical marker of the table below, as "as well as"
// contains "as well".
const char16_t* const SENTENTIAL_EXPRESSIONS[] = {
    u"as a result of", u"as well as", u"nothing but", u"everything but", u"nobody but", u"everybody but",
    u"something else", u"everything else", u"nothing else", u"somebody else", u"everybody else",
    u"nobody else", u"on which", u"for which", u"to which",
};

const char16_t* const PLEONASM_EXPRESSIONS[] = {
    u"let it snow", u"it snows", u"it snowed", u"let it rain", u"it rains", u"it rained", u"it winds",
    u"it winded", u"it hails", u"it hailed", u"it thunders", u"it thundered", u"it seems", u"it seemed",
};

const char16_t* const PLEONASM_STATE_VERBS[] = {
    u"is", u"isn't", u"was", u"wasn't", u"been", u"be",
};

// These words also go into the valid rhetorical words, so an entry added for pleonasms widens that
// set too.
const char16_t* const PLEONASM_ATTRIBUTES[] = {
    u"abnormal", u"absurd", u"agreed", u"astonishing", u"avantageous", u"bad", u"clear", u"comprehensible",
    u"convenient", u"correct", u"customary", u"demonstrated", u"deplorable", u"desirable", u"difficult",
    u"disporportionate", u"doubtful", u"early", u"easy", u"essential", u"established", u"expensive", u"fair",
    u"false", u"fitting", u"forbidden", u"frequent", u"futile", u"good", u"hard", u"illegitimate",
    u"imperative", u"impossible", u"imprudent", u"incomprehensible", u"incorrect", u"indispensable",
    u"interesting", u"known", u"late", u"legitimate", u"likely", u"natural", u"necessary", u"normal",
    u"noteworthy", u"obvious", u"ok", u"paradoxical", u"paramount", u"permitted", u"possible", u"preferable",
    u"probable", u"proven", u"prudent", u"rare", u"recognized", u"recommended", u"regrettable", u"sad",
    u"said", u"secondary", u"serious", u"shown", u"significant", u"strange", u"striking", u"suitable",
    u"surprising", u"time", u"true", u"unclear", u"undeniable", u"understandable", u"uninteresting",
    u"unlikely", u"unthinkable", u"unusual", u"useful", u"useless", u"vain", u"well", u"snowy", u"rainy",
    u"windy",
};

const char16_t* const PLEONASM_PRE_VERBS[] = {
    u"could", u"couldn't", u"could've", u"has", u"hadn't", u"hasn't", u"haven't", u"might", u"mightn't",
    u"might've", u"must", u"mustn't", u"should", u"shouldn't", u"would", u"wouldn't", u"will",
};

const char16_t* const PLEONASM_POST_VERBS[] = {
    u"no", u"not",
};

// The four numbers are mobility, link, status and sententialTests, in the field order of
// RhetoricalInformation. The last is a sum of SententialTests bits: 36 is ENDS_SENTENCE (4) plus
// VERB_AFTER (32), 6 is INSIDE_SENTENCE plus ENDS_SENTENCE, 40 is QUESTION plus VERB_AFTER, and 13
// is BEGINS_SENTENCE, ENDS_SENTENCE and QUESTION. With 0 no test can reject the marker. A longer
// phrase needs its own row, as "in addition" and "in addition to" differ in mobility and link.
// Keep each text unique, since it is the key of the rhetorical map.
const RhetoricalRow RHETORICAL_MARKERS[] = {
    {u"accordingly", {2, 1, 2, 0}},
    {u"actually", {1, 1, 2, 0}},
    {u"additionally", {2, 1, 2, 36}},
    {u"additionally to", {2, 2, 2, 0}},
    {u"also", {1, 1, 2, 0}},
    {u"although", {2, 2, 2, 0}},
    {u"as for", {2, 2, 1, 0}},
    {u"as a result", {1, 1, 2, 0}},
    {u"as soon", {2, 2, 1, 0}},
    {u"as well", {1, 1, 2, 0}},
    {u"as with", {2, 2, 2, 0}},
    {u"apart from", {2, 2, 2, 16}},
    {u"aside from", {2, 2, 2, 16}},
    {u"according to", {2, 2, 1, 6}},
    {u"because", {2, 2, 2, 0}},
    {u"before", {2, 2, 1, 0}},
    {u"besides", {1, 1, 2, 0}},
    {u"but", {2, 1, 2, 0}},
    {u"by contrast", {2, 1, 2, 0}},
    {u"consequently", {1, 1, 2, 0}},
    {u"consequently to", {2, 2, 2, 0}},
    {u"despite", {2, 2, 2, 0}},
    {u"else", {2, 1, 2, 0}},
    {u"equally", {1, 1, 2, 0}},
    {u"especially", {1, 1, 2, 0}},
    {u"even if", {2, 2, 2, 0}},
    {u"even though", {2, 1, 2, 0}},
    {u"even when", {2, 2, 2, 0}},
    {u"for example", {1, 1, 2, 0}},
    {u"for instance", {1, 1, 2, 0}},
    {u"for", {2, 2, 1, 6}},
    {u"finally", {1, 1, 2, 36}},
    {u"formerly", {2, 1, 2, 36}},
    {u"fortunately", {1, 1, 2, 36}},
    {u"given", {2, 2, 2, 0}},
    {u"however", {1, 1, 2, 0}},
    {u"if", {2, 2, 1, 0}},
    {u"indeed", {1, 1, 2, 0}},
    {u"initialy", {2, 1, 2, 36}},
    {u"instead", {1, 2, 2, 0}},
    {u"in addition", {1, 1, 2, 0}},
    {u"in addition to", {2, 2, 2, 0}},
    {u"in contrast", {1, 1, 2, 0}},
    {u"in contrast with", {2, 2, 2, 0}},
    {u"in comparison", {2, 2, 2, 0}},
    {u"in fact", {1, 1, 2, 0}},
    {u"in order", {2, 2, 2, 0}},
    {u"in other words", {2, 1, 2, 0}},
    {u"in spite", {2, 2, 1, 0}},
    {u"in short", {1, 1, 2, 0}},
    {u"in sum", {1, 1, 2, 0}},
    {u"likewise", {1, 1, 2, 0}},
    {u"meanwhile", {1, 1, 2, 0}},
    {u"nevertheless", {1, 1, 2, 0}},
    {u"nonetheless", {1, 1, 2, 0}},
    {u"notably", {2, 1, 2, 0}},
    {u"of course", {1, 1, 2, 0}},
    {u"otherwise", {1, 1, 2, 4}},
    {u"on the contrary", {1, 1, 2, 0}},
    {u"overall", {1, 1, 2, 6}},
    {u"particularly", {1, 1, 2, 0}},
    {u"rather", {2, 1, 2, 0}},
    {u"rather than", {2, 2, 2, 0}},
    {u"seemingly", {1, 1, 2, 36}},
    {u"since", {2, 2, 1, 40}},
    {u"simultaneously", {2, 1, 2, 36}},
    {u"so", {2, 1, 2, 36}},
    {u"such as", {2, 1, 1, 0}},
    {u"specifically", {1, 1, 2, 0}},
    {u"then", {1, 1, 2, 6}},
    {u"thereby", {1, 1, 2, 0}},
    {u"therefore", {1, 1, 2, 0}},
    {u"though", {2, 2, 1, 0}},
    {u"thus", {1, 1, 2, 6}},
    {u"to", {2, 2, 1, 36}},
    {u"to sum up", {1, 1, 2, 0}},
    {u"undoubtedly", {1, 1, 2, 0}},
    {u"unfortunately", {1, 1, 2, 36}},
    {u"who", {2, 1, 1, 13}},
    {u"with", {2, 2, 1, 36}},
    {u"when", {2, 2, 1, 8}},
    {u"where", {2, 2, 1, 8}},
    {u"whereas", {2, 2, 2, 0}},
    {u"whenever", {2, 2, 2, 0}},
    {u"which", {2, 1, 1, 13}},
    {u"while", {2, 2, 1, 0}},
    {u"it", {1, 1, 16, 0}},
    {u"it'd", {1, 1, 16, 0}},
    {u"it'll", {1, 1, 16, 0}},
    {u"it's", {1, 1, 32, 0}},
};

} // namespace EnglishTables

// Expands to two arguments, the array and its length, to match the pointer-and-count overload of
// WordSet::Insert. std::size needs the real array and does not compile for a pointer. Inside
// another macro's argument list it still counts as one argument, because its comma appears only
// after expansion. The generated lists are single objects and are passed without it.
#define VORSK_KB_LIST(array) EnglishTables::array, static_cast<std::uint32_t>(std::size(EnglishTables::array))

English::English()
{
    // Called from this constructor's body because a virtual call made while a base class is being
    // constructed does not reach the overrides of English.
    Init();
}

bool English::IsAdjectiveSuffix(const std::u16string& word) const
{
    // The word goes to the generated matcher as it is, with no change of case or trimming here.
    return kEnglishAdjective.Accepts(word);
}

// The generated lists fill their sets directly; the short tables of this file follow after the
// part-of-speech map.
VORSK_KB_SET_SLOT(English, v_InitStopWords, kEnglishStopWords)
VORSK_KB_SET_SLOT(English, v_InitStopPhrases, kEnglishStopPhrases)
VORSK_KB_SET_SLOT(English, v_InitAbbreviations, kEnglishAbbreviations)
VORSK_KB_SET_SLOT(English, v_InitAdverbs, kEnglishAdverbs)
VORSK_KB_SET_SLOT(English, v_InitSureVerbs, kEnglishSureVerbs)
VORSK_KB_SET_SLOT(English, v_InitAmbiguousWords, kEnglishAmbiguousWords)
VORSK_KB_SET_SLOT(English, v_InitConsonantSequences, kEnglishConsonantSequences)
VORSK_KB_SET_SLOT(English, v_InitVowelSequences, kEnglishVowelSequences)

void English::v_InitPartOfSpeech(PartOfSpeechMap& map)
{
    // A word in several lists collects the bits of all of them, so the order of these calls does
    // not matter. From the short tables "her" gets 0x10, 0x400000 and 0x800000, together 0xC00010.
    AddPOS(map, VORSK_KB_LIST(PREPOSITIONS), POS_PREPOSITION);
    AddPOS(map, kEnglishAdverbs, ADVERB);
    AddPOS(map, VORSK_KB_LIST(DEFINITE_DETERMINANTS), POS_DEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(INDEFINITE_DETERMINANTS), POS_INDEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS), POS_DEMONSTRATIVE_DET);
    AddPOS(map, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS), POS_POSSESSIVE_DET);
    AddPOS(map, VORSK_KB_LIST(PRONOUNS), POS_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(RELATIVE_PRONOUNS), POS_RELATIVE_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(PRONOUN_SUBSET), POS_PRONOUN_SUBSET);
    AddPOS(map, VORSK_KB_LIST(CONJUNCTIONS), POS_CONJUNCTION);
    // The bits of this and the next call overlap on purpose of the tables: "me" gets both,
    // "should" only this one.
    AddPOS(map, VORSK_KB_LIST(CLITICS), POS_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(SURE_CLITICS), POS_SURE_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(AUXILIARIES), POS_AUXILIAR);
    AddPOS(map, VORSK_KB_LIST(PARTICLES), POS_PARTICLE);
    AddPOS(map, VORSK_KB_LIST(NUMBER_MULTIPLICATORS), POS_NUMBER_MULTIPLICATOR);
    // With this and the next call "the" carries 0x18000002: definite determinant, noun-phrase
    // middle word and entity middle word.
    AddPOS(map, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS), NP_MIDDLE_WORD);
    AddPOS(map, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS), ENTITY_MIDDLE_WORD);
}

VORSK_KB_SET_SLOT(English, v_InitPrepositions, VORSK_KB_LIST(PREPOSITIONS))
VORSK_KB_SET_SLOT(English, v_InitDefiniteDeterminants, VORSK_KB_LIST(DEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(English, v_InitIndefiniteDeterminants, VORSK_KB_LIST(INDEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(English, v_InitDemonstrativeDeterminants, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(English, v_InitPossessiveDeterminants, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(English, v_InitPronouns, VORSK_KB_LIST(PRONOUNS))
VORSK_KB_SET_SLOT(English, v_InitRelativePronouns, VORSK_KB_LIST(RELATIVE_PRONOUNS))
VORSK_KB_SET_SLOT(English, v_InitPronounSubset, VORSK_KB_LIST(PRONOUN_SUBSET))
VORSK_KB_SET_SLOT(English, v_InitConjunctions, VORSK_KB_LIST(CONJUNCTIONS))
VORSK_KB_SET_SLOT(English, v_InitClitiques, VORSK_KB_LIST(CLITICS))
VORSK_KB_SET_SLOT(English, v_InitSureClitiques, VORSK_KB_LIST(SURE_CLITICS))
VORSK_KB_SET_SLOT(English, v_InitAuxiliars, VORSK_KB_LIST(AUXILIARIES))
VORSK_KB_SET_SLOT(English, v_InitParticles, VORSK_KB_LIST(PARTICLES))
VORSK_KB_SET_SLOT(English, v_InitNumbers, VORSK_KB_LIST(NUMBERS))
VORSK_KB_SET_SLOT(English, v_InitNumberMultiplicators, VORSK_KB_LIST(NUMBER_MULTIPLICATORS))
VORSK_KB_SET_SLOT(English, v_InitNounPhraseMiddleWords, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(English, v_InitEntityMiddleWords, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(English, v_InitAmbiguousVerbs, VORSK_KB_LIST(AMBIGUOUS_VERBS))
VORSK_KB_SET_SLOT(English, v_InitSententialExpressions, VORSK_KB_LIST(SENTENTIAL_EXPRESSIONS))
VORSK_KB_SET_SLOT(English, v_InitPleonasmExpressions, VORSK_KB_LIST(PLEONASM_EXPRESSIONS))
VORSK_KB_SET_SLOT(English, v_InitPleonasmStateVerb, VORSK_KB_LIST(PLEONASM_STATE_VERBS))
VORSK_KB_SET_SLOT(English, v_InitPleonasmAttribute, VORSK_KB_LIST(PLEONASM_ATTRIBUTES))
VORSK_KB_SET_SLOT(English, v_InitPleonasmPreVerb, VORSK_KB_LIST(PLEONASM_PRE_VERBS))
VORSK_KB_SET_SLOT(English, v_InitPleonasmPostVerb, VORSK_KB_LIST(PLEONASM_POST_VERBS))

void English::v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules)
{
    using enum DisambiguationCondition::Kind;
    // The masks are sums of EnumPOSTypes bits. 0x7E covers determinants, numbers and
    // multiplicators: "the win" is no verb. 0x408200 is pronoun, pronoun subset and clitic, as in
    // "they win". 0x80427E adds pronoun, particle and sure clitic to 0x7E, for the next word.
    // 0x1000 with "ed" fits "was opened", 0x100 with "ing" fits "looking at". "by" and "to" are
    // tested as text because "into" has the same bits. "her" before a word satisfies the first two
    // rules, whose verdicts differ, so take care when reordering.
    rules = {
        {false, {{COND_PREV_WORD_POS, 0x7E, 0, u""}}},
        {true, {{COND_PREV_WORD_POS, 0x408200, 0, u""}}},
        {true, {{COND_NEXT_WORD_POS, 0x80427E, 0, u""}}},
        {true, {{COND_PREV_WORD_POS, 0x1000, 0, u""}, {COND_SUFFIX, 0, 0, u"ed"}}},
        {true, {{COND_NEXT_WORD_POS, 0x100, 0, u""}, {COND_SUFFIX, 0, 0, u"ing"}}},
        {true, {{COND_PREV_WORD_TEXT, 0, 0, u"by"}, {COND_SUFFIX, 0, 0, u"ing"}}},
        {true, {{COND_PREV_WORD_TEXT, 0, 0, u"to"}}},
    };
}

void English::v_InitKeyPhraseParamaters(KeyPhraseParams& parameters)
{
    // Values go by position in the field order of KeyPhraseParams: 100 is earlyLimit with weight
    // 6.5, 954 is lateLimit with weight 1.0, and 8 is rankLimit. Two swapped weights still
    // compile; a floating value in one of the integer limits does not, as braces forbid the
    // narrowing.
    parameters = {3.8, 3.9, 3.2, 100, 6.5, 954, 1.0, 1.1, 8, 2.7};
}

// The given words, adverbs, prepositions, determinants, pronouns, pleonasm
// attributes and the words of the rhetorical markers.
void English::v_InitValidRhetoricalWords(WordSet& set)
{
    // The two generated blocks go in before the short tables. A short word that a block already
    // holds is then skipped, whereas block words are counted as they come, so the reverse order
    // could raise Size without adding a word.
    set.Insert(kEnglishValidRhetoricalWords);
    set.Insert(kEnglishAdverbs);
    set.Insert(VORSK_KB_LIST(PREPOSITIONS));
    set.Insert(VORSK_KB_LIST(DEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(INDEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(POSSESSIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(PRONOUNS));
    set.Insert(VORSK_KB_LIST(RELATIVE_PRONOUNS));
    set.Insert(VORSK_KB_LIST(PLEONASM_ATTRIBUTES));
    // Markers are split here, so "in other words" contributes "in", "other" and "words" rather
    // than the phrase. The set can thus vouch only for single words; whole markers are the keys of
    // the map filled below.
    for (const RhetoricalRow& row : EnglishTables::RHETORICAL_MARKERS)
        InsertWordsOf(row.text, set);
}

void English::v_InitRhetoricalInformations(RhetoricalMap& map)
{
    // Here the marker text stays whole, blanks included, and becomes the key for its four
    // properties.
    for (const RhetoricalRow& row : EnglishTables::RHETORICAL_MARKERS)
        map.emplace(row.text, row.information);
}

#undef VORSK_KB_LIST

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
