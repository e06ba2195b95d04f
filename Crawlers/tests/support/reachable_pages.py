#!/usr/bin/env python3
"""The pages a crawl of a served folder must fetch, against what it fetched.

Walks the folder's pages from a start page, breadth first, with the links
the reference extractor (reference_links.py) finds, keeping the addresses
in scope: below the base URI, without a query, not below the disallowed
path, within the crawling depth (the start page has depth 1; 0 means no
limit). A folder address is served by its index.html. Then compares that
set with the addresses of the test web server's request log (one JSON
object a line) on the base's host and below the base, and prints every
difference. Exits 1 when any address differs.

    reachable_pages.py <folder> <base URI> <start page> <depth> <disallowed path or ""> <request log>
"""

import collections
import json
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_links  # noqa: E402

# The crawler keeps this many links of a page.
LINKS_PER_PAGE = 10000


def page_file(folder, base, uri):
    relative = uri[len(base):]
    path = os.path.join(folder, relative)
    if relative == "" or relative.endswith("/") or os.path.isdir(path):
        relative = os.path.join(relative, "index.html")
    return relative if os.path.isfile(os.path.join(folder, relative)) else None


def reachable(folder, base, start, depth, disallowed):
    host_base = base[: base.index("/", len("http://"))]
    found = set()
    queue = collections.deque([(reference_links.normalise(base + start), 1)])
    while queue:
        uri, level = queue.popleft()
        if uri in found or (depth and level > depth):
            continue
        found.add(uri)
        relative = page_file(folder, base, uri)
        if relative is None or not relative.endswith(".html"):
            continue
        for link in reference_links.reference(folder, relative, base)[:LINKS_PER_PAGE]:
            if not link.startswith(base) or "?" in link:
                continue
            if disallowed and link[len(host_base):].startswith(disallowed):
                continue
            queue.append((link, level + 1))
    return found


def fetched(log, base):
    host_base = base[: base.index("/", len("http://"))]
    host = urllib.parse.urlsplit(base).hostname
    prefix = urllib.parse.urlsplit(base).path
    uris = set()
    with open(log, encoding="utf-8") as lines:
        for line in lines:
            entry = json.loads(line)
            if entry["host"] != host or not entry["path"].startswith(prefix):
                continue
            uris.add(reference_links.normalise(host_base + urllib.parse.unquote(entry["path"], errors="replace")))
    return uris


def main():
    folder, base, start, depth, disallowed, log = sys.argv[1:7]
    expected = reachable(folder, base, start, int(depth), disallowed)
    got = fetched(log, base)
    for uri in sorted(expected - got):
        print("not fetched: " + uri)
    for uri in sorted(got - expected):
        print("fetched beyond the scope: " + uri)
    print("%d addresses expected, %d fetched" % (len(expected), len(got)))
    return 0 if expected == got else 1


if __name__ == "__main__":
    sys.exit(main())
