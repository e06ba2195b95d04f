#!/usr/bin/python3
"""Checks NTLM authenticate messages with python3-ntlm-auth, for the tests.

  NTLMVerifier.py check
      Reads lines "<challenge hex> <authenticate hex> <password>" and prints
      OK when the message's NTLMv2 and LMv2 proofs are those the library
      computes for that password, else BAD.

  NTLMVerifier.py serve <port> <accounts file> <log file>
      An HTTP/1.1 server on 127.0.0.1:<port> whose every path needs NTLM:
      it offers "NTLM" and Basic, answers a negotiate token with a challenge
      on the same connection, and accepts an authenticate token whose proofs
      check against the password of its "DOMAIN\\user" (a line
      "DOMAIN\\user:password" of the accounts file). Each request is logged
      as "<connection> <method> <kind> <result>". Port 0: a port of its
      own choosing; "listening PORT" is printed once it listens.

MD4 sits in OpenSSL's legacy provider: run with an OPENSSL_CONF that
activates it.
"""

import base64
import http.server
import itertools
import os
import socketserver
import struct
import sys
import threading

from ntlm_auth.compute_response import ComputeResponse
from ntlm_auth.messages import TargetInfo


def field(message, offset):
    length, _, start = struct.unpack_from("<HHI", message, offset)
    if start + length > len(message):
        raise ValueError("field outside the message")
    return message[start:start + length]


def read_challenge(challenge):
    server_challenge = challenge[24:32]
    target_info = field(challenge, 40) if len(challenge) >= 48 else b""
    return server_challenge, target_info


def verify(server_challenge, target_info, authenticate, password):
    """The user name when the message proves `password` (a function of the
    user name when a text), else None."""
    if authenticate[:8] != b"NTLMSSP\0" or struct.unpack_from("<I", authenticate, 8)[0] != 3:
        return None
    lm = field(authenticate, 12)
    nt = field(authenticate, 20)
    domain = field(authenticate, 28).decode("utf-16-le")
    user = field(authenticate, 36).decode("utf-16-le")
    if len(nt) < 48 or len(lm) != 24:
        return None
    blob = nt[16:]
    timestamp = blob[8:16]
    client_challenge = blob[16:24]
    if blob[28:-4] != target_info:
        return None
    info = TargetInfo()
    info.unpack(target_info)
    secret = password(domain, user) if callable(password) else password
    if secret is None:
        return None
    expected, _ = ComputeResponse._get_NTLMv2_response(
        user, secret, domain, server_challenge, client_challenge, timestamp, info)
    expected_lm = ComputeResponse._get_LMv2_response(user, secret, domain, server_challenge, client_challenge)
    if expected != nt or expected_lm != lm:
        return None
    return (domain + "\\" + user) if domain else user


def check():
    for line in sys.stdin:
        parts = line.split()
        if len(parts) < 2:
            continue
        challenge = bytes.fromhex(parts[0])
        authenticate = bytes.fromhex(parts[1])
        password = bytes.fromhex(parts[2]).decode("utf-8") if len(parts) > 2 else ""
        server_challenge, target_info = read_challenge(challenge)
        try:
            good = verify(server_challenge, target_info, authenticate, password) is not None
        except Exception:
            good = False
        print("OK" if good else "BAD", flush=True)


def av_pair(pair_id, value):
    return struct.pack("<HH", pair_id, len(value)) + value


def make_challenge(server_challenge):
    name = "KYTO".encode("utf-16-le")
    target_info = (av_pair(2, name) + av_pair(1, "VERIFIER".encode("utf-16-le")) +
                   av_pair(7, struct.pack("<Q", 133000000000000000)) + av_pair(0, b""))
    flags = 0xE2898215
    header = (b"NTLMSSP\0" + struct.pack("<I", 2) + struct.pack("<HHI", len(name), len(name), 56) +
              struct.pack("<I", flags) + server_challenge + b"\0" * 8 +
              struct.pack("<HHI", len(target_info), len(target_info), 56 + len(name)) + b"\x06\x01\xb1\x1d\0\0\0\x0f")
    return header + name + target_info, target_info


def serve(port, accounts_file, log_file):
    accounts = {}
    with open(accounts_file, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if ":" in line:
                name, password = line.split(":", 1)
                accounts[name.upper()] = password
    log_lock = threading.Lock()
    connection_numbers = itertools.count()

    def log(*words):
        with log_lock, open(log_file, "a", encoding="utf-8") as out:
            out.write(" ".join(str(word) for word in words) + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            self.number = next(connection_numbers)
            self.challenge = None

        def log_message(self, *args):
            pass

        def reply(self, status, challenges, body=b""):
            self.send_response(status)
            for challenge in challenges:
                self.send_header("WWW-Authenticate", challenge)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def handle_any(self):
            authorization = self.headers.get("Authorization", "")
            scheme, _, token = authorization.partition(" ")
            offer = ["NTLM", 'Basic realm="verifier"']
            if scheme.upper() != "NTLM" or not token:
                log(self.number, self.command, scheme.upper() or "NONE", 401)
                self.reply(401, offer, b"authentication needed")
                return
            message = base64.b64decode(token)
            kind = struct.unpack_from("<I", message, 8)[0] if len(message) >= 12 else 0
            if kind == 1:
                server_challenge = os.urandom(8)
                challenge, target_info = make_challenge(server_challenge)
                self.challenge = (server_challenge, target_info)
                log(self.number, self.command, "NEGOTIATE", 401)
                self.reply(401, ["NTLM " + base64.b64encode(challenge).decode()], b"challenge")
                return
            user = None
            if kind == 3 and self.challenge is not None:
                try:
                    user = verify(self.challenge[0], self.challenge[1], message,
                                  lambda domain, name: accounts.get(((domain + "\\") if domain else "").upper() + name.upper()))
                except Exception:
                    user = None
            self.challenge = None
            if user is None:
                log(self.number, self.command, "AUTHENTICATE", 401)
                self.reply(401, offer, b"denied")
                return
            log(self.number, self.command, "AUTHENTICATE", 200)
            self.reply(200, [], ("hello " + user).encode())

        do_GET = handle_any
        do_HEAD = handle_any

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", port), Handler)
    print("listening", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check()
    else:
        serve(int(sys.argv[2]), sys.argv[3], sys.argv[4])
