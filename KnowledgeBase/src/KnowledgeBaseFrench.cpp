// The French knowledge: its short word lists, part of speech, verb rules,
// key-phrase weights, rhetorical markers and ending tests. The long lists
// are generated from Debian data (KnowledgeBaseGenerated.h).

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguages.h>

#include "KnowledgeBaseGenerated.h"

#include <iterator>

namespace VorskLanguage::Quorin::KnowledgeBaseImport {

namespace FrenchTables {

// Supplies the French side of a language object: constant word arrays, and the overrides that copy
// them into the sets, the part-of-speech map, the verb rules and the marker table held by the
// Language base. The constructor runs Init, which calls each slot once and then indexes what they
// filled in. Several slots read the same array, so one edit reaches both a word's part-of-speech
// bits and its set. The two suffix tests keep no state and pass the word to generated tables.
// Words are stored in lower case, and an elided word stands without its apostrophe, as in d, l or
// qu.
const char16_t* const PREPOSITIONS[] = {
    u"\u00E0", u"apr\u00E8s", u"avant", u"avec", u"chez", u"contre", u"dans", u"de", u"d", u"depuis",
    u"devant", u"derri\u00E8re", u"d\u00E8s", u"entre", u"par", u"pendant", u"pour", u"sans", u"sauf", u"sous",
    u"sur", u"vers",
};

// au and aux contract a preposition with le and les; they count as determinants and as noun-phrase
// middle words here, not as prepositions. le, la, les and l are in CLITICS too, so the
// part-of-speech map gives them both bits.
const char16_t* const DEFINITE_DETERMINANTS[] = {
    u"le", u"la", u"les", u"l", u"au", u"aux",
};

// un is in NUMBERS as well, but that list adds no part-of-speech bit. des and du also carry the
// two middle-word bits.
const char16_t* const INDEFINITE_DETERMINANTS[] = {
    u"un", u"une", u"des", u"du",
};

const char16_t* const DEMONSTRATIVE_DETERMINANTS[] = {
    u"ce", u"ces", u"cet", u"cette",
};

// leur and leurs are in CLITICS too and so carry two bits, which is why they are left out of
// SURE_CLITICS.
const char16_t* const POSSESSIVE_DETERMINANTS[] = {
    u"son", u"sa", u"ses", u"mon", u"ma", u"mes", u"ton", u"ta", u"tes", u"leur", u"leurs",
};

// nous and vous are also in CLITICS and SURE_CLITICS, so each ends up with three part-of-speech
// bits.
const char16_t* const PRONOUNS[] = {
    u"je", u"j", u"tu", u"il", u"elle", u"on", u"nous", u"vous", u"ils", u"elles", u"eux",
};

// ou is listed here and in CONJUNCTIONS, so a lookup of ou returns both bits and cannot tell the
// two uses apart by itself.
const char16_t* const RELATIVE_PRONOUNS[] = {
    u"qui", u"que", u"qu", u"quoi", u"dont", u"ou", u"lequel", u"laquelle", u"lesquels", u"lesquelles",
    u"auquel", u"auxquelles", u"auxquels", u"duquel", u"desquels", u"desquelles",
};

// qui, lequel, laquelle, lesquels and lesquelles repeat entries of RELATIVE_PRONOUNS and carry
// both bits; ceci, cela and ça are in this list alone of the two.
const char16_t* const SUBJECT_PRONOUNS[] = {
    u"ceci", u"cela", u"\u00E7a", u"qui", u"lequel", u"laquelle", u"lesquels", u"lesquelles",
};

const char16_t* const CONJUNCTIONS[] = {
    u"et", u"ou",
};

// The wide clitic list: it also takes words with a second reading, such as le and la, which are
// determinants, or leur, which is a possessive.
const char16_t* const CLITICS[] = {
    u"me", u"te", u"se", u"m", u"t", u"s", u"leur", u"leurs", u"lui", u"en", u"y", u"ne", u"n", u"nous",
    u"vous", u"le", u"la", u"les", u"l",
};

// A subset of CLITICS: a word added here belongs there too, or it would carry the sure bit without
// the general one. leur, leurs, en, le, la, les and l are the entries held back.
const char16_t* const SURE_CLITICS[] = {
    u"me", u"te", u"se", u"m", u"t", u"s", u"lui", u"y", u"ne", u"n", u"nous", u"vous",
};

// These fill the numbers set only and add no part-of-speech bit. Compound numbers are single
// entries with their hyphens, so dix-sept matches only when it reaches the lookup as one word.
const char16_t* const NUMBERS[] = {
    u"z\u00E9ro", u"un", u"deux", u"trois", u"quatre", u"cinq", u"six", u"sept", u"huit", u"neuf", u"dix",
    u"onze", u"douze", u"treize", u"quatorze", u"quinze", u"seize", u"dix-sept", u"dix-huit", u"dix-neuf",
    u"vingt", u"trente", u"quarante", u"cinquante", u"soixante", u"soixante-dix", u"quatre-vingt",
    u"quatre-vingt-dix",
};

// Kept apart from NUMBERS because these words do get a part-of-speech bit of their own; cent and
// mille are therefore not found in the numbers set.
const char16_t* const NUMBER_MULTIPLICATORS[] = {
    u"cent", u"mille", u"million", u"millions", u"milliard", u"milliards",
};

// The wider of the two middle-word lists: à, au and aux may link a noun phrase but are not in
// ENTITY_MIDDLE_WORDS. The other five words are in both lists and get both bits.
const char16_t* const NOUN_PHRASE_MIDDLE_WORDS[] = {
    u"\u00E0", u"au", u"aux", u"d", u"de", u"des", u"du", u"l",
};

const char16_t* const ENTITY_MIDDLE_WORDS[] = {
    u"d", u"de", u"des", u"du", u"l",
};

// Fills the ambiguous-verbs set and leaves the part-of-speech map alone. Infinitives such as avoir
// and lire stand beside inflected forms such as doit and fut; each form is matched as written, so
// listing one form does not cover the others of its verb.
const char16_t* const AMBIGUOUS_VERBS[] = {
    u"aller", u"amorce", u"assis", u"atteint", u"avoir", u"berce", u"boire", u"bouge", u"casse", u"cesse",
    u"conforme", u"contredit", u"croit", u"d\u00E9croit", u"d\u00E9fait", u"demande", u"d\u00E9pose",
    u"dispose", u"doit", u"donne", u"dut", u"\u00E9crit", u"empile", u"\u00E9pate", u"\u00E9pure",
    u"\u00E9table", u"\u00E9tale", u"\u00EAtre", u"fascine", u"feint", u"fouille", u"fronce", u"fut", u"gerce",
    u"incube", u"inf\u00E8re", u"intaille", u"invite", u"lave", u"l\u00E8che", u"lire", u"orne", u"ose",
    u"pars", u"perce", u"prone", u"rable", u"racle", u"rafle", u"remonte", u"retape", u"retombe", u"retrempe",
    u"rit", u"roule", u"sape", u"soude", u"soule", u"verse", u"vole", u"vouloir",
};

// Each expression is one entry with its spaces and apostrophes, and it is not split the way marker
// texts are. Several contain a word that is also a rhetorical marker: le car holds car, le pendant
// holds pendant, and quand même holds quand.
const char16_t* const SENTENTIAL_EXPRESSIONS[] = {
    u"ainsi soit-il", u"moi aussi", u"toi aussi", u"nous aussi", u"vous aussi", u"eux aussi", u"lui aussi",
    u"plus avant", u"l'avant", u"qu'avant", u"avant tout", u"bien sur que", u"le car", u"un car", u"du car",
    u"d'abord et", u"tout de m\u00EAme", u"dis donc", u"quoi donc", u"il en fait", u"qui en fait",
    u"elle en fait", u"le pendant", u"un pendant", u"je puis", u"je ne sais quand", u"n'importe quand",
    u"depuis quand", u"quand bien m\u00EAme", u"quand m\u00EAme", u"quand et comment",
};

// Fixed impersonal phrases, spelled out form by form because an entry is matched as a whole. Most
// verbs have five tense forms, each repeated with the negation, so a new verb in the same pattern
// takes ten entries: il neige to il neigerait, then il ne neige to il ne neigerait.
const char16_t* const PLEONASM_EXPRESSIONS[] = {
    u"il neige", u"il neigeait", u"il neigea", u"il neigera", u"il neigerait", u"il ne neige",
    u"il ne neigeait", u"il ne neigea", u"il ne neigera", u"il ne neigerait", u"il pleut", u"il pleuvait",
    u"il plut", u"il pleuvera", u"il pleuverait", u"il ne pleut", u"il ne pleuvait", u"il ne plut",
    u"il ne pleuvera", u"il ne pleuverait", u"il vente", u"il ventait", u"il venta", u"il ventera",
    u"il venterait", u"il ne vente", u"il ne ventait", u"il ne venta", u"il ne ventera", u"il ne venterait",
    u"il gr\u00EAle", u"il gr\u00EAlait", u"il gr\u00EAla", u"il gr\u00EAlera", u"il gr\u00EAlerait",
    u"il ne gr\u00EAle", u"il ne gr\u00EAlait", u"il ne gr\u00EAla", u"il ne gr\u00EAlera",
    u"il ne gr\u00EAlerait", u"il tonne", u"il tonnait", u"il tonna", u"il tonnera", u"il tonnerait",
    u"il ne tonne", u"il ne tonnait", u"il ne tonna", u"il ne tonnera", u"il ne tonnerait", u"il faut",
    u"il fallait", u"il fallu", u"il faudra", u"il faudrait", u"il ne faut", u"il ne fallait", u"il ne fallu",
    u"il ne faudra", u"il ne faudrait", u"il en faut", u"il en fallait", u"il en fallu", u"il en faudra",
    u"il en faudrait", u"il n'en faut", u"il n'en fallait", u"il n'en fallu", u"il n'en faudra",
    u"il n'en faudrait", u"il y a", u"il y avait", u"il y eu", u"il y aura", u"il y aurait", u"il n'y a",
    u"il n'y avait", u"il n'y eu", u"il n'y aura", u"il n'y aurait", u"il en est autrement",
    u"il en \u00E9tait autrement", u"il en sera autrement", u"il en fut autrement",
};

// Five forms each of three verbs. This list and the three that follow supply the parts of an
// impersonal clause: il n'est pas évident takes n from the pre-verbs, est from here, pas from the
// post-verbs and évident from the attributes.
const char16_t* const PLEONASM_STATE_VERBS[] = {
    u"est", u"\u00E9tait", u"fut", u"sera", u"serait", u"semble", u"semblait", u"sembla", u"semblera",
    u"semblerait", u"parait", u"paraissait", u"paru", u"paraitra", u"paraitrait",
};

// Used twice: as the pleonasm-attribute set and as part of the valid rhetorical words, so an entry
// added here widens both.
const char16_t* const PLEONASM_ATTRIBUTES[] = {
    u"absurde", u"ais\u00E9 de", u"anormal", u"avantageux", u"bien", u"bon", u"clair", u"commode",
    u"compr\u00E9hensible", u"connu", u"convenable", u"convenu", u"correct", u"courant", u"couteux",
    u"coutume", u"d\u00E9montr\u00E9", u"difficile", u"disproportionn\u00E9", u"dit", u"douteux", u"essentiel",
    u"\u00E9tabli", u"\u00E9tonnant", u"\u00E9vident", u"facile", u"faux", u"frappant", u"futile", u"grave",
    u"imp\u00E9ratif", u"impossible", u"imprudent", u"incompr\u00E9hensible", u"incorrect", u"ind\u00E9niable",
    u"indispensable", u"inhabituel", u"inint\u00E9ressant", u"insolite", u"interdit", u"int\u00E9ressant",
    u"inutile", u"invraisemblable", u"l\u00E9gitime", u"mal", u"naturel", u"n\u00E9cessaire", u"normal",
    u"notoire", u"ok", u"paradoxal", u"permis", u"possible", u"primordial", u"probable", u"prouv\u00E9",
    u"question", u"rare", u"recommand\u00E9", u"regrettable", u"secondaire", u"significatif", u"souhaitable",
    u"suceptible", u"surprenant", u"tard", u"temps", u"tentant", u"tot", u"triste", u"usuel", u"utile",
    u"vain", u"vrai", u"vraisemblable",
};

// Both words are also sure clitics; n is the elided form, stored without its apostrophe.
const char16_t* const PLEONASM_PRE_VERBS[] = {
    u"n", u"ne",
};

const char16_t* const PLEONASM_POST_VERBS[] = {
    u"pas", u"gu\u00E8re", u"point", u"nul", u"nullement", u"jamais", u"aucun", u"aucunement",
};

// Each row is read twice: v_InitRhetoricalInformations uses the whole text as a key, and
// v_InitValidRhetoricalWords splits it into words. Since the key must match exactly, an elided
// ending needs a row of its own, as with alors qu beside alors que. The four numbers fill
// RhetoricalInformation by position, so their order follows the members of that type.
const RhetoricalRow RHETORICAL_MARKERS[] = {
    {u"ainsi", {1, 1, 2, 4}},
    {u"\u00E0 cet \u00E9gard", {1, 1, 2, 0}},
    {u"afin", {2, 2, 1, 0}},
    {u"alors qu", {2, 2, 1, 0}},
    {u"alors que", {2, 2, 1, 0}},
    {u"\u00E0 priori", {1, 1, 2, 0}},
    {u"au contraire", {1, 1, 2, 0}},
    {u"autrement dit", {1, 1, 2, 0}},
    {u"\u00E0 moins qu", {2, 2, 1, 0}},
    {u"\u00E0 moins que", {2, 2, 1, 0}},
    {u"aussi", {1, 1, 2, 0}},
    {u"avant", {2, 2, 1, 0}},
    {u"avec", {2, 2, 1, 6}},
    {u"bref", {1, 1, 2, 0}},
    {u"bien qu", {2, 2, 1, 0}},
    {u"bien que", {2, 2, 1, 0}},
    {u"bien sur", {1, 1, 1, 0}},
    {u"car", {2, 1, 2, 0}},
    {u"cependant", {1, 1, 2, 0}},
    {u"certes", {1, 1, 2, 0}},
    {u"compte tenu", {2, 2, 1, 0}},
    {u"comme", {2, 2, 1, 6}},
    {u"cons\u00E9quemment", {1, 1, 2, 0}},
    {u"d'abord", {1, 1, 2, 0}},
    {u"d'ailleurs", {1, 1, 2, 0}},
    {u"de m\u00EAme", {1, 1, 2, 0}},
    {u"dans", {2, 2, 1, 6}},
    {u"de plus", {1, 1, 2, 6}},
    {u"depuis", {2, 2, 1, 36}},
    {u"d\u00E9sormais", {1, 1, 2, 0}},
    {u"d\u00E8s qu", {2, 2, 1, 0}},
    {u"d\u00E8s que", {2, 2, 1, 0}},
    {u"donc", {1, 1, 2, 0}},
    {u"dont", {2, 1, 1, 0}},
    {u"d'ou", {2, 1, 1, 0}},
    {u"\u00E9galement", {1, 1, 2, 0}},
    {u"ex", {1, 1, 2, 0}},
    {u"eg", {1, 1, 2, 0}},
    {u"enfin", {1, 1, 2, 0}},
    {u"en d\u00E9pit", {2, 2, 1, 0}},
    {u"en effet", {1, 1, 2, 0}},
    {u"en g\u00E9n\u00E9ral", {1, 1, 2, 0}},
    {u"en particulier", {1, 1, 2, 0}},
    {u"en conclusion", {1, 1, 2, 0}},
    {u"en cons\u00E9quence", {1, 1, 2, 0}},
    {u"en contrepartie", {1, 1, 2, 0}},
    {u"en outre", {1, 1, 2, 0}},
    {u"en r\u00E9sum\u00E9", {1, 1, 2, 0}},
    {u"en r\u00E9vanche", {1, 1, 2, 0}},
    {u"en fait", {1, 1, 2, 0}},
    {u"ensuite", {1, 1, 2, 4}},
    {u"finalement", {1, 1, 2, 0}},
    {u"g\u00E9n\u00E9ralement", {1, 1, 2, 0}},
    {u"globalement", {1, 1, 2, 0}},
    {u"hormis", {2, 2, 1, 0}},
    {u"lorsque", {2, 2, 1, 0}},
    {u"mais", {2, 1, 2, 0}},
    {u"malgr\u00E9", {2, 2, 1, 0}},
    {u"m\u00EAme si", {2, 2, 1, 0}},
    {u"n\u00E9anmoins", {1, 1, 2, 0}},
    {u"notamment", {1, 1, 2, 0}},
    {u"or", {2, 1, 2, 0}},
    {u"par exemple", {1, 1, 2, 0}},
    {u"par cons\u00E9quent", {1, 1, 2, 0}},
    {u"par ailleurs", {1, 1, 2, 0}},
    {u"par contre", {1, 1, 2, 0}},
    {u"particuli\u00E8rement", {1, 1, 2, 0}},
    {u"parce que", {2, 2, 2, 0}},
    {u"pendant", {2, 2, 1, 0}},
    {u"plutot", {2, 2, 2, 6}},
    {u"pourtant", {1, 1, 2, 0}},
    {u"puisque", {2, 2, 1, 0}},
    {u"puis", {2, 1, 2, 0}},
    {u"quand", {2, 2, 1, 8}},
    {u"quant", {2, 2, 2, 0}},
    {u"qui", {2, 1, 1, 13}},
    {u"si", {2, 2, 1, 0}},
    {u"selon", {2, 2, 1, 4}},
    {u"surtout que", {2, 1, 2, 4}},
    {u"tandis", {2, 2, 1, 0}},
    {u"toutefois", {1, 1, 2, 0}},
    {u"vu que", {2, 2, 1, 0}},
    {u"il", {1, 1, 16, 0}},
};

} // namespace FrenchTables

// Expands to two arguments, the array and its length, which suits both AddPOS and the variadic
// VORSK_KB_SET_SLOT. std::size accepts a real array and refuses a bare pointer, so the count
// cannot drift from the list. The macro is undefined at the end because the German source defines
// the same name for its own namespace.
#define VORSK_KB_LIST(array) FrenchTables::array, static_cast<std::uint32_t>(std::size(FrenchTables::array))

// Init has to run from this constructor: while the Language constructor runs, virtual calls still
// reach the empty base slots, and the French overrides would be passed over.
French::French()
{
    Init();
}

// Replaces the base answer of false with the generated verb endings. It judges the ending alone
// and consults none of the word lists, so exceptions and sure verbs are for the caller to check.
bool French::IsVerbSuffix(const std::u16string& word) const
{
    return kFrenchVerb.Accepts(word);
}

bool French::IsAdjectiveSuffix(const std::u16string& word) const
{
    return kFrenchAdjective.Accepts(word);
}

// Each line defines one slot that Init calls with the matching member set. A slot without an
// override keeps the empty body from Language, and its list then stays empty.
VORSK_KB_SET_SLOT(French, v_InitStopWords, kFrenchStopWords)
VORSK_KB_SET_SLOT(French, v_InitStopPhrases, kFrenchStopPhrases)
VORSK_KB_SET_SLOT(French, v_InitAbbreviations, kFrenchAbbreviations)
VORSK_KB_SET_SLOT(French, v_InitAdverbs, kFrenchAdverbs)
VORSK_KB_SET_SLOT(French, v_InitSureVerbs, kFrenchSureVerbs)
VORSK_KB_SET_SLOT(French, v_InitAmbiguousWords, kFrenchAmbiguousWords)
VORSK_KB_SET_SLOT(French, v_InitExceptionVerbs, kFrenchExceptionVerbs)
VORSK_KB_SET_SLOT(French, v_InitConsonantSequences, kFrenchConsonantSequences)
VORSK_KB_SET_SLOT(French, v_InitVowelSequences, kFrenchVowelSequences)

void French::v_InitPartOfSpeech(PartOfSpeechMap& map)
{
    // AddPOS ORs its bit into the word's entry, so the order of these calls does not matter and no
    // list overwrites another. For example, l collects the definite determinant, clitic,
    // noun-phrase middle and entity middle bits.
    AddPOS(map, VORSK_KB_LIST(PREPOSITIONS), POS_PREPOSITION);
    // The adverbs come as a generated WordBlock and not as an array, so this call picks the AddPOS
    // overload that walks packed words.
    AddPOS(map, kFrenchAdverbs, ADVERB);
    AddPOS(map, VORSK_KB_LIST(DEFINITE_DETERMINANTS), POS_DEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(INDEFINITE_DETERMINANTS), POS_INDEFINITE_DET);
    AddPOS(map, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS), POS_DEMONSTRATIVE_DET);
    AddPOS(map, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS), POS_POSSESSIVE_DET);
    AddPOS(map, VORSK_KB_LIST(PRONOUNS), POS_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(RELATIVE_PRONOUNS), POS_RELATIVE_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(SUBJECT_PRONOUNS), POS_SUBJECT_PRONOUN);
    AddPOS(map, VORSK_KB_LIST(CONJUNCTIONS), POS_CONJUNCTION);
    AddPOS(map, VORSK_KB_LIST(SURE_CLITICS), POS_SURE_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(CLITICS), POS_CLITIQUE);
    AddPOS(map, VORSK_KB_LIST(NUMBER_MULTIPLICATORS), POS_NUMBER_MULTIPLICATOR);
    AddPOS(map, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS), NP_MIDDLE_WORD);
    AddPOS(map, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS), ENTITY_MIDDLE_WORD);
}

