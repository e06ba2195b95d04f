#!/usr/bin/env python3
"""Writes the Excel and PowerPoint samples of the converter tests.

    make_office_samples.py OUTPUT_FOLDER [xls|ppt|bench]

Each sample is a flat OpenDocument file written from known texts, which
LibreOffice (soffice, headless, with a private profile) converts in one run
per format (only the workbooks or the presentations when asked; "bench"
writes the larger workbooks and presentations of the converter benchmark
instead, from the licences of /usr/share/common-licenses). Beside
every NAME.xls or NAME.ppt the script writes NAME.expected.txt, UTF-8, one
item a line:
    sheet<TAB>NAME        a worksheet, in order
    cell<TAB>TEXT         its cells, in row order (dates, times and
                          percentages as their number formats show them)
    text<TAB>TEXT         a text the presentation must give
    unsupported           the converter must refuse the version
Numbers are written as the shortest text that reads back the same double.
The Excel 95 sample is left out where LibreOffice cannot write that format
(7.4 cannot). Exit status 2 when soffice is missing, 1 when a conversion
fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape, quoteattr

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
      'xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" '
      'office:version="1.2"')

WORDS = ("amber basalt cedar delta ember fjord garnet harbor indigo juniper kelp "
         "lagoon meadow nectar onyx pebble quartz ribbon saffron tundra umber "
         "velvet willow xenon yarrow zephyr").split()
GREEK = "άλφα βήτα γάμμα δέλτα έψιλον ζήτα ήτα θήτα ιώτα κάππα λάμδα".split()
CYRILLIC = "яблоко берёза вишня груша дыня ель жёлудь звезда ива клён".split()


def number_text(value):
    """The converter's text of a double: the shortest that reads back."""
    if value == int(value) and abs(value) < 1e16:
        return str(int(value))
    return repr(value)


def cell_xml(cell):
    kind = cell[0]
    if kind == "s":
        return ('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
                '</table:table-cell>' % escape(cell[1]))
    if kind == "n":
        return ('<table:table-cell office:value-type="float" office:value="%r"><text:p>%s</text:p>'
                '</table:table-cell>' % (cell[1], number_text(cell[1])))
    # A formula with its result, a string or a number.
    formula, result = cell[1], cell[2]
    if isinstance(result, str):
        return ('<table:table-cell table:formula=%s office:value-type="string">'
                '<text:p>%s</text:p></table:table-cell>' % (quoteattr(formula), escape(result)))
    return ('<table:table-cell table:formula=%s office:value-type="float" office:value="%r">'
            '<text:p>%s</text:p></table:table-cell>' % (quoteattr(formula), result, number_text(result)))


def cell_text(cell):
    if cell[0] == "s":
        return cell[1]
    value = cell[1] if cell[0] == "n" else cell[2]
    return value if isinstance(value, str) else number_text(value)


def workbook(title, sheets):
    body = []
    for name, rows in sheets:
        body.append('<table:table table:name=%s>' % quoteattr(name))
        for row in rows:
            body.append('<table:table-row>%s</table:table-row>' % "".join(cell_xml(c) for c in row))
        body.append('</table:table>')
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s '
           'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
           '<office:meta><dc:title>%s</dc:title></office:meta>'
           '<office:body><office:spreadsheet>%s</office:spreadsheet></office:body></office:document>\n'
           % (NS, escape(title), "".join(body)))
    expected = []
    for name, rows in sheets:
        expected.append("sheet\t" + name)
        for row in rows:
            expected.extend("cell\t" + cell_text(c) for c in row)
    return xml, expected


# Number styles of the formats workbook: (name, ODF style element, cells of
# (value type, value attribute, value, text the format shows)).
FORMAT_STYLES = [
    ("N1", '<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>'
           '<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/>'
           '</number:date-style>',
     [("date", "date-value", "2021-05-23", "2021-05-23"), ("date", "date-value", "1999-12-31", "1999-12-31")]),
    ("N2", '<number:time-style style:name="N2"><number:hours number:style="long"/><number:text>:</number:text>'
           '<number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/>'
           '</number:time-style>',
     [("time", "time-value", "PT13H45M30S", "13:45:30"), ("time", "time-value", "PT08H05M00S", "08:05:00")]),
    ("N3", '<number:percentage-style style:name="N3"><number:number number:decimal-places="1" '
           'number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>',
     [("percentage", "value", "0.125", "12.5%"), ("percentage", "value", "-0.5", "-50.0%")]),
    ("N4", '<number:date-style style:name="N4"><number:day/><number:text>. </number:text>'
           '<number:month number:textual="true" number:style="long"/><number:text> </number:text>'
           '<number:year number:style="long"/></number:date-style>',
     [("date", "date-value", "2021-05-23", "23. May 2021")]),
    ("N5", '<number:date-style style:name="N5"><number:day number:style="long"/><number:text>/</number:text>'
           '<number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/>'
           '<number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text>'
           '<number:minutes number:style="long"/></number:date-style>',
     [("date", "date-value", "2024-02-29T18:30:00", "29/02/2024 18:30")]),
    ("N6", '<number:percentage-style style:name="N6"><number:number number:decimal-places="0" '
           'number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>',
     [("percentage", "value", "0.07", "7%")]),
]


