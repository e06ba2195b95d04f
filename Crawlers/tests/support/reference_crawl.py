#!/usr/bin/python3
"""A reference crawl of live web sites: the addresses a crawler that honours
robots.txt must index, one a page.

For each site, given as "<start address> <scope prefix>", it walks the pages
breadth first from the start address over HTTP, with the links the
reference extractor's parser finds (reference_links.py: the crawler's
address form, no fragment), keeping the addresses below the scope prefix
and without a query. The robots.txt of each scheme, host and port is read
once and applied with python3-protego (Debian) to that authority's
addresses only (RFC 9309): a text gives its rules, a 4xx answer allows
everything, anything else (5xx, no answer) disallows everything. A page the
rules refuse is neither indexed nor walked.

With "--document-types <definitions>" (the instance's definitions document,
Instance/config/Defaults.xml) an address that answers 200 is indexed only
when the document types a new web source takes from those definitions
index it: the type that lists the extension of its last path segment
decides; an address without an extension, or with one no type lists, takes
the "no extension" or the "other" type, whose content type decides instead
when the type says so (UseContentType): then the type that lists the
content type the server sent, else the special type itself. A type whose
action is "ignore" indexes nothing. Without the option every address that
answers 200 is indexed. A folder names its default page only when its own
address would index such a page.

An address whose last path segment is one of the default pages (compared
ignoring case) names its folder's document when the folder serves the same
bytes: both are that one document, indexed under the folder's address. An
address that answers 200 is indexed (whatever its type); the links of HTML
pages are walked.

Prints the indexed addresses, sorted, one a line.

    reference_crawl.py [--document-types <definitions>] <agent> <default pages, ";" between>
                       <start> <prefix> [<start> <prefix>...]
"""

import collections
import os
import sys
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree

import protego

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reference_links  # noqa: E402

TIMEOUT = 30


class NoRedirects(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


OPENER = urllib.request.build_opener(NoRedirects)


def fetch(uri):
    """(status, content type, body) of a GET, without following redirects."""
    try:
        with OPENER.open(urllib.request.Request(uri, method="GET"), timeout=TIMEOUT) as answer:
            return answer.status, answer.headers.get_content_type(), answer.read()
    except urllib.error.HTTPError as error:
        return error.code, "", b""
    except OSError:
        return 0, "", b""


class Robots:
    def __init__(self, agent):
        self.agent = agent
        self.rules = {}

    def allowed(self, uri):
        parts = urllib.parse.urlsplit(uri)
        port = parts.port or reference_links.DEFAULT_PORTS[parts.scheme]
        authority = "%s://%s:%d" % (parts.scheme, parts.hostname, port)
        if authority not in self.rules:
            status, _, body = fetch(authority + "/robots.txt")
            if status == 200:
                self.rules[authority] = protego.Protego.parse(body.decode("utf-8", errors="replace"))
            elif 400 <= status < 500:
                self.rules[authority] = protego.Protego.parse("")
            else:
                self.rules[authority] = protego.Protego.parse("User-agent: *\nDisallow: /\n")
        return self.rules[authority].can_fetch(uri, self.agent)


class DocumentTypes:
    """Whether a page is indexed, by the document types of a new web source."""

    def __init__(self, definitions):
        source = xml.etree.ElementTree.parse(definitions).find(".//Collection[@Sequence='true']//Source")
        types = source.find("DocumentTypes")
        template = types.find("DocumentType[@Sequence='true']")
        defaults = {child.tag: child.get("default") for child in template if child.get("default") is not None}
        self.extensions = {}
        self.content_types = {}
        self.special = {}
        for kind in types.findall("DocumentType[@Instance]"):
            values = dict(defaults)
            values.update({child.tag: child.get("value") for child in kind if child.get("value") is not None})
            indexed = values["Action"].lower() != "ignore"
            name = values["Name"].lower()
            if name in ("other", "no extension", "exchange items"):
                self.special[name] = (indexed, values["UseContentType"].lower() == "true")
                continue
            for extension in kind.findall("Extension/Extension"):
                self.extensions.setdefault("." + extension.get("value").lower(), indexed)
            for content_type in kind.findall("ContentType/ContentType"):
                self.content_types.setdefault(content_type.get("value").lower(), indexed)

    def indexed(self, uri, content_type):
        extension = extension_of(uri)
        if extension in self.extensions:
            return self.extensions[extension]
        indexed, by_content_type = self.special["no extension" if extension == "" else "other"]
        if by_content_type:
            return self.content_types.get(content_type, indexed)
        return indexed


def extension_of(uri):
    """The extension of the last path segment, with its dot, lower-cased."""
    parts = urllib.parse.urlsplit(uri)
    segment = parts.path.rsplit("/", 1)[-1].split(";", 1)[0]
    if "?" in uri or "." not in segment:
        return ""
    return segment[segment.rfind("."):].lower()


def links_of(uri, body):
    parser = reference_links.LinkParser()
    parser.feed(body.decode("utf-8", errors="replace"))
    parser.close()
    base = urllib.parse.urljoin(uri, parser.base) if parser.base else uri
    kept = []
    for link in parser.links:
        absolute, _ = urllib.parse.urldefrag(urllib.parse.urljoin(base, link.strip()))
        parts = urllib.parse.urlsplit(absolute)
        if parts.scheme in ("http", "https") and parts.hostname:
            kept.append(reference_links.normalise(absolute))
    return kept


def folder_of(uri, default_pages):
    """The folder address when the last segment is a default page, else None."""
    path_end = uri.find("?")
    head = uri if path_end < 0 else uri[:path_end]
    slash = head.rfind("/")
    if slash < 0 or head[slash + 1:].lower() not in default_pages:
        return None
    return head[: slash + 1] + ("" if path_end < 0 else uri[path_end:])


def crawl(sites, agent, default_pages, types=None):
    robots = Robots(agent)
    indexed = set()
    seen = set()
    for start, prefix in sites:
        queue = collections.deque([reference_links.normalise(start)])
        while queue:
            uri = queue.popleft()
            if uri in seen:
                continue
            seen.add(uri)
            if not uri.startswith(prefix) or "?" in uri or not robots.allowed(uri):
                continue
            status, kind, body = fetch(uri)
            if status != 200:
                continue
            name = uri
            folder = folder_of(uri, default_pages)
            if types is not None and not types.indexed(uri, kind):
                continue
            # The folder names the page when it serves the same bytes and
            # its own address would index such a page.
            if (folder is not None and (types is None or types.indexed(folder, kind))
                    and fetch(folder)[2] == body):
                name = folder
                seen.add(folder)
            indexed.add(name)
            if kind == "text/html":
                queue.extend(links_of(uri, body))
    return indexed


def main():
    arguments = sys.argv[1:]
    types = None
    if arguments[:1] == ["--document-types"]:
        types = DocumentTypes(arguments[1])
        arguments = arguments[2:]
    agent, pages = arguments[:2]
    default_pages = {page.lower() for page in pages.split(";") if page}
    rest = arguments[2:]
    sites = [(rest[i], rest[i + 1]) for i in range(0, len(rest) - 1, 2)]
    for uri in sorted(crawl(sites, agent, default_pages, types)):
        print(uri)
    return 0


if __name__ == "__main__":
    sys.exit(main())
