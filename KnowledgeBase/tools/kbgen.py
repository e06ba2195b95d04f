#!/usr/bin/env python3
"""Generates the long word lists of the knowledge base from Debian data.

    kbgen.py --data KnowledgeBase/data --out DIR --language LANGUAGE [--summary]

writes DIR/KnowledgeBase<Language>Data.cpp for english, french, german or
spanish, or DIR/KnowledgeBaseSharedData.cpp for shared: each list as one block of
zero-separated, sorted UTF-16 words with its count, and the suffix tests of
data/suffix-tests.txt as tables. Two runs over the same packages give the
same files.

Sources (installed by scripts/setup.sh; nothing copied from them is
committed):
- verb forms V and other words N: English from wordnet-base (index.verb
  lemmas inflected by English spelling rules, and verb.exc; N = noun,
  adjective and adverb lemmas); French V from verbiste's conjugation tables,
  N from the non-verb entries of hunspell-fr expanded with unmunch
  (hunspell-tools); German and Spanish V and N from the verb and other
  entries of hunspell-de-de and hunspell-es, expanded the same way. German
  and Spanish verb forms are kept where the language's plain word list
  (wngerman, wspanish) holds them, which leaves out the rare clitic and
  compound forms that would make the lists huge.
- sure verbs = V minus N minus participles and gerunds; ambiguous words =
  V and N, plus participles and gerunds; exception verbs = N minus V where
  the language's verb-ending test accepts the word; Spanish adjectives = N
  words its adjective-ending test accepts; adverbs: English index.adv single
  words, French N words in -ment, Spanish N words in -mente.
- consonant and vowel sequences: the groups of two or more consonants or
  vowels found in at least MIN_WORDS_PER_SEQUENCE words of wamerican,
  wfrench, wngerman and wspanish.
- stop words and the cross-language stop words: liblingua-stopwords-perl;
  the "o'" surnames: the O' names of wamerican, lower-cased.
- stop phrases and abbreviations: the curated files of data/.
- valid rhetorical words: the given heads alone (the language sources add
  the words of their closed classes and rhetorical markers).
The given first entries of every list (data/given-heads.txt) are always in.
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

LANGUAGES = ("english", "french", "german", "spanish")
MIN_WORDS_PER_SEQUENCE = 2

VOWELS = set("aeiouyàáâãäèéêëìíîïòóôõöùúûü")
CONSONANTS = set("bcdfghjklmnpqrstvwxzßçñ")

PACKAGES = {
    "english": [("wordnet-base", "WordNet 3.0 licence"), ("wamerican", "SCOWL: permissive (see its copyright)"),
                ("liblingua-stopwords-perl", "Artistic or GPL-1+")],
    "french": [("verbiste", "GPL-2+"), ("hunspell-fr", "MPL-2.0"), ("hunspell-tools", "MPL-1.1 or GPL-2+ or LGPL-2.1+"),
               ("wfrench", "GPL-2+"), ("liblingua-stopwords-perl", "Artistic or GPL-1+")],
    "german": [("hunspell-de-de", "GPL-2 or GPL-3"), ("hunspell-tools", "MPL-1.1 or GPL-2+ or LGPL-2.1+"),
               ("wngerman", "GPL-2 or GPL-3"), ("liblingua-stopwords-perl", "Artistic or GPL-1+")],
    "spanish": [("hunspell-es", "MPL-1.1 or GPL-3+ or LGPL-3+"), ("hunspell-tools", "MPL-1.1 or GPL-2+ or LGPL-2.1+"),
                ("wspanish", "public domain"), ("liblingua-stopwords-perl", "Artistic or GPL-1+")],
    "shared": [("liblingua-stopwords-perl", "Artistic or GPL-1+"), ("wamerican", "SCOWL: permissive")],
}

WORDNET = "/usr/share/wordnet"
VERBISTE = "/usr/share/verbiste-0.1"
HUNSPELL = "/usr/share/hunspell"
DICT = "/usr/share/dict"
STOPWORDS = "/usr/share/perl5/Lingua/StopWords"


def fail(message):
    sys.stderr.write("kbgen: %s\n" % message)
    sys.exit(1)


def read_lines(path, encoding="utf-8"):
    try:
        with open(path, encoding=encoding, errors="strict") as f:
            return f.read().splitlines()
    except OSError as error:
        fail("cannot read %s (%s); scripts/setup.sh installs it" % (path, error.strerror))


def package_version(package):
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True,
                             check=False)
        return out.stdout.strip() or "unknown"
    except OSError:
        return "unknown"


# --- Conventions -----------------------------------------------------------

def fold_german(word):
    return word.replace("ä", "a").replace("ö", "o").replace("ü", "u").replace("ß", "ss")


def strip_spanish_accents(word):
    return "".join({"á": "a", "é": "e", "í": "i", "ó": "o", "ú": "u", "ü": "u"}.get(c, c) for c in word)


def clean(words, language, list_name):
    """Lower case, no empty or repeated entry; English ASCII (but
    "français"); German without umlauts and sharp s except the letter
    sequences; Spanish stop words without accents."""
    result = set()
    for word in words:
        word = word.strip().lower()
        if not word:
            continue
        if language == "german" and not list_name.endswith("sequences"):
            word = fold_german(word)
        if language == "spanish" and list_name == "stop-words":
            word = strip_spanish_accents(word)
        if language == "english" and not word.isascii() and word != "français":
            continue
        result.add(word)
    return result


# --- Suffix tests (shared with the C++ side through the generated tables) ---

class SuffixTest:
    def __init__(self, ending, min_length, not_before, not_before2):
        self.ending = ending
        self.min_length = min_length
        self.not_before = not_before
        self.not_before2 = not_before2

    def accepts(self, word):
        if len(word) < self.min_length or not word.endswith(self.ending):
            return False
        before = len(word) - len(self.ending)
        if self.not_before and before >= 1 and word[before - 1] in self.not_before:
            return False
        if self.not_before2 and before >= 2 and word[before - 2] in self.not_before2:
            return False
        return True


def read_suffix_tests(path):
    """{(language, test): (minimum word length of the whole test, [SuffixTest])}"""
    tests = collections.OrderedDict()
    for number, line in enumerate(read_lines(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] == "test":
            _, language, name, minimum = words
            tests[(language, name)] = (int(minimum), [])
            continue
        language, name, ending, min_length = words[:4]
        not_before = not_before2 = ""
        for option in words[4:]:
            if option.startswith("!!"):
                not_before2 = option[2:]
            elif option.startswith("!"):
                not_before = option[1:]
            else:
                fail("suffix-tests.txt line %d: unknown option %s" % (number, option))
        if (language, name) not in tests:
            tests[(language, name)] = (0, [])
        tests[(language, name)][1].append(SuffixTest(ending, int(min_length), not_before, not_before2))
    return tests


class SuffixIndex:
    """The tests of one (language, test) indexed by ending, for the long
    lists that the generator runs them over."""

    def __init__(self, tests, language, name):
        self.minimum, entries = tests.get((language, name), (0, []))
        self.by_ending = collections.defaultdict(list)
        for entry in entries:
            self.by_ending[entry.ending].append(entry)
        self.lengths = sorted({len(e) for e in self.by_ending})
        self.endings = tuple(self.by_ending)

    def accepts(self, word):
        if len(word) < self.minimum or not word.endswith(self.endings):
            return False
        for length in self.lengths:
            for entry in self.by_ending.get(word[len(word) - length:], ()) if length <= len(word) else ():
                if entry.accepts(word):
                    return True
        return False


# --- Debian sources ----------------------------------------------------------

def stopwords_of(code):
    """The words of one Lingua::StopWords module."""
    text = "\n".join(read_lines(os.path.join(STOPWORDS, code + ".pm")))
    match = re.search(r"return qw\((.*?)\);", text, re.S)
    if not match:
        fail("no word list in Lingua::StopWords::%s" % code)
    return match.group(1).split()


def unmunch(entries, aff):
    """The forms hunspell's unmunch makes of dictionary entries."""
    with tempfile.NamedTemporaryFile("w", suffix=".dic", delete=False, encoding="utf-8") as f:
        f.write("%d\n" % len(entries))
        for entry in entries:
            f.write(entry + "\n")
        path = f.name
    try:
        out = subprocess.run(["unmunch", path, aff], capture_output=True, check=False)
    except OSError:
        fail("unmunch is missing; scripts/setup.sh installs hunspell-tools")
    finally:
        os.unlink(path)
    return [w for w in out.stdout.decode("utf-8", "replace").splitlines() if w and "/" not in w]


