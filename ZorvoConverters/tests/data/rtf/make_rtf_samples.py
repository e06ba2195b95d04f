#!/usr/bin/env python3
"""Writes RTF documents from real texts with LibreOffice, with what each must give.

    make_rtf_samples.py OUTDIR [MANPAGE ...]

Each man page (gzip-compressed, any language; default: utf-8(7) and
unicode(7) in eight languages) is rendered with groff, split into
paragraphs and written as a flat OpenDocument text with a title, an author,
a subject, a user property, a bold and an italic word, a table of the first
paragraphs, and a hyperlink on the first word of every fourth paragraph.
LibreOffice (soffice, headless) converts every document to RTF in one run.

For each page NAME.rtf is written beside NAME.expected.txt, UTF-8, one
item a line:
    title<TAB>TEXT
    author<TAB>TEXT
    link<TAB>TARGET<TAB>LINKED TEXT
    absent<TAB>TEXT             (text that must not reach the body)
    paragraph<TAB>TEXT          (white space folded to single spaces)
Exit status 2 when soffice or groff is missing, 1 when a conversion fails.
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

LANGUAGES = ["", "fr", "de", "es", "ru", "ja", "zh_CN", "pl"]
PAGES = ["utf-8.7.gz", "unicode.7.gz"]
AUTHOR = "Zoë Ångström-Петрова"


def default_pages():
    pages = []
    for language in LANGUAGES:
        folder = os.path.join("/usr/share/man", language, "man7")
        for page in PAGES:
            path = os.path.join(folder, page)
            if os.path.exists(path):
                pages.append(path)
    return pages


def sample_name(path):
    parts = path.split(os.sep)
    language = parts[-3] if parts[-3] != "man" else "en"
    return language + "-" + os.path.basename(path).replace(".gz", "").replace(".", "-")


def fold(text):
    return re.sub(r"\s+", " ", text).strip()


def paragraphs_of(path):
    source = gzip.open(path).read()
    rendered = subprocess.run(
        ["groff", "-Kutf-8", "-man", "-Tutf8", "-P-cbou", "-rLL=5000n", "-rHY=0"],
        input=source, capture_output=True, check=True).stdout.decode("utf-8", "replace")
    lines = rendered.split("\n")
    # The header and footer lines of the page.
    lines = [line for line in lines if not re.search(r"\S {20,}\S", line)]
    paragraphs = []
    for block in re.split(r"\n\s*\n", "\n".join(lines)):
        text = fold(block)
        # Control characters other than white space cannot stand in XML.
        text = "".join(c for c in text if c >= " ")
        if len(text) >= 3:
            paragraphs.append(text)
    return paragraphs


DOCUMENT_START = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">"""


def table_of(cells):
    """The XML lines of a two-column table of `cells` (none without cells)."""
    if not cells:
        return []
    lines = ['<table:table table:name="Summary"><table:table-column table:number-columns-repeated="2"/>']
    for row in range(0, len(cells), 2):
        lines.append("<table:table-row>")
        for cell in cells[row:row + 2]:
            lines.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>'
                         % escape(cell))
        lines.append("</table:table-row>")
    lines.append("</table:table>")
    return lines


def linked_paragraph(name, index, words):
    """The link target of paragraph `index` and the paragraph's XML, its
    first word linked."""
    # The address holds the linked word, so that the pages' own letters
    # (umlauts, Cyrillic, kanji) stand in field instructions too.
    word = re.sub(r"\W", "", words[0]) or "w"
    target = "https://docs.example.org/%s/p%d/%s?lang=%s&x=1" % (name, index, word, name.split("-")[0])
    return target, '<text:a xlink:type="simple" xlink:href="%s">%s</text:a> %s' % (
        escape(target, {'"': "&quot;"}), escape(words[0]), escape(" ".join(words[1:])))


def document(name, paragraphs):
    """The flat OpenDocument text, the links it holds and its title."""
    title = "%s — %s" % (name, paragraphs[0][:40])
    links = []
    body = []
    table_cells = paragraphs[:6] if len(paragraphs) > 8 else []
    rest = paragraphs[len(table_cells):]
    body += table_of(table_cells)
    for index, text in enumerate(rest):
        words = text.split(" ")
        if index % 4 == 1 and len(words) > 1:
            target, linked = linked_paragraph(name, index, words)
            links.append((target, words[0]))
            body.append("<text:p>%s</text:p>" % linked)
        elif index % 7 == 2 and len(words) > 2:
            body.append('<text:p><text:span text:style-name="B">%s</text:span> <text:span text:style-name="I">%s'
                        '</text:span> %s</text:p>' % (escape(words[0]), escape(words[1]), escape(" ".join(words[2:]))))
        else:
            body.append("<text:p>%s</text:p>" % escape(text))
    xml = DOCUMENT_START + """
<office:meta><dc:title>%s</dc:title><meta:initial-creator>%s</meta:initial-creator><dc:creator>%s</dc:creator>
<dc:subject>Sample %s</dc:subject><meta:keyword>rtf</meta:keyword>
<meta:user-defined meta:name="Paragraphs" meta:value-type="float">%d</meta:user-defined></office:meta>
<office:automatic-styles>
<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="I" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:body><office:text>
%s
</office:text></office:body></office:document>
""" % (escape(title), escape(AUTHOR), escape(AUTHOR), escape(name), len(paragraphs), "\n".join(body))
    return xml, links, title


def can_run(usage):
    """Whether an output folder is given and soffice and groff are installed
    (else says what is wrong)."""
    if len(sys.argv) < 2:
        print(usage, file=sys.stderr)
        return False
    if shutil.which("soffice") is None or shutil.which("groff") is None:
        print("soffice or groff missing", file=sys.stderr)
        return False
    return True


def write_samples(out, documents, target, extension):
    """Converts each flat OpenDocument text with LibreOffice, in one run, into
    OUT/NAME.EXTENSION beside NAME.expected.txt. `documents` maps each name
    to its XML and its expected text; `target` is soffice's --convert-to
    argument. 1 when a document was not converted, else 0."""
    soffice = shutil.which("soffice")
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sources = []
        for name, (xml, _) in documents.items():
            source = os.path.join(work, name + ".fodt")
            with open(source, "w", encoding="utf-8") as f:
                f.write(xml)
            sources.append(source)
        profile = "file://" + os.path.join(work, "profile")
        result = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
                                 "--convert-to", target, "--outdir", out] + sources,
                                capture_output=True, timeout=600)
    failed = False
    for name, (_, text) in documents.items():
        if not os.path.exists(os.path.join(out, name + "." + extension)):
            print("not converted: " + name, result.stderr.decode(errors="replace"), file=sys.stderr)
            failed = True
            continue
        with open(os.path.join(out, name + ".expected.txt"), "w", encoding="utf-8") as f:
            f.write(text)
    return 1 if failed else 0


def main():
    if not can_run(__doc__):
        return 2
    documents = {}
    for page in sys.argv[2:] or default_pages():
        name = sample_name(page)
        paragraphs = paragraphs_of(page)
        if not paragraphs:
            continue
        xml, links, title = document(name, paragraphs)
        lines = ["title\t" + title, "author\t" + AUTHOR]
        lines += ["link\t%s\t%s" % link for link in links]
        # A field's instruction never reaches the text.
        lines += ["absent\tdocs.example.org", "absent\tHYPERLINK"]
        lines += ["paragraph\t" + text for text in paragraphs]
        documents[name] = (xml, "\n".join(lines) + "\n")
    return write_samples(sys.argv[1], documents, "rtf", "rtf")


if __name__ == "__main__":
    sys.exit(main())
