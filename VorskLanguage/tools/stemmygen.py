#!/usr/bin/env python3
"""Builds the rule tables of the suffix-table stemmers.

The English, French, Spanish and German Snowball algorithms of Debian's
python3-snowballstemmer (BSD) hold every step's suffixes in their generated
modules (the `a_N` tables of `Among` entries). The mapping file
(data/stemmymap.txt) says, for each (language, step table, result), which
rule rows a suffix of that step gets; this tool expands it into the rows of
both variants:

    stemmygen.py --map data/stemmymap.txt --tsv-dir OUT [--check DIR] [--cpp FILE]

--tsv-dir writes stemmy300.tsv and stemmy301.tsv; --check compares them with
the committed copies and fails when they differ (a table must never drift
once released); --cpp writes the C++ source of the two reversed-key tries.

A suffix's rule list is its own rows (in language order, then step order,
then the step's suffix order, then mapping order) followed by the list of
its longest proper suffix that has rows of its own: the engine picks the
longest suffix with rules, so a longer suffix falls back on the shorter
one's rules after its own.
"""

import argparse
import itertools
import os
import re
import sys

LANGUAGES = ("english", "french", "spanish", "german")
MODULES = {
    "english": ("english_stemmer", "EnglishStemmer"),
    "french": ("french_stemmer", "FrenchStemmer"),
    "spanish": ("spanish_stemmer", "SpanishStemmer"),
    "german": ("german_stemmer", "GermanStemmer"),
}
VARIANTS = ("300", "301")

# Parameter and string roles of each rule kind, for composing a rule with a
# longer ending: (string index, length parameter index) of the suffix
# checks, the parameter that counts deleted letters and the string that
# spells them.
KIND_ROLES = {
    1: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
    2: {"checks": [(0, 2), (1, 3)], "delete": 4, "deleted": 2},
    3: {"checks": [(0, 2), (1, 3)], "delete": 4, "deleted": 2},
    4: {"checks": [(0, 2), (1, 3)], "delete": 4, "deleted": 2},
    5: {"checks": [(0, 2), (1, 3)], "delete": 4, "deleted": 2},
    7: {"checks": [(0, 2), (1, 3)], "delete": 4, "deleted": 2},
    9: {"checks": [(0, 2), (1, 3)], "delete": 3, "deleted": None},
    10: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
    14: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
    15: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
    16: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
    17: {"checks": [(0, 2)], "delete": 3, "deleted": 1},
}


def fail(message):
    sys.stderr.write("stemmygen: %s\n" % message)
    sys.exit(1)


def load_snowball():
    """{language: {table: [suffix, result] in the table's order}} and the
    package version."""
    try:
        import snowballstemmer  # noqa: F401
    except ImportError:
        # Debian's module directory, for an interpreter that does not see it.
        sys.path.append("/usr/lib/python3/dist-packages")
    import importlib
    tables = {}
    for language, (module_name, class_name) in MODULES.items():
        module = importlib.import_module("snowballstemmer." + module_name)
        cls = getattr(module, class_name)
        tables[language] = {
            name: [(a.s, a.result) for a in value]
            for name, value in vars(cls).items()
            if re.fullmatch(r"a_\d+", name)
        }
    return tables


class Rule:
    __slots__ = ("kind", "p", "s", "origin", "key")

    def __init__(self, kind, p, s, origin, key):
        self.kind = kind
        self.p = list(p)
        self.s = list(s)
        self.origin = origin  # (language, node suffix) of the row
        self.key = key  # the order of own rows

    def row(self):
        return (self.kind, tuple(self.p), tuple(self.s))


# --- Trie keys -------------------------------------------------------------

CLASS_VOWELS = {"a": 13, "é": 13, "o": 13, "e": 9, "è": 9, "i": 6, "u": 6, "y": 14}
for _c in "àáâäêëíîïóôöùúûü":
    CLASS_VOWELS[_c] = 1


def char_class(c):
    return CLASS_VOWELS.get(c, 0)


