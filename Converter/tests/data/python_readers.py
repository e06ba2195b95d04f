"""What Python's own readers make of the real data the conversion tests use.

    python_readers.py titles LIST    for each page path in the file LIST, one
                                     line: the path, a tab, the UTF-8 bytes of
                                     its <title> (as html.parser reads it,
                                     blanks around it stripped) in hexadecimal
    python_readers.py members WHEEL  the names of the archive's members that
                                     are not folders, one a line, hexadecimal
"""
import sys
import zipfile
from html.parser import HTMLParser


class TitleReader(HTMLParser):
    def __init__(self):
        super().__init__()
        self.inside = False
        self.parts = []
        self.title = None

    def handle_starttag(self, tag, attrs):
        if tag == "title" and self.title is None:
            self.inside = True

    def handle_endtag(self, tag):
        if tag == "title" and self.inside:
            self.inside = False
            self.title = "".join(self.parts)

    def handle_data(self, data):
        if self.inside:
            self.parts.append(data)


def titles(listing):
    with open(listing, encoding="utf-8") as paths:
        for path in paths.read().splitlines():
            reader = TitleReader()
            with open(path, encoding="utf-8", errors="replace") as page:
                reader.feed(page.read())
            reader.close()
            title = (reader.title or "").strip()
            print(path + "\t" + title.encode("utf-8").hex())


def members(wheel):
    with zipfile.ZipFile(wheel) as archive:
        for info in archive.infolist():
            if not info.is_dir():
                print(info.filename.encode("utf-8").hex())


if __name__ == "__main__":
    {"titles": titles, "members": members}[sys.argv[1]](sys.argv[2])
