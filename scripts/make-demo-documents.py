#!/usr/bin/env python3
"""Makes the demo folder that scripts/demo.sh indexes: the python3.11-doc
pages and documents of every other format the server converts, written
from those pages.

    make-demo-documents.py PAGES FOLDER

PAGES is the pages' folder (/usr/share/doc/python3.11/html). FOLDER is made
whole or not at all (written beside it, then renamed into place):

    python3.11-doc/  the HTML pages, but those turned into other formats
    PDF/             the tutorial, one PDF a chapter (groff, then ps2pdf)
    Word/            the HOWTOs as Word 97-2003 documents (LibreOffice)
    RTF/             the FAQs as RTF documents (LibreOffice)
    Excel/           the module index and the glossary as workbooks (LibreOffice)
    PowerPoint/      "What's New in Python 3.11" as a presentation (LibreOffice)
    ZIP/             the extending and embedding guide as one ZIP of pages
    README.txt       what the folder holds

A format whose tools are missing is left out (its pages stay HTML pages)
and named on the standard error. Each document keeps its page's title and
text: headings, paragraphs, list items and code. Exit status 0, 1 when the
folder cannot be made, 2 for a wrong command line.
"""

import html
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape, quoteattr

# Which pages become which format: (format, folder, pages' subfolder).
BY_FORMAT = [
    ("PDF", "PDF", "tutorial"),
    ("Word", "Word", "howto"),
    ("RTF", "RTF", "faq"),
    ("ZIP", "ZIP", "extending"),
]
# Single pages that become workbooks and a presentation.
MODULE_INDEX = "py-modindex.html"
GLOSSARY = "glossary.html"
WHATS_NEW = os.path.join("whatsnew", "3.11.html")

BLOCKS = {"p", "pre", "li", "dt", "dd", "h1", "h2", "h3", "h4", "h5", "h6", "caption", "td", "th"}
HEADINGS = {"h1": 1, "h2": 2, "h3": 3, "h4": 4, "h5": 4, "h6": 4}
SKIPPED = {"script", "style"}


class PageText(html.parser.HTMLParser):
    """The title and the text blocks of a documentation page's main part:
    (kind, text) with kind "h1".."h4", "pre" or "p"; table rows as lists of
    cell texts; definitions as (term, description) pairs."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.blocks = []
        self.rows = []
        self.definitions = []
        self._in_title = False
        self._main_depth = 0  # div depth inside the main part, 0 outside
        self._skip = 0
        self._link_skip = 0
        self._stack = []  # open block elements
        self._text = []
        self._row = None
        self._term = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "title":
            self._in_title = True
        if tag == "div":
            if self._main_depth:
                self._main_depth += 1
            elif attributes.get("role") == "main":
                self._main_depth = 1
            return
        if not self._main_depth:
            return
        if tag in SKIPPED:
            self._skip += 1
        elif tag == "a" and "headerlink" in (attributes.get("class") or ""):
            self._link_skip += 1
        elif tag == "tr":
            self._row = []
        elif tag == "br":
            self._text.append("\n")
        if tag in BLOCKS:
            self._flush()
            self._stack.append(tag)

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        if tag == "div" and self._main_depth:
            self._main_depth -= 1
            return
        if not self._main_depth:
            return
        if tag in SKIPPED and self._skip:
            self._skip -= 1
        elif tag == "a" and self._link_skip:
            self._link_skip -= 1
        elif tag == "tr" and self._row is not None:
            self._flush()
            if any(self._row):
                self.rows.append(self._row)
            self._row = None
        if tag in BLOCKS and tag in self._stack:
            self._flush()
            while self._stack and self._stack.pop() != tag:
                pass

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._main_depth and not self._skip and not self._link_skip:
            self._text.append(data)

    def _flush(self):
        text = "".join(self._text)
        self._text = []
        kind = self._stack[-1] if self._stack else "p"
        if kind == "pre":
            text = text.strip("\n")
        else:
            text = " ".join(text.split())
        if not text:
            return
        if kind in ("td", "th") and self._row is not None:
            self._row.append(text)
            return
        if kind == "dt":
            self._term = text
        elif kind == "dd" and self._term is not None:
            self.definitions.append((self._term, text))
            self._term = None
        self.blocks.append(("h%d" % HEADINGS[kind] if kind in HEADINGS else "pre" if kind == "pre" else "p", text))

    def heading(self):
        """The page's first heading, else its title before the dash."""
        for kind, text in self.blocks:
            if kind == "h1":
                return text
        return self.title.split(" \u2014 ")[0].strip()