def trie_key(suffix):
    """The key of a suffix in the trie: the engine looks up i, u and y that
    it marks as consonants as I, U and Y. The letter before a suffix is taken
    as a consonant; capitals written in the Snowball tables stay."""
    key = []
    vowel = []
    lower = suffix.lower()
    for i, c in enumerate(suffix):
        if c in "IUY":
            key.append(c)
            vowel.append(False)
            continue
        cls = char_class(c)
        v = bool(cls & 3)
        if cls & 2:
            after_vowel = i > 0 and vowel[i - 1]
            last = i + 1 == len(suffix)
            nxt = lower[i + 1] if not last else None
            if c == "i":
                if (i > 0 and not last and after_vowel and (char_class(lower[i - 1]) & 4)
                        and (char_class(nxt) & 8)):
                    v = False
            elif c == "u":
                if i > 0 and (lower[i - 1] == "q" or (after_vowel and not last and char_class(nxt) != 0)):
                    v = False
            elif c == "y":
                if after_vowel:
                    v = False
        key.append(c if v or c not in "iuy" else c.upper())
        vowel.append(v)
    return "".join(key)


def check_string(text):
    """A suffix check keeps a capital only as its first letter (a consonant
    mark there); the word's letters are compared in lower case after it."""
    return text[:1] + text[1:].lower()


# --- The mapping file ------------------------------------------------------

ROW_RE = re.compile(r"^(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\d+)\s+\[([^\]]*)\]\s*(.*)$")


def expand_pattern(pattern, suffix, tables_of_language):
    """Every (full suffix, prefix) that the pattern spells around one Snowball
    suffix: "~" is the suffix, "[abc]" one letter of the class, "<a_N>" any
    suffix of table a_N."""
    parts = []
    pos = 0
    while pos < len(pattern):
        c = pattern[pos]
        if c == "~":
            parts.append([suffix])
            pos += 1
        elif c == "[":
            end = pattern.index("]", pos)
            parts.append(list(pattern[pos + 1:end]))
            pos = end + 1
        elif c == "<":
            end = pattern.index(">", pos)
            parts.append([s for s, _ in tables_of_language[pattern[pos + 1:end]]])
            pos = end + 1
        else:
            parts.append([c])
            pos += 1
    for combination in itertools.product(*parts):
        yield "".join(combination)


def evaluate(template, names):
    def replace(match):
        return str(eval(match.group(1), {}, dict(names)))
    return re.sub(r"\{([^}]*)\}", replace, template)


class Mapping:
    def __init__(self, path, snowball):
        self.snowball = snowball
        self.rows = []  # parsed rows in file order
        self.composes = []
        self.guards = []
        self.wholes = []
        self.reorder = set()
        self.table_order = {}
        self.deletes = []
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if line:
                    self.parse(line, number)

    def parse(self, line, number):
        words = line.split()
        head = words[0]
        if head == "order":
            self.table_order[words[1]] = words[2:]
        elif head == "compose":
            _, variant, language, tables, results, regex, replacement = words
            self.composes.append((variant, language, tables.split(","), results, regex,
                                  "" if replacement == "-" else replacement))
        elif head == "guard":
            _, variant, language, longer, shorter = words
            self.guards.append((variant, language, longer, shorter))
        elif head == "whole":
            _, variant, word, replacement = words
            self.wholes.append((variant, word, replacement))
        elif head == "reorder":
            self.reorder.add(words[1])
        else:
            match = ROW_RE.match(line)
            if not match:
                fail("line %d: cannot read %r" % (number, line))
            variant, language, table, results, pattern, kind, params, strings = match.groups()
            params = [p.strip() for p in params.split(",")]
            if len(params) != 6:
                fail("line %d: six parameters expected" % number)
            strings = re.findall(r'"([^"]*)"', strings)
            if len(strings) > 4:
                fail("line %d: at most four strings" % number)
            strings += [""] * (4 - len(strings))
            if language not in LANGUAGES:
                fail("line %d: unknown language %s" % (number, language))
            self.rows.append({
                "line": number, "variant": variant, "language": language, "table": table,
                "results": results, "pattern": pattern, "kind": int(kind), "params": params,
                "strings": strings,
            })

    def table_index(self, language, table):
        order = self.table_order.get(language)
        if not order or table not in order:
            fail("table %s of %s is not in its order line" % (table, language))
        return order.index(table)

    def entries(self, row):
        """The (index, suffix, result) entries a row applies to."""
        language, table, results = row["language"], row["table"], row["results"]
        if results == "literal":
            yield (-1, None, None)
            return
        entries = self.snowball[language].get(table)
        if entries is None:
            fail("line %d: %s has no table %s" % (row["line"], language, table))
        found = False
        for index, (suffix, result) in enumerate(entries):
            if results_match(results, suffix, result):
                found = True
                yield (index, suffix, result)
        if not found:
            fail("line %d: no suffix of %s %s matches %s" % (row["line"], language, table, results))