def formats_workbook():
    """Dates, times and percentages under number styles, beside a number."""
    styles = "".join(element for _, element, _ in FORMAT_STYLES)
    styles += "".join('<style:style style:name="c%s" style:family="table-cell" style:data-style-name="%s"/>'
                      % (name, name) for name, _, _ in FORMAT_STYLES)
    rows = []
    expected = ["sheet\tFormats"]
    for name, _, cells in FORMAT_STYLES:
        row = ['<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % name]
        expected.append("cell\t" + name)
        for kind, attribute, value, text in cells:
            row.append('<table:table-cell table:style-name="c%s" office:value-type="%s" office:%s="%s">'
                       '<text:p>%s</text:p></table:table-cell>' % (name, kind, attribute, value, escape(text)))
            expected.append("cell\t" + text)
        rows.append("<table:table-row>%s</table:table-row>" % "".join(row))
    rows.append('<table:table-row><table:table-cell office:value-type="float" office:value="44339">'
                '<text:p>44339</text:p></table:table-cell></table:table-row>')
    expected.append("cell\t44339")
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s '
           'xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" '
           'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
           '<office:meta><dc:title>Number formats</dc:title></office:meta>'
           '<office:automatic-styles>%s</office:automatic-styles>'
           '<office:body><office:spreadsheet><table:table table:name="Formats">%s</table:table>'
           '</office:spreadsheet></office:body></office:document>\n' % (NS, styles, "".join(rows)))
    return xml, expected


def presentation(title, slides):
    pages = []
    for n, (texts, notes) in enumerate(slides):
        frames = "".join(
            '<draw:frame svg:x="1cm" svg:y="%dcm" svg:width="20cm" svg:height="2cm"><draw:text-box>'
            '<text:p>%s</text:p></draw:text-box></draw:frame>' % (1 + 3 * i, escape(t))
            for i, t in enumerate(texts))
        note = ""
        if notes:
            note = ('<presentation:notes><draw:frame presentation:class="notes" svg:x="1cm" svg:y="1cm" '
                    'svg:width="15cm" svg:height="5cm"><draw:text-box><text:p>%s</text:p></draw:text-box>'
                    '</draw:frame></presentation:notes>' % escape(notes))
        pages.append('<draw:page draw:name="page%d" draw:master-page-name="Default">%s%s</draw:page>'
                      % (n + 1, frames, note))
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s '
           'office:mimetype="application/vnd.oasis.opendocument.presentation">'
           '<office:meta><dc:title>%s</dc:title></office:meta>'
           '<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties '
           'fo:page-width="28cm" fo:page-height="21cm" style:print-orientation="landscape"/></style:page-layout>'
           '</office:automatic-styles><office:master-styles><style:master-page style:name="Default" '
           'style:page-layout-name="PM1"/></office:master-styles>'
           '<office:body><office:presentation>%s</office:presentation></office:body></office:document>\n'
           % (NS, escape(title), "".join(pages)))
    expected = []
    for texts, notes in slides:
        expected.extend("text\t" + t for t in texts)
        if notes:
            expected.append("text\t" + notes)
    return xml, expected


def phrase(words, n, length):
    """A phrase of `length` words from `words`, starting at word n."""
    return " ".join(words[(n * 7 + i) % len(words)] for i in range(length)) + " %d" % n