def read_page(path):
    parser = PageText()
    with open(path, encoding="utf-8", errors="replace") as page:
        parser.feed(page.read())
    parser.close()
    return parser


def pages_of(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".html"))


# ---- PDF: groff's ms macros, PostScript, then ps2pdf ----

def roff_line(text):
    """A line of roff text: backslashes escaped, no line taken as a request."""
    text = text.replace("\\", "\\e")
    return "\\&" + text if text[:1] in (".", "'") else text


def ps_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def roff_document(page):
    title = page.heading()
    lines = [
        # The document's title and author, for the PDF's information.
        "\\X'ps: exec [/Title %s /Author (The Python documentation) /DOCINFO pdfmark'"
        % ps_string(title).replace("'", ""),
        ".TL", roff_line(title), ".AU", "The Python documentation",
    ]
    first = True
    for kind, text in page.blocks:
        if kind == "h1" and first:
            first = False
            continue
        if kind.startswith("h"):
            lines += [".SH", roff_line(text)]
        elif kind == "pre":
            lines += [".DS L", ".ft CW"] + [roff_line(line) for line in text.split("\n")] + [".ft", ".DE"]
        else:
            lines += [".PP", roff_line(text)]
    return "\n".join(lines) + "\n"


def make_pdfs(pages, names, out, work):
    made = []
    for name in names:
        page = read_page(os.path.join(pages, name))
        source = os.path.join(work, name[:-5] + ".ms")
        with open(source, "w", encoding="utf-8") as f:
            f.write(roff_document(page))
        target = os.path.join(out, "tutorial-" + name[:-5] + ".pdf")
        with open(source, "rb") as roff:
            groff = subprocess.Popen(["groff", "-k", "-ms", "-Tps"], stdin=roff, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
            converted = subprocess.run(["ps2pdf", "-", target], stdin=groff.stdout, stderr=subprocess.DEVNULL)
            groff.stdout.close()
            groff.wait()
        if converted.returncode == 0 and groff.returncode == 0 and os.path.getsize(target) > 0:
            made.append(name)
        elif os.path.exists(target):
            os.remove(target)
    return made


# ---- Word, RTF, Excel and PowerPoint: flat OpenDocument files LibreOffice converts ----

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'office:version="1.2"')


def document(kind, title, body, styles=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s '
            'office:mimetype="application/vnd.oasis.opendocument.%s">'
            '<office:meta><dc:title>%s</dc:title><meta:initial-creator>The Python documentation'
            '</meta:initial-creator></office:meta>%s<office:body>%s</office:body></office:document>\n'
            % (NS, kind, escape(title), styles, body))


def text_document(page):
    parts = []
    for kind, text in page.blocks:
        if kind.startswith("h"):
            parts.append('<text:h text:outline-level="%s">%s</text:h>' % (kind[1], escape(text)))
        elif kind == "pre":
            parts.extend('<text:p text:style-name="Code">%s</text:p>' % escape(line) for line in text.split("\n"))
        else:
            parts.append("<text:p>%s</text:p>" % escape(text))
    styles = ('<office:styles><style:style style:name="Code" style:family="paragraph">'
              '<style:text-properties style:font-name="DejaVu Sans Mono" fo:font-family="monospace"/>'
              '</style:style></office:styles>')
    return document("text", page.heading(), "<office:text>%s</office:text>" % "".join(parts), styles)


def cell(text):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(text)


def workbook(title, sheets):
    tables = []
    for name, rows in sheets:
        tables.append("<table:table table:name=%s>%s</table:table>" % (quoteattr(name), "".join(
            "<table:table-row>%s</table:table-row>" % "".join(cell(text) for text in row) for row in rows)))
    return document("spreadsheet", title, "<office:spreadsheet>%s</office:spreadsheet>" % "".join(tables))