def results_match(results, suffix, result):
    """RESULTS: * | r[,r...] | r[,r...]:suffix[,suffix...] (* may stand for
    the results before the colon)."""
    wanted_results, wanted_suffixes = results, None
    if ":" in results:
        wanted_results, suffix_list = results.split(":", 1)
        wanted_suffixes = set(suffix_list.split(","))
    if wanted_results != "*" and result not in {int(r) for r in wanted_results.split(",")}:
        return False
    return wanted_suffixes is None or suffix in wanted_suffixes


def applies(variant_field, variant):
    return variant_field == "*" or variant_field == variant


def make_rule(row, full, suffix, origin_key):
    prefix = full[:len(full) - len(suffix)] if suffix is not None else ""
    s = suffix if suffix is not None else full
    names = {"S": full, "s": s, "n": len(full), "k": len(s), "P": prefix}
    params = []
    for p in row["params"]:
        value = int(evaluate(p, names))
        if not 0 <= value <= 255:
            fail("line %d: parameter %d out of range for %s" % (row["line"], value, full))
        params.append(value)
    strings = [evaluate(t, names) for t in row["strings"]]
    return Rule(row["kind"], params, strings, (row["language"], full), origin_key)


def compose_rule(rule, node, new_node, old_tail_length, new_tail):
    """The rule of `node` rewritten for `new_node`, which replaces the last
    `old_tail_length` letters of node by `new_tail`; None when the rule
    cannot follow (a kind without suffix roles, or a check shorter than the
    replaced letters)."""
    roles = KIND_ROLES.get(rule.kind)
    if roles is None:
        return None
    p = list(rule.p)
    s = list(rule.s)
    grow = len(new_tail) - old_tail_length
    for string_index, param_index in roles["checks"]:
        text = s[string_index]
        if len(text) < old_tail_length:
            return None
        s[string_index] = text[:len(text) - old_tail_length] + check_string(new_tail) if old_tail_length else text + new_tail
        p[param_index] = len(s[string_index])
    delete_index = roles["delete"]
    if p[delete_index] < old_tail_length:
        return None
    p[delete_index] += grow
    if roles["deleted"] is not None and s[roles["deleted"]]:
        s[roles["deleted"]] = new_node[len(new_node) - p[delete_index]:]
    if rule.kind == 9:
        pass
    return Rule(rule.kind, p, s, (rule.origin[0], new_node), rule.key)


