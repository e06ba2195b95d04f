#!/usr/bin/env python3
"""Writes the hand-made RTF documents of the reader's character-set and field
cases, with what each must give (the format of make_rtf_samples.py, plus
"absent<TAB>TEXT" for text that must not reach the body).

    write_samples.py [OUTDIR]

font-charsets.rtf: a \\ansicpg1252 document whose paragraphs are in fonts
that declare their character sets (Cyrillic, Greek, Central European,
Shift-JIS, GBK, Big5, Hangul, and one font with \\cpg), its bytes written as
\\'xx symbols, the trail bytes of double-byte characters that are ASCII
letters left as they are; a Shift-JIS title in nested groups.

fields-and-hyphens.rtf: hyperlinks whose addresses hold non-ASCII letters
(as \\u characters with their fallback bytes, as LibreOffice writes them),
a link to a place (\\l), optional and non-breaking hyphens, a title in
nested groups.
"""

import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

FONTS = [
    # number, charset, code page for Python, text
    (1, 204, "cp1251", "Поиск документов работает быстро и находит каждое слово"),
    (2, 161, "cp1253", "Η αναζήτηση εγγράφων βρίσκει κάθε λέξη"),
    (3, 238, "cp1250", "Wyszukiwarka dokumentów łączy źródła i znajduje każde słowo"),
    (4, 128, "cp932", "文書検索サーバーはすべての単語を見つけます"),
    (5, 134, "gbk", "文档搜索服务器找到每一个词"),
    (6, 136, "big5", "文件搜尋伺服器找到每一個詞"),
    (7, 129, "cp949", "문서 검색 서버는 모든 단어를 찾습니다"),
]
CPG_FONT = (8, "cp1251", "Шрифт с кодовой страницей")
TITLE = ["文書検索", "の手引き"]


def escaped(text, codec, literal_trails=True):
    """The text in the code page: ASCII as it is, other bytes as \\'xx; the
    trail byte of a double-byte character stays literal when it is a
    letter."""
    out = []
    for ch in text:
        data = ch.encode(codec)
        if len(data) == 1 and data[0] < 0x80:
            out.append(ch if ch not in "\\{}" else "\\" + ch)
            continue
        for i, byte in enumerate(data):
            if i == 1 and literal_trails and chr(byte).isalpha() and byte < 0x80:
                out.append(chr(byte))
            else:
                out.append("\\'%02x" % byte)
    return "".join(out)


def font_charsets():
    table = "".join("{\\f%d\\fnil\\fcharset%d Font%d;}" % (n, cs, n) for n, cs, _, _ in FONTS)
    table = "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}" + table
    table += "{\\f8\\fnil\\fcharset0\\cpg1251 Cyrillic by code page;}}"
    title = "".join("{\\f4 %s}" % escaped(part, "cp932") for part in TITLE)
    body = []
    for n, _, codec, text in FONTS:
        body.append("{\\pard\\plain\\f%d %s\\par}" % (n, escaped(text, codec)))
    body.append("{\\pard\\plain\\f8 %s\\par}" % escaped(CPG_FONT[2], CPG_FONT[1]))
    # Back in the default font after a group: Windows-1252 again.
    body.append("{\\pard caf\\'e9 cr\\'e8me\\par}")
    rtf = ("{\\rtf1\\ansi\\ansicpg1252\\deff0" + table + "{\\info{\\title " + title + "}}\n" +
           "\n".join(body) + "}\n")
    expected = ["title\t" + "".join(TITLE)]
    expected += ["paragraph\t" + text for _, _, _, text in FONTS]
    expected += ["paragraph\t" + CPG_FONT[2], "paragraph\tcafé crème"]
    expected += ["absent\tFont1", "absent\tCyrillic by code page"]
    return rtf, expected


def fields_and_hyphens():
    def link(address, text):
        # Non-ASCII letters as \uN with a Windows-1252 fallback byte.
        written = "".join(
            ch if ord(ch) < 0x80 else "\\u%d\\'%02x" % (ord(ch), ch.encode("cp1252", "replace")[0])
            for ch in address)
        return ("{\\field{\\*\\fldinst HYPERLINK \"%s\" }{\\fldrslt {\\ul %s}}}" %
                (written, "".join(ch if ord(ch) < 0x80 else "\\u%d?" % ord(ch) for ch in text)))

    rtf = ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Liberation Serif;}}"
           "{\\info{\\title {Handbuch }{der }{Dokumentsuche}}{\\author Kyto}}\n"
           "{\\pard Die Such\\-maschine findet jedes Wort, auch Doku\\-menten\\-titel.\\par}\n"
           "{\\pard Ein Bindestrich bleibt: Ost\\_West und Nord\\_S\\u252?d.\\par}\n"
           "{\\pard Siehe " + link("https://de.example.org/wiki/Schlüsselwörter_für_Größen", "Schlüsselwörter") +
           " und " + link("https://de.example.org/übersicht?straße=1", "die Übersicht") + ".\\par}\n"
           "{\\pard Zum {\\field{\\*\\fldinst {HYPERLINK \\\\l \"Abschnitt_Suche\"}}{\\fldrslt Abschnitt}} springen.\\par}\n"
           "}\n")
    expected = [
        "title\tHandbuch der Dokumentsuche",
        "author\tKyto",
        "paragraph\tDie Suchmaschine findet jedes Wort, auch Dokumententitel.",
        "paragraph\tEin Bindestrich bleibt: Ost-West und Nord-Süd.",
        "paragraph\tSiehe Schlüsselwörter und die Übersicht.",
        "paragraph\tZum Abschnitt springen.",
        "link\thttps://de.example.org/wiki/Schlüsselwörter_für_Größen\tSchlüsselwörter",
        "link\thttps://de.example.org/übersicht?straße=1\tdie Übersicht",
        "link\t#Abschnitt_Suche\tAbschnitt",
        "absent\tHandbuch",
        "absent\texample.org",
        "absent\tSuch-maschine",
    ]
    return rtf, expected


for name, (rtf, expected) in {"font-charsets": font_charsets(),
                              "fields-and-hyphens": fields_and_hyphens()}.items():
    with open(os.path.join(OUT, name + ".rtf"), "w", encoding="ascii", newline="\n") as out:
        out.write(rtf)
    with open(os.path.join(OUT, name + ".expected.txt"), "w", encoding="utf-8") as out:
        out.write("\n".join(expected) + "\n")