def presentation(title, slides):
    pages = []
    for n, texts in enumerate(slides):
        frames = "".join(
            '<draw:frame svg:x="1cm" svg:y="%dcm" svg:width="26cm" svg:height="%dcm"><draw:text-box>'
            "<text:p>%s</text:p></draw:text-box></draw:frame>" % (1 + 4 * i, 3 if i == 0 else 12, escape(text))
            for i, text in enumerate(texts))
        pages.append('<draw:page draw:name="page%d" draw:master-page-name="Default">%s</draw:page>' % (n + 1, frames))
    styles = ('<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties '
              'fo:page-width="28cm" fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>'
              '</office:automatic-styles><office:master-styles><style:master-page style:name="Default" '
              'style:page-layout-name="PM1"/></office:master-styles>')
    return document("presentation", title, "<office:presentation>%s</office:presentation>" % "".join(pages), styles)


def shortened(text, limit):
    return text if len(text) <= limit else text[:limit].rsplit(" ", 1)[0] + " ..."


def whats_new_slides(page):
    """A title slide, then one slide a section: its heading and first paragraph."""
    slides = [[page.heading(), "The Python documentation"]]
    heading = None
    for kind, text in page.blocks:
        if kind == "h2":
            heading = text
        elif kind == "p" and heading is not None:
            slides.append([heading, shortened(text, 600)])
            heading = None
    return slides


def convert(soffice, work, jobs):
    """Runs one soffice per filter side by side, each with its own profile:
    jobs maps a filter ("doc:MS Word 97") to (source, target) pairs. The
    targets made."""
    runs = []
    for n, (filter_name, pairs) in enumerate(jobs.items()):
        if not pairs:
            continue
        out = os.path.join(work, "out%d" % n)
        os.makedirs(out)
        profile = "file://" + os.path.join(work, "profile%d" % n)
        command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", filter_name,
                   "--outdir", out] + [source for source, _ in pairs]
        runs.append((subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), out,
                     filter_name.split(":")[0], pairs))
    made = []
    for run, out, extension, pairs in runs:
        try:
            run.wait(timeout=600)
        except subprocess.TimeoutExpired:
            run.kill()
            run.wait()
        for source, target in pairs:
            converted = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + extension)
            if os.path.exists(converted) and os.path.getsize(converted) > 0:
                shutil.move(converted, target)
                made.append(target)
    return made