def build_variant(mapping, variant):
    """{node suffix: own rules} of one variant, before fallbacks."""
    own = {}
    concrete = []  # (row, rule, node, among suffix) for the compose step
    for row_index, row in enumerate(mapping.rows):
        if not applies(row["variant"], variant):
            continue
        language = row["language"]
        language_index = LANGUAGES.index(language)
        table_index = mapping.table_index(language, row["table"])
        for entry_index, suffix, _result in mapping.entries(row):
            base = suffix if suffix is not None else ""
            patterns = list(expand_pattern(row["pattern"], base, mapping.snowball[language]))
            for expansion_index, full in enumerate(patterns):
                key = (language_index, table_index, entry_index, row_index, 0, expansion_index)
                rule = make_rule(row, full, suffix, key)
                for i in range(4):
                    if i in check_indexes(rule.kind):
                        rule.s[i] = check_string(rule.s[i])
                own.setdefault(full, []).append(rule)
                concrete.append((row, rule, full, suffix if suffix is not None else full))

    for compose_index, (cvariant, language, tables, results, regex, replacement) in enumerate(mapping.composes):
        if not applies(cvariant, variant):
            continue
        for row, rule, node, suffix in concrete:
            if row["language"] != language or row["table"] not in tables or row["results"] == "literal":
                continue
            entries = dict(mapping.snowball[language][row["table"]])
            if not results_match(results, suffix, entries.get(suffix)):
                continue
            match = re.search(regex, suffix)
            if not match or match.end() != len(suffix):
                continue
            old_tail = len(suffix) - match.start()
            new_tail = match.expand(replacement) if replacement else ""
            new_node = node[:len(node) - old_tail] + new_tail
            if new_node == node or not new_node:
                continue
            composed = compose_rule(rule, node, new_node, old_tail, new_tail)
            if composed is None:
                continue
            composed.key = rule.key[:4] + (1 + compose_index,) + rule.key[5:]
            own.setdefault(new_node, []).append(composed)

    for rules in own.values():
        rules.sort(key=lambda r: r.key)
    return own


def check_indexes(kind):
    roles = KIND_ROLES.get(kind)
    if roles is None:
        return {0} if kind == 20 else set()
    return {i for i, _ in roles["checks"]}


def fallback_lists(mapping, variant, own):
    """{key: full rule list}: own rules, then the list of the longest proper
    suffix with rules (guarded where a guard line says so)."""
    keyed = {}
    for node, rules in own.items():
        key = trie_key(node)
        if key in keyed and keyed[key][0] != node:
            fail("suffixes %s and %s share the key %s" % (keyed[key][0], node, key))
        keyed[key] = (node, rules)
    guards = {(longer, shorter): language for v, language, longer, shorter in mapping.guards
              if applies(v, variant)}
    lists = {}

    def full_list(key):
        if key in lists:
            return lists[key]
        node, rules = keyed[key]
        result = list(rules)
        for cut in range(1, len(key)):
            parent = key[cut:]
            if parent in keyed:
                parent_node = keyed[parent][0]
                language = guards.get((node, parent_node))
                for rule in full_list(parent):
                    if language is not None and rule.origin == (language, parent_node) and rule.kind == 1:
                        rule = guard_rule(rule, node)
                    result.append(rule)
                break
        # A rule equal to an earlier one of the list can never fire.
        seen = set()
        unique = []
        for rule in result:
            if rule.row() not in seen:
                seen.add(rule.row())
                unique.append(rule)
        lists[key] = unique
        return unique

    for key in keyed:
        full_list(key)
    return {key: (keyed[key][0], rules) for key, rules in lists.items()}


def guard_rule(rule, node):
    """A kind-1 rule of a shorter suffix that must not fire where the longer
    suffix `node` ends the word (the Snowball step takes the longest suffix)."""
    p1, _p2, p3, p4, p5, _p6 = rule.p
    deleted = node[len(node) - p4:] if p4 else ""
    return Rule(3, [7, p1, len(node), p3, p4, p5], [check_string(node), rule.s[0], deleted, rule.s[2]],
                rule.origin, rule.key)


def chosen_key(lists, word):
    """The key the engine chooses for a word without consonantal i, u, y."""
    best = None
    for length in range(1, len(word)):
        if word[len(word) - length:] in lists:
            best = word[len(word) - length:]
    return best


