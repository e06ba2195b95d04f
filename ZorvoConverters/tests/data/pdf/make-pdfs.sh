#!/usr/bin/env bash
# Makes the committed PDF files of the PDF converter's tests with real tools:
# ghostscript's ps2pdf (information, fonts of two sizes, two pages), groff's
# PDF device (two columns), and qpdf (passwords, permissions, rotation).
#
#   tests/data/pdf/make-pdfs.sh [folder]     (default: this script's folder)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# UTF-16BE with its mark, as a PostScript hex string: "Quarterly Report é".
title=$(printf '%s' 'Quarterly Report é' | iconv -f UTF-8 -t UTF-16BE | od -An -tx1 | tr -d ' \n')

cat > "$work/info.ps" <<PS
%!PS
[ /Title <FEFF$title> /Author (Ada Lovelace) /Subject (Engines) /Keywords (analytical, engine)
  /Creator (Kyto tests) /CreationDate (D:20200102030405Z) /ModDate (D:20210607080910+02'00') /DOCINFO pdfmark
/Times-Roman findfont 12 scalefont setfont
72 720 moveto (The analytical engine weaves algebraic patterns) show
72 700 moveto (just as the Jacquard loom weaves flowers and leaves.) show
/Times-Bold findfont 18 scalefont setfont
72 650 moveto (Notes by the translator) show
/Times-Roman findfont 12 scalefont setfont
72 620 moveto (left) show 400 620 moveto (right) show
showpage
/Times-Roman findfont 12 scalefont setfont
72 720 moveto (Second page of the memoir.) show
showpage
PS
# Fixed dates and identifiers, so that the file is the same at every run.
SOURCE_DATE_EPOCH=1577934245 ps2pdf -sPAPERSIZE=letter -dPDFSETTINGS=/default "$work/info.ps" "$out/info.pdf"

# Two columns of numbered sentences: reading order goes down the left
# column, then down the right one.
{
  echo '.nr PO 1i'
  echo '.nr LL 6.5i'
  echo ".MC 2.9i 0.7i"
  for i in $(seq 1 60); do
    echo ".PP"
    echo "Sentence number $i of the column test speaks of item$i alone."
  done
} > "$work/twocolumn.ms"
groff -ms -Tpdf "$work/twocolumn.ms" > "$out/twocolumn.pdf"

# A user password, copying refused, copying and accessibility refused.
qpdf --encrypt secret owner 256 -- "$out/info.pdf" "$out/user-password.pdf"
qpdf --encrypt '' owner 256 --extract=n -- "$out/info.pdf" "$out/no-copy.pdf"
qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n --extract=n --accessibility=n -- "$out/info.pdf" "$out/no-extract.pdf"
# The first page turned a quarter clockwise.
qpdf --deterministic-id --rotate=+90:1 "$out/info.pdf" "$out/rotated.pdf"