def hunspell_entries(name):
    lines = read_lines(os.path.join(HUNSPELL, name + ".dic"))
    return [line for line in lines[1:] if line and not line.startswith(("\t", " ", "#"))]


def single_words(path):
    words = []
    for line in read_lines(path):
        if not line or line.startswith(" "):
            continue
        word = line.split(" ", 1)[0]
        if re.fullmatch(r"[a-z]+", word):
            words.append(word)
    return words


def english_inflections(lemma):
    """(third person, past, gerund) of a regular English verb."""
    if re.search(r"(s|x|z|ch|sh)$", lemma) or re.search(r"[^aeiou]o$", lemma):
        third = lemma + "es"
    elif re.search(r"[^aeiou]y$", lemma):
        third = lemma[:-1] + "ies"
    else:
        third = lemma + "s"
    double = (re.search(r"(^|[^aeiou])[aeiou][^aeiouwxy]$", lemma) is not None
              and len(re.findall(r"[aeiou]+", lemma)) == 1)
    if lemma.endswith("e"):
        past = lemma + "d"
    elif re.search(r"[^aeiou]y$", lemma):
        past = lemma[:-1] + "ied"
    elif double:
        past = lemma + lemma[-1] + "ed"
    else:
        past = lemma + "ed"
    if lemma.endswith("ie"):
        gerund = lemma[:-2] + "ying"
    elif lemma.endswith("e") and not lemma.endswith(("ee", "ye", "oe")) and len(lemma) > 2:
        gerund = lemma[:-1] + "ing"
    elif double:
        gerund = lemma + lemma[-1] + "ing"
    else:
        gerund = lemma + "ing"
    return third, past, gerund


