#!/usr/bin/env python3
"""Reference link extractor for the page analysis tests.

Reads the links the crawler kept per page (lines "P\t<relative path>" then
"L\t<link>", UTF-8), extracts each page's links again with the standard
library (html.parser, urllib.parse.urljoin, http and https only), and prints
every page whose lists differ. Exits 1 when any page differs.

Both sides are compared in the crawler's address form: escapes decoded once,
path parameters removed, host lower-cased, default port dropped, no
fragment, "/" for an empty path. Expected differences, normalised away:
- doubled slashes in a path are one: the server's URI class collapses them
  (an archive address such as "/web/2022/https://host/" keeps "https:/");
- a UTF-8 page that declares its charset only with <meta charset> may be
  parsed as Windows-1252 (the page charset detector reads "http-equiv"
  declarations only): a link whose non-ASCII text is the reference's UTF-8
  bytes read as Windows-1252 is counted apart, as an expected difference;
- the crawler keeps the first <links kept per page> links of a page.

    reference_links.py <document root> <base URI> <crawler links file> <links kept per page>
"""

import html.parser
import multiprocessing
import os
import re
import sys
import urllib.parse

# The elements and attributes that carry a link in the crawler's HTML tree.
LINK_ATTRIBUTES = {
    "a": "href",
    "area": "href",
    "link": "href",
    "frame": "src",
    "iframe": "src",
    "form": "action",
}
DEFAULT_PORTS = {"http": 80, "https": 443}


class LinkParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []
        self.base = None

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if tag == "base" and self.base is None and values.get("href"):
            self.base = values["href"]
        name = LINK_ATTRIBUTES.get(tag)
        if name and values.get(name):
            self.links.append(values[name])

    handle_startendtag = handle_starttag


def remove_path_parameters(text):
    while True:
        mark = min((i for i in (text.find(";"), text.find("?")) if i >= 0), default=-1)
        if mark < 0 or text[mark] == "?":
            return text
        ends = [i for i in (text.find("/", mark + 1), text.find("?", mark + 1)) if i >= 0]
        text = text[:mark] + (text[min(ends):] if ends else "")


def normalise(link):
    parts = urllib.parse.urlsplit(link)
    host = (parts.hostname or "").rstrip(".")
    port = parts.port
    netloc = host + (":%d" % port if port and port != DEFAULT_PORTS.get(parts.scheme) else "")
    path = re.sub("/+", "/", urllib.parse.unquote(parts.path, encoding="latin-1")) or "/"
    query = urllib.parse.unquote(parts.query, encoding="latin-1")
    text = parts.scheme + "://" + netloc + path + ("?" + query if parts.query or link.endswith("?") else "")
    return remove_path_parameters(text)


def reference(root, relative, base):
    with open(os.path.join(root, relative), "rb") as page:
        text = page.read().decode("utf-8", errors="replace")
    parser = LinkParser()
    parser.feed(text)
    parser.close()
    page_uri = base + relative
    if parser.base:
        page_uri = urllib.parse.urljoin(page_uri, parser.base)
    kept = []
    for link in parser.links:
        link = link.strip()
        absolute, _ = urllib.parse.urldefrag(urllib.parse.urljoin(page_uri, link))
        parts = urllib.parse.urlsplit(absolute)
        if parts.scheme not in ("http", "https") or not parts.hostname:
            continue
        kept.append(normalise(absolute))
    return kept


def read_crawler(path):
    pages = {}
    current = None
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        for line in lines:
            kind, _, value = line.rstrip("\n").partition("\t")
            if kind == "P":
                current = pages.setdefault(value, [])
            elif kind == "L":
                current.append(normalise(value))
    return pages


def read_as_1252(crawler_link):
    """The UTF-8 text whose bytes, read as Windows-1252 (or Latin-1), give
    the crawler's link; None when there is none."""
    for encoding in ("cp1252", "latin-1"):
        try:
            return crawler_link.encode(encoding).decode("utf-8")
        except UnicodeError:
            continue
    return None


def compare(kept, expected):
    """Unexpected differences, and the number of expected ones."""
    if len(kept) != len(expected):
        return ["crawler %d links, reference %d" % (len(kept), len(expected))], 0
    unexpected = []
    charset = 0
    for a, b in zip(kept, expected):
        if a == b:
            continue
        if read_as_1252(a) == b:
            charset += 1
        else:
            unexpected.append("crawler %r, reference %r" % (a, b))
    return unexpected, charset


def main():
    root, base, crawler_file, limit = sys.argv[1:5]
    crawler = read_crawler(crawler_file)
    differing = 0
    links = 0
    charset = 0
    pages = sorted(crawler.items())
    # The standard library's parser is the slow side: pages are parsed in
    # parallel.
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        references = pool.starmap(reference, [(root, relative, base) for relative, _ in pages], chunksize=8)
    for (relative, kept), found in zip(pages, references):
        expected = found[: int(limit)]
        links += len(expected)
        unexpected, expected_charset = compare(kept, expected)
        charset += expected_charset
        if unexpected:
            differing += 1
            print("page %s: %d differences, first: %s" % (relative, len(unexpected), unexpected[0]))
    print("%d pages, %d reference links, %d pages differ; %d links parsed as Windows-1252 (expected)"
          % (len(crawler), links, differing, charset))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