// The arrays tagged above are loaded again here as plain sets, which serve the by-name lookups and
// the list bits. From NUMBERS and the verb, expression and pleonasm lists come sets only, without
// part-of-speech bits.
VORSK_KB_SET_SLOT(French, v_InitPrepositions, VORSK_KB_LIST(PREPOSITIONS))
VORSK_KB_SET_SLOT(French, v_InitDefiniteDeterminants, VORSK_KB_LIST(DEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(French, v_InitIndefiniteDeterminants, VORSK_KB_LIST(INDEFINITE_DETERMINANTS))
VORSK_KB_SET_SLOT(French, v_InitDemonstrativeDeterminants, VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(French, v_InitPossessiveDeterminants, VORSK_KB_LIST(POSSESSIVE_DETERMINANTS))
VORSK_KB_SET_SLOT(French, v_InitPronouns, VORSK_KB_LIST(PRONOUNS))
VORSK_KB_SET_SLOT(French, v_InitRelativePronouns, VORSK_KB_LIST(RELATIVE_PRONOUNS))
VORSK_KB_SET_SLOT(French, v_InitSubjectPronouns, VORSK_KB_LIST(SUBJECT_PRONOUNS))
VORSK_KB_SET_SLOT(French, v_InitConjunctions, VORSK_KB_LIST(CONJUNCTIONS))
VORSK_KB_SET_SLOT(French, v_InitClitiques, VORSK_KB_LIST(CLITICS))
VORSK_KB_SET_SLOT(French, v_InitSureClitiques, VORSK_KB_LIST(SURE_CLITICS))
VORSK_KB_SET_SLOT(French, v_InitNumbers, VORSK_KB_LIST(NUMBERS))
VORSK_KB_SET_SLOT(French, v_InitNumberMultiplicators, VORSK_KB_LIST(NUMBER_MULTIPLICATORS))
VORSK_KB_SET_SLOT(French, v_InitNounPhraseMiddleWords, VORSK_KB_LIST(NOUN_PHRASE_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(French, v_InitEntityMiddleWords, VORSK_KB_LIST(ENTITY_MIDDLE_WORDS))
VORSK_KB_SET_SLOT(French, v_InitAmbiguousVerbs, VORSK_KB_LIST(AMBIGUOUS_VERBS))
VORSK_KB_SET_SLOT(French, v_InitSententialExpressions, VORSK_KB_LIST(SENTENTIAL_EXPRESSIONS))
VORSK_KB_SET_SLOT(French, v_InitPleonasmExpressions, VORSK_KB_LIST(PLEONASM_EXPRESSIONS))
VORSK_KB_SET_SLOT(French, v_InitPleonasmStateVerb, VORSK_KB_LIST(PLEONASM_STATE_VERBS))
VORSK_KB_SET_SLOT(French, v_InitPleonasmAttribute, VORSK_KB_LIST(PLEONASM_ATTRIBUTES))
VORSK_KB_SET_SLOT(French, v_InitPleonasmPreVerb, VORSK_KB_LIST(PLEONASM_PRE_VERBS))
VORSK_KB_SET_SLOT(French, v_InitPleonasmPostVerb, VORSK_KB_LIST(PLEONASM_POST_VERBS))

void French::v_InitDisambiguationVerbRules(std::vector<DisambiguationRule>& rules)
{
    using enum DisambiguationCondition::Kind;
    // The assignment replaces whatever the vector held, so a new rule belongs inside this list.
    // Each rule has a single condition here. The numbers are literals and not the POS_ names used
    // above, so a change to those names' values would not reach them.
    rules = {
        {false, {{COND_PREV_WORD_POS, 0x1C, 0, u""}}},
        {true, {{COND_NEXT_WORD_POS, 0x14, 0, u""}}},
        {true, {{COND_PREV_WORD_POS, 0x800000, 0, u""}}},
        // An elided clitic such as "m'" or "s'" just before the word.
        {true, {{COND_PREV_PUNCT_THEN_WORD, 0x8, 0x800000, u""}}},
        // A subject pronoun followed by any number of clitics.
        {true, {{COND_SKIP_BACK, 0x400000, 0x200200, u""}}},
    };
}

void French::v_InitKeyPhraseParamaters(KeyPhraseParams& parameters)
{
    // Ten values fill KeyPhraseParams in the order its members are declared. Reordering the
    // members would move these weights to other meanings, possibly without a compile error.
    parameters = {2.9, 3.8, 2.5, 114, 4.0, 1289, 1.0, 0.4, 15, 1.3};
}

// The given words, adverbs, prepositions, determinants, pronouns, pleonasm
// attributes and the words of the rhetorical markers.
void French::v_InitValidRhetoricalWords(WordSet& set)
{
    // The conjunction, clitic and number arrays are not inserted here. A word from them gets in
    // only by another route, as ou does through RELATIVE_PRONOUNS and through the marker d'ou.
    set.Insert(kFrenchValidRhetoricalWords);
    set.Insert(kFrenchAdverbs);
    set.Insert(VORSK_KB_LIST(PREPOSITIONS));
    set.Insert(VORSK_KB_LIST(DEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(INDEFINITE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(DEMONSTRATIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(POSSESSIVE_DETERMINANTS));
    set.Insert(VORSK_KB_LIST(PRONOUNS));
    set.Insert(VORSK_KB_LIST(RELATIVE_PRONOUNS));
    set.Insert(VORSK_KB_LIST(SUBJECT_PRONOUNS));
    set.Insert(VORSK_KB_LIST(PLEONASM_ATTRIBUTES));
    // The set holds single words, so each marker is cut up first: à cet égard adds à, cet and
    // égard.
    for (const RhetoricalRow& row : FrenchTables::RHETORICAL_MARKERS)
        InsertWordsOf(row.text, set);
}

void French::v_InitRhetoricalInformations(RhetoricalMap& map)
{
    // emplace keeps an existing key, so if a text were listed twice the first row would win. Only
    // whole texts become keys: alors que is found, alors alone is not.
    for (const RhetoricalRow& row : FrenchTables::RHETORICAL_MARKERS)
        map.emplace(row.text, row.information);
}

#undef VORSK_KB_LIST

} // namespace VorskLanguage::Quorin::KnowledgeBaseImport
