#!/usr/bin/env python3
"""Writes Word 97-2003 documents from real texts with LibreOffice, with what each must give.

    make_doc_samples.py OUTDIR [MANPAGE ...]

Each man page (gzip-compressed; default: utf-8(7) and unicode(7) in English,
Russian and Japanese) is rendered with groff and split into paragraphs, as
the RTF samples' generator does; a Greek text written for these tests is
added. Each becomes a flat OpenDocument text with a title, an author, a
page header, a table of the first paragraphs, a footnote on every fifth
paragraph and a hyperlink on the first word of every fourth paragraph (a
HYPERLINK field in the Word document). LibreOffice (soffice, headless)
converts every document to Word 97-2003 in one run.

For each text NAME.doc is written beside NAME.expected.txt, UTF-8, one item
a line:
    title<TAB>TEXT
    author<TAB>TEXT
    paragraph<TAB>TEXT          (white space folded to single spaces; the
                                 header, the cells and the footnotes too)
Exit status 2 when soffice or groff is missing, 1 when a conversion fails.
"""

import os
import sys
from xml.sax.saxutils import escape

sys.dont_write_bytecode = True  # nothing written beside the RTF script
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "rtf"))
from make_rtf_samples import DOCUMENT_START, can_run, linked_paragraph, paragraphs_of, sample_name, table_of, write_samples  # noqa: E402,E501

LANGUAGES = ["", "ru", "ja"]
PAGES = ["utf-8.7.gz", "unicode.7.gz"]
AUTHOR = "Zoë Ångström-Петрова"

GREEK = [
    "Η αναζήτηση εγγράφων σε ένα δίκτυο αρχείων είναι δύσκολη δουλειά, όταν τα αρχεία είναι πολλά και παλιά.",
    "Ο διακομιστής διαβάζει κάθε έγγραφο, βγάζει το κείμενό του και το αποθηκεύει σε ένα ευρετήριο.",
    "Τα έγγραφα του επεξεργαστή κειμένου γράφονται συχνά σε μια παλιά μορφή, που ζει ακόμη σε πολλούς φακέλους.",
    "Κάθε παράγραφος πρέπει να βγαίνει ολόκληρη, με τους τόνους και τα σημεία στίξης της.",
    "Οι πίνακες, οι υποσημειώσεις και οι κεφαλίδες ανήκουν επίσης στο κείμενο που ψάχνουν οι χρήστες.",
    "Ένας σύνδεσμος προς μια ιστοσελίδα κρατά μόνο το ορατό του κείμενο· η διεύθυνση δεν είναι λέξη του εγγράφου.",
    "Η θάλασσα ήταν ήσυχη το πρωί και τα καΐκια γύρισαν νωρίς στο λιμάνι.",
    "Στο χωριό η γιαγιά έψηνε ψωμί στον ξυλόφουρνο κάθε Σάββατο.",
    "Τα παιδιά έπαιζαν στην πλατεία μέχρι να νυχτώσει και να ανάψουν τα φώτα.",
    "Ο καιρός αλλάζει γρήγορα στα βουνά, γι' αυτό οι ορειβάτες κουβαλούν πάντα ένα ζεστό ρούχο.",
    "Το τρένο για τη Θεσσαλονίκη έφυγε με μισή ώρα καθυστέρηση, αλλά κανείς δεν παραπονέθηκε.",
    "Στη βιβλιοθήκη του σχολείου υπάρχουν βιβλία ιστορίας, γεωγραφίας και μαθηματικών για όλες τις τάξεις.",
]


def default_pages():
    pages = []
    for language in LANGUAGES:
        path = os.path.join("/usr/share/man", language, "man7")
        for page in PAGES:
            if os.path.exists(os.path.join(path, page)):
                pages.append(os.path.join(path, page))
    return pages


def document(name, paragraphs):
    """The flat OpenDocument text, its title and the paragraphs it must give."""
    title = "%s — %s" % (name, paragraphs[0][:40])
    header = "%s: %s" % (name, paragraphs[-1][:30])
    expected = [header]
    body = []
    table_cells = paragraphs[:6] if len(paragraphs) > 8 else []
    rest = paragraphs[len(table_cells):]
    expected += table_cells
    body += table_of(table_cells)
    for index, text in enumerate(rest):
        words = text.split(" ")
        expected.append(text)
        if index % 4 == 1 and len(words) > 1:
            paragraph = linked_paragraph(name, index, words)[1]
        else:
            paragraph = escape(text)
        if index % 5 == 3:
            note = "Note %d: %s" % (index, " ".join(reversed(words[:8])))
            expected.append(note)
            paragraph += ('<text:note text:id="ftn%d" text:note-class="footnote"><text:note-citation>%d'
                          '</text:note-citation><text:note-body><text:p>%s</text:p></text:note-body></text:note>'
                          % (index, index, escape(note)))
        body.append("<text:p>%s</text:p>" % paragraph)
    xml = DOCUMENT_START + """
<office:meta><dc:title>%s</dc:title><meta:initial-creator>%s</meta:initial-creator><dc:creator>%s</dc:creator>
<dc:subject>Sample %s</dc:subject><meta:keyword>doc</meta:keyword></office:meta>
<office:automatic-styles><style:page-layout style:name="PL"/></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="PL">
<style:header><text:p>%s</text:p></style:header></style:master-page></office:master-styles>
<office:body><office:text>
%s
</office:text></office:body></office:document>
""" % (escape(title), escape(AUTHOR), escape(AUTHOR), escape(name), escape(header), "\n".join(body))
    return xml, title, expected


def main():
    if not can_run(__doc__):
        return 2
    texts = [(sample_name(page), paragraphs_of(page)) for page in (sys.argv[2:] or default_pages())]
    texts.append(("el-text", GREEK))
    documents = {}
    for name, paragraphs in texts:
        if not paragraphs:
            continue
        xml, title, wanted = document(name, paragraphs)
        lines = ["title\t" + title, "author\t" + AUTHOR] + ["paragraph\t" + text for text in wanted]
        documents[name] = (xml, "\n".join(lines) + "\n")
    return write_samples(sys.argv[1], documents, "doc:MS Word 97", "doc")


if __name__ == "__main__":
    sys.exit(main())
