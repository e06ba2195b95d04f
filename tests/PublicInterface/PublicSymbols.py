#!/usr/bin/python3
"""Lists what the libraries' public headers promise, for the public interface test.

Parses every public header in one translation unit with libclang (Debian's
python3-clang) and writes:

  --symbols FILE   a C source with a weak reference to each symbol a program
                   built against the headers may need from a library: every
                   function, static data member and variable that is declared
                   there without a definition (templates excepted), and the
                   vtable and type information of every
                   class whose key function (its first virtual function that
                   is neither pure nor inline) lives in a library. Each entry
                   names the symbol and the header that declares it.
  --headers FILE   a C++ source that includes every public header, so that
                   the test program is built against all of them together.

Inputs: --header-list (one public header per line) and --flags (compiler
options, one per line: the include folders and definitions the libraries
give their users).
"""

import argparse
import os
import sys

import clang.cindex as ci

FUNCTIONS = {
    ci.CursorKind.FUNCTION_DECL,
    ci.CursorKind.CXX_METHOD,
    ci.CursorKind.CONSTRUCTOR,
    ci.CursorKind.DESTRUCTOR,
    ci.CursorKind.CONVERSION_FUNCTION,
}
CLASSES = {ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL}
SCOPES = {ci.CursorKind.NAMESPACE, ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL}


def fail(message):
    sys.stderr.write("PublicSymbols: %s\n" % message)
    sys.exit(1)


def read_lines(path):
    with open(path) as f:
        return [line.strip() for line in f if line.strip()]


def declared_only(cursor):
    """True for a declaration whose definition a library must supply."""
    if cursor.is_definition() or cursor.linkage != ci.LinkageKind.EXTERNAL:
        return False
    # Marked hidden on purpose (Qt's moc functions among them): no library exports it.
    if any(child.kind == ci.CursorKind.VISIBILITY_ATTR and child.spelling == "hidden"
           for child in cursor.get_children()):
        return False
    if cursor.kind in FUNCTIONS:
        if cursor.is_pure_virtual_method() or cursor.is_default_method():
            return False
        spelled = [token.spelling for token in cursor.get_tokens()]
        if spelled[-2:] in (["=", "delete"], ["=", "default"]):  # defaulted comparisons among them
            return False
    # Defined further on in a header: inline, nothing to find in a library.
    return cursor.get_definition() is None


def class_name_mangling(cursor):
    """The Itanium mangling of a class's name (without prefix), or None when
    the class sits in an unnamed scope."""
    parts = []
    scope = cursor
    while scope is not None and scope.kind != ci.CursorKind.TRANSLATION_UNIT:
        if scope.kind in SCOPES - {ci.CursorKind.NAMESPACE}:
            scope = scope.semantic_parent
            continue
        if not scope.spelling or scope.kind not in CLASSES | {ci.CursorKind.NAMESPACE}:
            return None
        parts.append("%d%s" % (len(scope.spelling), scope.spelling))
        scope = scope.semantic_parent
    parts.reverse()
    return "N%sE" % "".join(parts) if len(parts) > 1 else parts[0]


def has_key_function(cursor):
    for member in cursor.get_children():
        if member.kind in (ci.CursorKind.CXX_METHOD, ci.CursorKind.DESTRUCTOR) and member.is_virtual_method():
            if member.is_pure_virtual_method():
                continue
            return declared_only(member)
    return False


class Collector:
    def __init__(self, headers):
        self.headers = set(headers)
        self.symbols = {}  # mangled name -> (readable name, header)

    def add(self, mangled, readable, header):
        if mangled and mangled not in self.symbols:
            self.symbols[mangled] = (readable, os.path.basename(header))

    def walk(self, cursor):
        for child in cursor.get_children():
            where = child.location.file
            if where is None or os.path.abspath(where.name) not in self.headers:
                continue
            kind = child.kind
            if kind == ci.CursorKind.NAMESPACE:
                if child.spelling:  # an unnamed namespace is the header's own
                    self.walk(child)
            elif kind in SCOPES:
                self.walk(child)
            elif kind in CLASSES:
                if child.is_definition():
                    self.walk_class(child, where.name)
            elif kind in FUNCTIONS or kind == ci.CursorKind.VAR_DECL:
                if declared_only(child):
                    self.add(child.mangled_name, qualified(child), where.name)

    def walk_class(self, cursor, header):
        name = class_name_mangling(cursor)
        if name is None:
            return
        if has_key_function(cursor):
            self.add("_ZTV" + name, "vtable for " + qualified(cursor), header)
            self.add("_ZTI" + name, "typeinfo for " + qualified(cursor), header)
        for member in cursor.get_children():
            if member.kind in CLASSES:
                if member.is_definition():
                    self.walk_class(member, header)
            elif member.kind in FUNCTIONS or member.kind == ci.CursorKind.VAR_DECL:
                if declared_only(member):
                    self.add(member.mangled_name, qualified(member), header)
            elif member.kind == ci.CursorKind.FRIEND_DECL:
                for friend in member.get_children():
                    if friend.kind == ci.CursorKind.FUNCTION_DECL and declared_only(friend):
                        self.add(friend.mangled_name, qualified(friend), header)


def qualified(cursor):
    parts = []
    scope = cursor
    while scope is not None and scope.kind != ci.CursorKind.TRANSLATION_UNIT:
        if scope.spelling and scope.kind not in SCOPES - {ci.CursorKind.NAMESPACE}:
            parts.append(scope.displayname if scope is cursor else scope.spelling)
        scope = scope.semantic_parent
    return "::".join(reversed(parts))


def c_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header-list", required=True)
    parser.add_argument("--flags", required=True)
    parser.add_argument("--symbols", required=True)
    parser.add_argument("--headers", required=True)
    args = parser.parse_args()

    headers = sorted(os.path.abspath(h) for h in read_lines(args.header_list))
    flags = read_lines(args.flags)
    including = "".join('#include "%s"\n' % header for header in headers)
    unit = ci.Index.create().parse("PublicHeaders.cpp", args=["-x", "c++", "-std=c++20"] + flags,
                                   unsaved_files=[("PublicHeaders.cpp", including)])
    errors = [str(d) for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        fail("the public headers do not compile together:\n  " + "\n  ".join(errors[:20]))

    collector = Collector(headers)
    collector.walk(unit.cursor)
    symbols = sorted(collector.symbols.items())

    out = ["// Generated by tests/PublicInterface/PublicSymbols.py from the public headers. Do not edit.",
           "",
           "#include \"PublicSymbols.h\"",
           ""]
    for mangled, _ in symbols:
        out.append("extern char %s[] __attribute__((weak));" % mangled)
    out.append("")
    out.append("const struct PublicSymbol kPublicSymbols[] = {")
    for mangled, (readable, header) in symbols:
        out.append("    {%s, %s, %s}," % (c_string(readable), c_string(header), mangled))
    out.append("};")
    out.append("const unsigned kPublicSymbolCount = %d;" % len(symbols))
    write_if_changed(args.symbols, "\n".join(out) + "\n")

    write_if_changed(args.headers,
                     "// Generated by tests/PublicInterface/PublicSymbols.py: every public header,\n"
                     "// compiled together. Do not edit.\n\n" + including)


if __name__ == "__main__":
    main()