def english_sources():
    lemmas = single_words(os.path.join(WORDNET, "index.verb"))
    verbs, participles = set(), set()
    for lemma in lemmas:
        third, past, gerund = english_inflections(lemma)
        verbs.update((lemma, third, past, gerund))
        participles.update((past, gerund))
    for line in read_lines(os.path.join(WORDNET, "verb.exc")):
        parts = line.split()
        if len(parts) >= 2 and re.fullmatch(r"[a-z]+", parts[0]):
            verbs.add(parts[0])
            if parts[0].endswith(("ed", "ing", "en")):
                participles.add(parts[0])
    others = set()
    for name in ("index.noun", "index.adj", "index.adv"):
        others.update(single_words(os.path.join(WORDNET, name)))
    adverbs = set(single_words(os.path.join(WORDNET, "index.adv")))
    return verbs, others, participles, adverbs


def verbiste_forms():
    import xml.etree.ElementTree as ElementTree
    templates = {}
    for template in ElementTree.parse(os.path.join(VERBISTE, "conjugation-fr.xml")).getroot():
        endings = set()
        for element in template.iter("i"):
            if element.text:
                endings.add(element.text.strip())
        templates[template.get("name")] = endings
    forms = set()
    for verb in ElementTree.parse(os.path.join(VERBISTE, "verbs-fr.xml")).getroot().iter("v"):
        infinitive = verb.findtext("i")
        template = verb.findtext("t")
        if not infinitive or template not in templates:
            continue
        suffix = template.split(":", 1)[1]
        if not infinitive.endswith(suffix):
            continue
        radical = infinitive[:len(infinitive) - len(suffix)]
        for ending in templates[template]:
            forms.add(radical + ending)
    return forms


def french_sources():
    verbs = {w for w in verbiste_forms() if " " not in w and "'" not in w}
    others_entries = [e for e in hunspell_entries("fr") if " po:v" not in e and not re.search(r"\spo:v", e)]
    others = {w for w in unmunch([e.split("\t")[0].split(" ")[0] for e in others_entries],
                                 os.path.join(HUNSPELL, "fr.aff"))}
    plain = set(read_lines(os.path.join(DICT, "french")))
    verbs &= plain | others
    return verbs, others


def german_sources():
    verb_entries, other_entries = [], []
    for entry in hunspell_entries("de_DE"):
        word, _, flags = entry.partition("/")
        if word[:1].islower() and word.endswith("n") and "I" in flags:
            verb_entries.append(word + "/" + flags.replace("B", ""))
        else:
            other_entries.append(entry)
    aff = os.path.join(HUNSPELL, "de_DE.aff")
    plain = {w.lower() for w in read_lines(os.path.join(DICT, "ngerman"))}
    verbs = {w.lower() for w in unmunch(verb_entries, aff) if w.lower() in plain}
    others = {w.lower() for w in unmunch(other_entries, aff)}
    participles = {w for w in verbs if w.endswith("nd") or (w.startswith("ge") and w.endswith(("t", "en")))}
    return verbs, others, participles