def samples():
    """(name, extension, filter, required, xml, expected) of every sample."""
    sheets = [
        ("Budget 2024", [[("s", "Item"), ("s", "Amount"), ("s", "Share")],
                         [("s", "Rent"), ("n", 1250.5), ("n", 0.1)],
                         [("s", "Heating"), ("n", -42.0), ("n", 3e-07)],
                         [("s", "Total"), ("f", "of:=[.B2]+[.B3]", 1208.5), ("f", "of:=1/3", 1 / 3)]]),
        ("Ventes été", [[("s", "Région"), ("s", "Chiffre")],
                        [("s", "Île-de-France"), ("n", 12345678901234.0)],
                        [("f", 'of:=CONCATENATE([.A2];" total")', "Île-de-France total"), ("n", 2.5)]]),
        ("Данные", [[("s", "Город"), ("s", "Москва")], [("s", "Item"), ("n", 7.0)]]),
    ]
    yield ("sheets", "xls", "xls:MS Excel 97", True) + workbook("Several sheets", sheets)

    # Shared strings past one record: short Latin-1 and UTF-16 strings,
    # then one string of each kind longer than a record.
    rows = []
    for n in range(150):
        rows.append([("s", phrase(WORDS, n, 12)), ("s", phrase(GREEK if n % 2 else CYRILLIC, n, 8))])
    rows.append([("s", phrase(WORDS, 999, 1500))])
    rows.append([("s", phrase(CYRILLIC, 998, 900))])
    yield ("longstrings", "xls", "xls:MS Excel 97", True) + workbook("Long strings", [("Strings", rows)])

    # Dates, times and percentages written as their number formats show them.
    yield ("formats", "xls", "xls:MS Excel 97", True) + formats_workbook()

    slides = [
        (["Quarterly review", "Revenue grew in every region"], "Speak slowly about revenue"),
        (["Roadmap", "Ship the indexer", "Harden the crawler"], None),
        (["Équipe à Zürich", "Привет из Москвы"], "Thank the translators"),
        (["Questions"], None),
    ]
    yield ("deck", "ppt", "ppt:MS PowerPoint 97", True) + presentation("Quarterly deck", slides)

    old = [("Old", [[("s", "Excel 95 text"), ("n", 95.0)]])]
    xml, _ = workbook("Old format", old)
    yield ("old95", "xls", "xls:MS Excel 95", False, xml, ["unsupported"])


def bench_samples():
    """Workbooks and presentations of the licences' lines, each text five times."""
    folder = "/usr/share/common-licenses"
    names = ["GPL-3", "Apache-2.0", "LGPL-2.1", "MPL-2.0"]
    for n, name in enumerate(names):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
        lines = lines * 5
        rows = []
        for i, line in enumerate(lines):
            row = [("s", line), ("n", i * 1.25)]
            if i % 10 == 0:
                row.append(("f", 'of:=CONCATENATE("line ";[.B%d])' % (i + 1), "line %s" % number_text(i * 1.25)))
            rows.append(row)
        half = len(rows) // 2
        yield ("bench-%d" % n, "xls", "xls:MS Excel 97", True) + workbook(
            name, [("First half", rows[:half]), ("Second half", rows[half:])])
        slides = []
        for i in range(0, len(lines) - 3, 4):
            slides.append(([lines[i], lines[i + 1] + " " + lines[i + 2]], lines[i + 3] if i % 12 == 0 else None))
        yield ("bench-%d" % n, "ppt", "ppt:MS PowerPoint 97", True) + presentation(name, slides)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    soffice = shutil.which("soffice")
    if soffice is None:
        print("soffice missing", file=sys.stderr)
        return 2
    out = sys.argv[1]
    only = sys.argv[2] if len(sys.argv) == 3 else None
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        # One soffice run per filter, each with its own profile, side by side.
        by_filter = {}
        for name, extension, filter_name, required, xml, expected in (
                bench_samples() if only == "bench" else samples()):
            if only not in (None, "bench") and extension != only:
                continue
            source = os.path.join(work, name + (".fods" if extension == "xls" else ".fodp"))
            with open(source, "w", encoding="utf-8") as f:
                f.write(xml)
            by_filter.setdefault(filter_name, []).append((name, extension, required, expected, source))
        runs = []
        for n, (filter_name, items) in enumerate(by_filter.items()):
            profile = "file://" + os.path.join(work, "profile%d" % n)
            command = [soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                       filter_name, "--outdir", out] + [item[4] for item in items]
            runs.append(subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for run in runs:
            run.wait(timeout=300)
        for items in by_filter.values():
            for name, extension, required, expected, _ in items:
                if not os.path.exists(os.path.join(out, name + "." + extension)):
                    if not required:
                        continue
                    print("conversion failed: " + name, file=sys.stderr)
                    return 1
                with open(os.path.join(out, name + ".expected.txt"), "w", encoding="utf-8") as f:
                    f.write("\n".join(expected) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
