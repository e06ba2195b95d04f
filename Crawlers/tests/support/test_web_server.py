#!/usr/bin/env python3
"""The web crawler's test web server.

Serves two hosts, 127.0.0.1 and 127.0.0.2, each on a free port, until its
standard input closes (the test program that started it ended). Prints one
line "READY <port of 127.0.0.1> <port of 127.0.0.2>" once both listen.

Tests pick behaviours by path:
  /doc/<path>                  the Python documentation (python3.11-doc); a
                               folder serves its index.html; Last-Modified
                               is the file's modification time
  /files/<path>                the same from the folder /_files set; an
                               If-Modified-Since not older than the file
                               gives 304, as real servers answer
  /_files?path=F               serves folder F under /files/
  /robots.txt                  as set for the host by /_robots (default 404)
  /_robots?mode=M[&text=T]     sets this host's robots.txt: "text" (T as the
                               body), "404", "403", "500", "503", "timeout"
                               (no answer before the client gives up),
                               "redirect-same" (302 to /robots-moved.txt on
                               this host, which serves T), "redirect-other"
                               (302 to the other host's robots.txt), "big"
                               (600 KiB of rules)
  /status/<code>               answers with that status
  /redirect/<code>/<path>      answers <code> with Location /<path>
  /redirect-host/<path>        302 to the other host's /<path>
  /loop                        302 to itself
  /delay/<ms>/<path>           waits <ms> before the headers, then serves
                               /<path>
  /folder-delay/<ms>/<path>    serves /doc/<path>, after waiting <ms> when
                               <path> is a folder (ends with "/")
  /folder-close/<path>         serves /doc/<path>, but closes the connection
                               unanswered when <path> is a folder
  /trickle/<n>                 <n> bytes sent one per 10 ms
  /endless                     a body that never ends
  /declared/<n>                declares a body of <n> bytes, then sends one
                               byte a second for at most 30 s
  /dated/<name>                Last-Modified (a fixed date) and an ETag;
                               If-Modified-Since or If-None-Match give 304
  /links/<n>[/<start>]         a page of <n> links to /links/<n>/<i>
  /gen/<n>/<path>              a page of <n> links to /gen/<n>/<path>/<i>:
                               every page links to new addresses
  /slow/<ms>/<n>[/<i>]         waits <ms>, then a page of <n> links to
                               /slow/<ms>/<n>/<i>: a site of n + 1 slow pages
  /_log                        the request log, one JSON object a line:
                               host, method, path, start, end, open, status
                               (0 until answered)
  /_clearlog                   empties the log
Everything else is 404.
"""

import email.utils
import http.server
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse

DOC_ROOT = "/usr/share/doc/python3.11/html"
FIXED_DATE = "Tue, 15 Nov 1994 12:45:26 GMT"
ETAG = '"kyto-test-etag"'