def spanish_sources():
    verb_entries, other_entries = [], []
    for entry in hunspell_entries("es_ES"):
        word, _, flags = entry.partition("/")
        if re.search(r"([aeií]r|[aeií]rse)$", word) and set(flags) & set("REIX"):
            verb_entries.append(entry)
        else:
            other_entries.append(entry)
    aff = os.path.join(HUNSPELL, "es_ES.aff")
    plain = {w.lower() for w in read_lines(os.path.join(DICT, "spanish"), encoding="latin-1")}
    verbs = {w.lower() for w in unmunch(verb_entries, aff) if w.lower() in plain}
    others = {w.lower() for w in unmunch(other_entries, aff)}
    gerunds = {w for w in verbs if w.endswith(("ando", "iendo", "yendo"))}
    return verbs, others, gerunds


GROUP_RE = re.compile("([%s]{2,})|([%s]{2,})" % (re.escape("".join(sorted(VOWELS))),
                                                  re.escape("".join(sorted(CONSONANTS)))))


def sequences(words):
    """({vowel group: number of distinct words holding it}, {consonant group:
    number}) for groups of two or more letters."""
    vowel_counts, consonant_counts = {}, {}
    for word in set(w.lower() for w in words):
        for group in set(GROUP_RE.findall(word)):
            if group[0]:
                vowel_counts[group[0]] = vowel_counts.get(group[0], 0) + 1
            else:
                consonant_counts[group[1]] = consonant_counts.get(group[1], 0) + 1
    return vowel_counts, consonant_counts


def plain_words(language):
    name = {"english": "american-english", "french": "french", "german": "ngerman", "spanish": "spanish"}[language]
    encoding = "latin-1" if language == "spanish" else "utf-8"
    return read_lines(os.path.join(DICT, name), encoding=encoding)


def read_curated(data, name):
    path = os.path.join(data, name)
    words = []
    for line in read_lines(path):
        line = line.split("#", 1)[0].strip()
        if line:
            words.append(line)
    return words


def read_heads(data):
    """{(language, list): [given first entries]}"""
    heads = {}
    for line in read_lines(os.path.join(data, "given-heads.txt")):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split("|")]
        heads[(fields[0], fields[1])] = [w for w in fields[2].split(",")]
    return heads


# --- Output ------------------------------------------------------------------

SAFE_ASCII = re.compile(r'[\x20-\x7E]*')


def cpp_literal(text):
    if SAFE_ASCII.fullmatch(text) and not any(c in text for c in '\\"?'):
        return text
    out = []
    for c in text:
        code = ord(c)
        if 0x20 <= code < 0x7F and c not in "\\\"?":
            out.append(c)
        elif code < 0x10000:
            out.append("\\u%04X" % code)
        else:
            out.append("\\U%08X" % code)
    return "".join(out)


def cpp_block(identifier, words):
    """One list as a block of zero-terminated words and its count."""
    words = sorted(words)
    lines = ["const char16_t %sBlock[] =" % identifier]
    chunk = []
    length = 0
    for word in words:
        piece = cpp_literal(word) + "\\0"
        chunk.append(piece)
        length += len(piece)
        if length > 90:
            lines.append('    u"%s"' % "".join(chunk))
            chunk, length = [], 0
    if chunk:
        lines.append('    u"%s"' % "".join(chunk))
    if not words:
        lines.append('    u""')
    lines.append("    ;")
    lines.append("const WordBlock %s = {%sBlock, %d};" % (identifier, identifier, len(words)))
    return "\n".join(lines)


def identifier_of(language, list_name):
    return "k" + language.capitalize() + "".join(p.capitalize() for p in list_name.split("-"))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def header(language):
    lines = ["// Generated by KnowledgeBase/tools/kbgen.py. Do not edit.", "//", "// Made from these Debian packages:"]
    for package, licence in PACKAGES[language]:
        lines.append("//   %s %s (%s)" % (package, package_version(package), licence))
    lines += ["", '#include "KnowledgeBaseGenerated.h"', "", "namespace VorskLanguage::Quorin::KnowledgeBaseImport {", ""]
    return lines


def write_language(out, language, lists):
    lines = header(language)
    for list_name in sorted(lists):
        lines.append(cpp_block(identifier_of(language, list_name), lists[list_name]))
        lines.append("")
    lines.append("} // namespace VorskLanguage::Quorin::KnowledgeBaseImport")
    write_if_changed(os.path.join(out, "KnowledgeBase%sData.cpp" % language.capitalize()), "\n".join(lines) + "\n")