def finish_variant(mapping, variant, lists):
    for v, word, replacement in mapping.wholes:
        if not applies(v, variant):
            continue
        key = chosen_key(lists, word)
        if key is None:
            fail("no suffix of %s has rules" % word)
        node, rules = lists[key]
        whole = Rule(20, [0, 0, len(word), 0, 0, 0], [word, replacement, "", ""], ("", node), ())
        lists[key] = (node, [whole] + rules)
    reordered = 0
    if variant in mapping.reorder:
        for key, (node, rules) in lists.items():
            new_rules = rv_first(rules)
            if [r.row() for r in new_rules] != [r.row() for r in rules]:
                reordered += 1
                lists[key] = (node, new_rules)
    return reordered


def is_rv_rule(rule):
    return rule.kind in (1, 3, 4, 5, 7) and rule.p[0] in (4, 5, 6)


def is_word_end_rule(rule):
    return rule.kind == 8 or (rule.kind == 1 and rule.p[0] == 7)


def rv_first(rules):
    """The rules with every RV rule moved before the first word-end rule
    that precedes it; the other rules keep their order."""
    result = []
    for rule in rules:
        at = len(result)
        if is_rv_rule(rule):
            for index, earlier in enumerate(result):
                if is_word_end_rule(earlier):
                    at = index
                    break
        result.insert(at, rule)
    return result


# --- Output ----------------------------------------------------------------

def tsv_lines(lists):
    lines = ["# key\tkind\tp1\tp2\tp3\tp4\tp5\tp6\ts1\ts2\ts3\ts4"]
    for key in sorted(lists, key=lambda k: k[::-1]):
        _node, rules = lists[key]
        for rule in rules:
            lines.append("\t".join([key, str(rule.kind)] + [str(v) for v in rule.p] + rule.s))
    return "\n".join(lines) + "\n"


def read_tsv(text):
    """[(key, kind, params, strings)] in file order."""
    rows = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        fields += [""] * (12 - len(fields))
        rows.append((fields[0], int(fields[1]), [int(v) for v in fields[2:8]], fields[8:12]))
    return rows


def cpp_string(text):
    out = []
    for c in text:
        code = ord(c)
        if 0x20 <= code < 0x7F and c not in "\\\"":
            out.append(c)
        else:
            out.append("\\u%04X" % code)
    return 'u"' + "".join(out) + '"'


def cpp_trie(name, rows):
    """The C++ arrays of one variant: the rules, then the trie nodes in
    breadth-first order so that each node's children are contiguous."""
    by_key = {}
    for key, kind, params, strings in rows:
        by_key.setdefault(key, []).append((kind, params, strings))
    pool = {}
    pool_text = []

    def pooled(text):
        if text not in pool:
            pool[text] = sum(len(t) + 1 for t in pool_text)
            pool_text.append(text)
        return pool[text]

    # The trie over the reversed keys.
    root = {}
    for key in by_key:
        node = root
        for c in reversed(key):
            node = node.setdefault(c, {})
        node[None] = key
    nodes = []  # (character, children dict, key or None)
    queue = [("", root)]
    while queue:
        next_queue = []
        for character, children in queue:
            nodes.append((character, children))
            for c in sorted(k for k in children if k is not None):
                next_queue.append((c, children[c]))
        queue = next_queue
    # Children of node i start at first_child[i].
    first_child = []
    position = 1
    for _character, children in nodes:
        first_child.append(position)
        position += sum(1 for k in children if k is not None)

    # Rows hold offsets (into the string pool, the rule and node arrays)
    # rather than pointers, so that loading the library relocates nothing:
    # the pointer form is made from them at first use.
    rule_lines = []
    rule_start = {}
    for key in sorted(by_key):
        rule_start[key] = len(rule_lines)
        for kind, params, strings in by_key[key]:
            refs = ", ".join(str(pooled(t)) for t in strings)
            rule_lines.append("    {%d, {%s}, {%s}}," % (kind, ", ".join(str(v) for v in params), refs))
    node_lines = []
    for index, (character, children) in enumerate(nodes):
        child_count = sum(1 for k in children if k is not None)
        key = children.get(None)
        rule_count = len(by_key[key]) if key is not None else 0
        rules = rule_start[key] if key is not None else 0
        kids = first_child[index] if child_count else 0
        char = "0" if not character else "0x%04X" % ord(character)
        node_lines.append("    {%s, %d, %d, %d, %d}," % (char, child_count, rule_count, kids, rules))
    pool_literal = "".join(pool_text_item + "\0" for pool_text_item in pool_text)
    chunks = [pool_literal[i:i + 64] for i in range(0, len(pool_literal), 64)] or [""]
    out = []
    out.append("const char16_t kPool%s[] =" % name)
    for chunk in chunks:
        out.append("    " + cpp_string(chunk))
    out.append("    ;")
    out.append("const PackedStemmyRule kRules%s[] = {" % name)
    out.extend(rule_lines)
    out.append("};")
    out.append("const PackedStemmyNode kNodes%s[] = {" % name)
    out.extend(node_lines)
    out.append("};")
    return "\n".join(out)