state_lock = threading.Lock()
robots = {}          # host -> (mode, text)
request_log = []     # dicts
open_connections = [0]
ports = {}           # host -> port
files_root = [None]  # the folder served under /files/


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def host(self):
        return self.server.server_address[0]

    def other_host(self):
        return "127.0.0.2" if self.host() == "127.0.0.1" else "127.0.0.1"

    def other_base(self):
        other = self.other_host()
        return "http://%s:%d" % (other, ports[other])

    def send_response(self, code, message=None):
        entry = getattr(self, "entry", None)
        if entry is not None:
            with state_lock:
                entry["status"] = code
        super().send_response(code, message)

    def send(self, status, body=b"", headers=None, content_type="text/html"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.handle_request()

    def do_GET(self):
        self.handle_request()

    def handle_request(self):
        start = time.time()
        requested = self.path
        # Logged as it starts, so that a client that has its answer always
        # finds its request in the log; "end" is set once it is answered.
        with state_lock:
            open_connections[0] += 1
            entry = {"host": self.host(), "method": self.command, "path": requested,
                     "start": start, "end": start, "open": open_connections[0], "status": 0}
            request_log.append(entry)
        self.entry = entry
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            with state_lock:
                open_connections[0] -= 1
                entry["end"] = time.time()

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qs(url.query)
        parts = path.strip("/").split("/")
        if path == "/_log":
            with state_lock:
                body = "".join(json.dumps(entry) + "\n" for entry in request_log).encode()
            return self.send(200, body, content_type="text/plain")
        if path == "/_clearlog":
            with state_lock:
                request_log.clear()
            return self.send(200, b"")
        if path == "/_robots":
            with state_lock:
                robots[self.host()] = (query.get("mode", ["404"])[0], query.get("text", [""])[0])
            return self.send(200, b"")
        if path in ("/robots.txt", "/robots-moved.txt"):
            return self.serve_robots(path)
        if parts[0] == "doc":
            return self.serve_file(DOC_ROOT, "/".join(parts[1:]))
        if path == "/_files":
            with state_lock:
                files_root[0] = os.path.realpath(query.get("path", [""])[0])
            return self.send(200, b"")
        if parts[0] == "files" and files_root[0]:
            return self.serve_file(files_root[0], "/".join(parts[1:]))
        if parts[0] == "slow" and len(parts) >= 3:
            time.sleep(int(parts[1]) / 1000.0)
            base = "/slow/%s/%s" % (parts[1], parts[2])
            body = "<html><body>" + "".join(
                '<a href="%s/%d">page %d</a>\n' % (base, i, i) for i in range(int(parts[2]))) + "</body></html>"
            return self.send(200, body.encode())
        if parts[0] == "gen" and len(parts) >= 2:
            count = int(parts[1])
            base = path.rstrip("/")
            body = "<html><body>" + "".join(
                '<a href="%s/%d">page %d</a>\n' % (base, i, i) for i in range(count)) + "</body></html>"
            return self.send(200, body.encode())
        if parts[0] == "status" and len(parts) == 2:
            return self.send(int(parts[1]), b"status %s" % parts[1].encode())
        if parts[0] == "redirect" and len(parts) >= 2:
            return self.send(int(parts[1]), b"", {"Location": "/" + "/".join(parts[2:])})
        if parts[0] == "redirect-host":
            return self.send(302, b"", {"Location": self.other_base() + "/" + "/".join(parts[1:])})
        if path == "/loop":
            return self.send(302, b"", {"Location": "/loop"})
        if parts[0] == "delay" and len(parts) >= 2:
            time.sleep(int(parts[1]) / 1000.0)
            self.path = "/" + "/".join(parts[2:])
            return self.route()
        if parts[0] == "folder-delay" and len(parts) >= 2:
            if path.endswith("/"):
                time.sleep(int(parts[1]) / 1000.0)
            return self.serve_file(DOC_ROOT, "/".join(parts[2:]))
        if parts[0] == "folder-close":
            if path.endswith("/"):
                self.close_connection = True
                return None
            return self.serve_file(DOC_ROOT, "/".join(parts[1:]))
        if parts[0] == "trickle" and len(parts) == 2:
            return self.trickle(int(parts[1]))
        if path == "/endless":
            return self.trickle(None)
        if parts[0] == "declared" and len(parts) == 2:
            return self.trickle(int(parts[1]), interval=1.0, limit=30)
        if parts[0] == "dated":
            if self.headers.get("If-Modified-Since") == FIXED_DATE or self.headers.get("If-None-Match") == ETAG:
                self.send_response(304)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            return self.send(200, b"<html><body>dated</body></html>", {"Last-Modified": FIXED_DATE, "ETag": ETAG})
        if parts[0] == "links" and len(parts) >= 2:
            count = int(parts[1])
            body = "<html><body>" + "".join(
                '<a href="/links/%d/%d">link %d</a>\n' % (count, i, i) for i in range(count)) + "</body></html>"
            return self.send(200, body.encode())
        return self.send(404, b"not found")

    def serve_robots(self, path):
        with state_lock:
            mode, text = robots.get(self.host(), ("404", ""))
        if mode == "text" or (path == "/robots-moved.txt"):
            return self.send(200, text.encode(), content_type="text/plain")
        if mode in ("404", "403", "500", "503"):
            return self.send(int(mode), b"robots " + mode.encode(), content_type="text/plain")
        if mode == "timeout":
            time.sleep(30)
            return None
        if mode == "redirect-same":
            return self.send(302, b"", {"Location": "/robots-moved.txt"})
        if mode == "redirect-other":
            return self.send(302, b"", {"Location": self.other_base() + "/robots.txt"})
        if mode == "big":
            body = ("User-agent: *\n" + "Disallow: /padding-rule-of-some-length\n" * 16000).encode()
            return self.send(200, body[: 600 * 1024] + b"\nDisallow: /after-the-limit\n", content_type="text/plain")
        return self.send(404, b"")

    def serve_file(self, root, relative):
        full = os.path.realpath(os.path.join(root, relative))
        if os.path.isdir(full):
            full = os.path.join(full, "index.html")
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return self.send(404, b"not found")
        with open(full, "rb") as page:
            body = page.read()
        kind = "text/html" if full.endswith(".html") else "application/octet-stream"
        mtime = int(os.path.getmtime(full))
        modified = email.utils.formatdate(mtime, usegmt=True)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if mtime <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.send_response(304)
                    self.send_header("Last-Modified", modified)
                    self.end_headers()
                    return None
            except (TypeError, ValueError):
                pass
        return self.send(200, body, {"Last-Modified": modified}, content_type=kind)

    def trickle(self, count, interval=0.01, limit=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        if count is not None:
            self.send_header("Content-Length", str(count))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        sent = 0
        while (count is None or sent < count) and (limit is None or sent < limit):
            self.wfile.write(b"x")
            self.wfile.flush()
            sent += 1
            time.sleep(interval)
        if limit is not None and sent == limit:
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    servers = []
    for host in ("127.0.0.1", "127.0.0.2"):
        server = Server((host, 0), Handler)
        ports[host] = server.server_address[1]
        servers.append(server)
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("READY %d %d" % (ports["127.0.0.1"], ports["127.0.0.2"]), flush=True)
    # Runs until the test program closes the pipe (it ended or crashed).
    sys.stdin.read()
    for server in servers:
        server.shutdown()


if __name__ == "__main__":
    main()