def write_shared(out, lists, tests):
    lines = header("shared")
    for list_name in sorted(lists):
        lines.append(cpp_block(identifier_of("shared", list_name), lists[list_name]))
        lines.append("")
    for (language, name), (minimum, entries) in tests.items():
        identifier = identifier_of(language, name)
        lines.append("const SuffixRule %sRules[] = {" % identifier)
        for t in entries:
            lines.append('    {u"%s", %d, u"%s", u"%s"},' % (cpp_literal(t.ending), t.min_length,
                                                              cpp_literal(t.not_before), cpp_literal(t.not_before2)))
        lines.append("};")
        lines.append("const SuffixTable %s = {%sRules, %d, %d};" % (identifier, identifier, len(entries), minimum))
        lines.append("")
    lines.append("} // namespace VorskLanguage::Quorin::KnowledgeBaseImport")
    write_if_changed(os.path.join(out, "KnowledgeBaseSharedData.cpp"), "\n".join(lines) + "\n")


# --- Main ----------------------------------------------------------------------

def build_language(data, language, tests, heads):
    lists = {}
    if language == "english":
        verbs, others, participles, adverbs = english_sources()
        lists["adverbs"] = adverbs | {"in"}
    elif language == "french":
        verbs, others = french_sources()
        participles = set()
        lists["adverbs"] = {w for w in others if w.endswith("ment")}
    elif language == "german":
        verbs, others, participles = german_sources()
    else:
        verbs, others, participles = spanish_sources()
        lists["adverbs"] = {w for w in others if w.endswith("mente")}
        adjective = SuffixIndex(tests, language, "adjective")
        lists["adjectives"] = {w for w in others if adjective.accepts(w)}
    if language == "german":
        verbs = {fold_german(w) for w in verbs}
        others = {fold_german(w) for w in others}
        participles = {fold_german(w) for w in participles}
    lists["sure-verbs"] = verbs - others - participles
    lists["ambiguous-words"] = (verbs & others) | participles
    if language != "english":
        verb = SuffixIndex(tests, language, "verb")
        lists["exception-verbs"] = {w for w in others - verbs if verb.accepts(w)}
    code = {"english": "EN", "french": "FR", "german": "DE", "spanish": "ES"}[language]
    lists["stop-words"] = set(stopwords_of(code))
    lists["stop-phrases"] = set(read_curated(data, language + "-stop-phrases.txt"))
    lists["abbreviations"] = set(read_curated(data, language + "-abbreviations.txt"))
    vowel_counts, consonant_counts = sequences(plain_words(language))
    lists["consonant-sequences"] = {g for g, n in consonant_counts.items() if n >= MIN_WORDS_PER_SEQUENCE}
    # The words the design gives for the valid rhetorical words; the language
    # sources add the words of their closed classes and markers.
    lists["valid-rhetorical-words"] = set()
    lists["vowel-sequences"] = {g for g, n in vowel_counts.items() if n >= MIN_WORDS_PER_SEQUENCE}

    for list_name in list(lists):
        lists[list_name] = clean(lists[list_name], language, list_name)
    for (head_language, list_name), words in heads.items():
        if head_language != language:
            continue
        if list_name not in lists:
            fail("given heads for unknown list %s %s" % (language, list_name))
        given = clean(words, language, list_name)
        lists[list_name] |= given
        # A given sure verb is no ambiguous word, and the other way round,
        # unless the design gives it as both.
        partner = {"sure-verbs": "ambiguous-words", "ambiguous-words": "sure-verbs"}.get(list_name)
        if partner in lists:
            lists[partner] -= given - clean(heads.get((language, partner), []), language, partner)
    return lists


def build_shared(heads):
    shared = {}
    cross = set()
    for language, code in (("english", "EN"), ("french", "FR"), ("german", "DE"), ("spanish", "ES")):
        cross |= clean(stopwords_of(code), language, "stop-words")
    shared["cross-language-stop-words"] = cross
    shared["surnames"] = {w.lower() for w in read_lines(os.path.join(DICT, "american-english"))
                          if re.fullmatch(r"O'[A-Z][a-z]+", w)}
    for (head_language, list_name), words in heads.items():
        if head_language == "shared":
            shared[list_name] |= set(words)
    return shared


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--language", required=True, choices=LANGUAGES + ("shared",))
    parser.add_argument("--summary", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    tests = read_suffix_tests(os.path.join(args.data, "suffix-tests.txt"))
    heads = read_heads(args.data)
    if args.language == "shared":
        lists = build_shared(heads)
        write_shared(args.out, lists, tests)
    else:
        lists = build_language(args.data, args.language, tests, heads)
        write_language(args.out, args.language, lists)
    if args.summary:
        print("%s: %s" % (args.language, ", ".join("%s %d" % (n, len(w)) for n, w in sorted(lists.items()))))


if __name__ == "__main__":
    main()