def write_cpp(path, tables):
    out = [
        "// Generated by VorskLanguage/tools/stemmygen.py from data/stemmy300.tsv and",
        "// data/stemmy301.tsv. Do not edit.",
        "",
        '#include "VorskStemmyTables.h"',
        "",
        "namespace VorskLanguage::StemmyDetail {",
        "",
        "namespace {",
        "",
    ]
    for variant, rows in tables:
        out.append(cpp_trie(variant, rows))
        out.append("")
    out.append("} // namespace")
    out.append("")
    for variant, _rows in tables:
        out.append("PackedStemmyTrie PackedStemmy%s()" % variant)
        out.append("{")
        out.append("    return {kPool%s, kRules%s, kNodes%s};" % (variant, variant, variant))
        out.append("}")
        out.append("")
    out.append("} // namespace VorskLanguage::StemmyDetail")
    write_if_changed(path, "\n".join(out) + "\n")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def summary(variant, lists, reordered):
    kinds = {}
    for _node, rules in lists.values():
        for rule in rules:
            kinds[rule.kind] = kinds.get(rule.kind, 0) + 1
    lengths = [len(k) for k in lists]
    counts = [len(r) for _n, r in lists.values()]
    text = "Stemmy%s: %d suffixes (%d to %d letters, %d to %d rules each), kinds %s" % (
        variant, len(lists), min(lengths), max(lengths), min(counts), max(counts),
        " ".join("%d:%d" % (k, kinds[k]) for k in sorted(kinds)))
    if reordered:
        text += ", %d lists reordered" % reordered
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--map", required=True)
    parser.add_argument("--tsv-dir", required=True)
    parser.add_argument("--check", help="folder of the committed tables to compare with")
    parser.add_argument("--cpp", help="C++ source to write")
    parser.add_argument("--stamp", help="file touched when everything succeeded")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()

    snowball = load_snowball()
    mapping = Mapping(args.map, snowball)
    tables = []
    for variant in VARIANTS:
        own = build_variant(mapping, variant)
        lists = fallback_lists(mapping, variant, own)
        reordered = finish_variant(mapping, variant, lists)
        text = tsv_lines(lists)
        name = "stemmy%s.tsv" % variant
        write_if_changed(os.path.join(args.tsv_dir, name), text)
        if not args.quiet:
            print(summary(variant, lists, reordered))
        if args.check:
            committed_path = os.path.join(args.check, name)
            try:
                with open(committed_path, encoding="utf-8") as f:
                    committed = f.read()
            except FileNotFoundError:
                fail("%s is missing; copy it from %s" % (committed_path, args.tsv_dir))
            if committed != text:
                fail("%s differs from the table generated into %s: a released table must not drift"
                     % (committed_path, args.tsv_dir))
        tables.append((variant, read_tsv(text)))
    if args.cpp:
        write_cpp(args.cpp, tables)
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("")


if __name__ == "__main__":
    main()