def make(pages, folder):
    out = folder + ".new"
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    left_out = set()  # pages turned into another format
    counts = {}
    missing = []
    with tempfile.TemporaryDirectory() as work:
        # PDF.
        if shutil.which("groff") and shutil.which("ps2pdf"):
            os.makedirs(os.path.join(out, "PDF"))
            made = make_pdfs(os.path.join(pages, "tutorial"), pages_of(os.path.join(pages, "tutorial")),
                             os.path.join(out, "PDF"), work)
            left_out.update(os.path.join("tutorial", name) for name in made)
            counts["PDF"] = len(made)
        else:
            missing.append("PDF (groff and ps2pdf: Debian groff, ghostscript)")

        # Word, RTF, Excel, PowerPoint.
        soffice = shutil.which("soffice")
        if soffice:
            jobs = {"doc:MS Word 97": [], "rtf:Rich Text Format": [], "xls:MS Excel 97": [],
                    "ppt:MS PowerPoint 97": []}
            sources = {}
            for filter_name, subfolder, prefix in (("doc:MS Word 97", "howto", "howto-"),
                                                   ("rtf:Rich Text Format", "faq", "faq-")):
                target_folder = "Word" if filter_name.startswith("doc") else "RTF"
                os.makedirs(os.path.join(out, target_folder), exist_ok=True)
                for name in pages_of(os.path.join(pages, subfolder)):
                    source = os.path.join(work, prefix + name[:-5] + ".fodt")
                    with open(source, "w", encoding="utf-8") as f:
                        f.write(text_document(read_page(os.path.join(pages, subfolder, name))))
                    target = os.path.join(out, target_folder, prefix + name[:-5] + "." + filter_name[:3])
                    jobs[filter_name].append((source, target))
                    sources[target] = os.path.join(subfolder, name)
            os.makedirs(os.path.join(out, "Excel"))
            modules = read_page(os.path.join(pages, MODULE_INDEX))
            rows = [["Module", "Synopsis"]] + [row[:2] for row in modules.rows if len(row) >= 2]
            glossary = read_page(os.path.join(pages, GLOSSARY))
            for name, title, sheets, page in (
                    ("python-modules", "Python Module Index", [("Modules", rows)], MODULE_INDEX),
                    ("python-glossary", "Glossary", [("Glossary", [["Term", "Definition"]] +
                                                      [list(pair) for pair in glossary.definitions])], GLOSSARY)):
                source = os.path.join(work, name + ".fods")
                with open(source, "w", encoding="utf-8") as f:
                    f.write(workbook(title, sheets))
                target = os.path.join(out, "Excel", name + ".xls")
                jobs["xls:MS Excel 97"].append((source, target))
                sources[target] = page
            os.makedirs(os.path.join(out, "PowerPoint"))
            news = read_page(os.path.join(pages, WHATS_NEW))
            source = os.path.join(work, "whats-new-3.11.fodp")
            with open(source, "w", encoding="utf-8") as f:
                f.write(presentation(news.heading(), whats_new_slides(news)))
            target = os.path.join(out, "PowerPoint", "whats-new-3.11.ppt")
            jobs["ppt:MS PowerPoint 97"].append((source, target))
            sources[target] = WHATS_NEW
            made = convert(soffice, work, jobs)
            left_out.update(sources[target] for target in made)
            for kind, extension in (("Word", ".doc"), ("RTF", ".rtf"), ("Excel", ".xls"), ("PowerPoint", ".ppt")):
                counts[kind] = sum(1 for target in made if target.endswith(extension))
        else:
            missing.append("Word, RTF, Excel and PowerPoint (LibreOffice: Debian libreoffice-writer-nogui, "
                           "libreoffice-calc-nogui, libreoffice-impress-nogui)")

    # ZIP: the stdlib writes it.
    os.makedirs(os.path.join(out, "ZIP"))
    with zipfile.ZipFile(os.path.join(out, "ZIP", "extending.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for name in pages_of(os.path.join(pages, "extending")):
            archive.write(os.path.join(pages, "extending", name), "extending/" + name)
            left_out.add(os.path.join("extending", name))
    counts["ZIP"] = 1

    # The pages themselves, but those another format holds.
    copied = 0
    for here, folders, files in os.walk(pages):
        folders[:] = sorted(name for name in folders if not name.startswith("_"))
        relative = os.path.relpath(here, pages)
        for name in sorted(files):
            page = os.path.normpath(os.path.join(relative, name))
            if not name.endswith(".html") or page in left_out:
                continue
            target = os.path.join(out, "python3.11-doc", page)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(here, name), target)
            copied += 1
    counts["HTML"] = copied

    summary = ", ".join("%d %s" % (counts[kind], kind) for kind in
                        ("HTML", "PDF", "Word", "RTF", "Excel", "PowerPoint", "ZIP") if kind in counts)
    with open(os.path.join(out, "README.txt"), "w", encoding="utf-8") as f:
        f.write("The demo folder of the Kyto search server: the Python 3.11 documentation (Debian's\n"
                "python3.11-doc pages, PSF License) as HTML pages and, made from some of them, documents of\n"
                "the other formats the server converts. It holds %s.\n" % summary)
        for kind, folder_name, subfolder in BY_FORMAT:
            if counts.get(kind):
                f.write("%s/: the pages of %s/\n" % (folder_name, subfolder))
        if counts.get("Excel"):
            f.write("Excel/: the module index and the glossary\n")
        if counts.get("PowerPoint"):
            f.write("PowerPoint/: What's New in Python 3.11\n")
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(out, folder)
    return summary, missing


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    pages, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.path.isdir(pages):
        print("no pages in %s (Debian python3.11-doc)" % pages, file=sys.stderr)
        return 1
    try:
        summary, missing = make(pages, folder)
    except OSError as error:
        print("cannot make %s: %s" % (folder, error), file=sys.stderr)
        return 1
    for what in missing:
        print("left out: " + what, file=sys.stderr)
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
