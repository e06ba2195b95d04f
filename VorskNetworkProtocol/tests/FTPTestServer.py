#!/usr/bin/python3
"""The FTP server of the FTP tests: pyftpdlib on 127.0.0.1.

    FTPTestServer.py <port> <root> <user> <password>

Listens on 127.0.0.1:<port> (0: a port of its own choosing), then prints
"listening PORT" with the port it listens on.

An anonymous account and the named one, both reading <root>; PORT
addresses other than the control connection's peer are refused (the
library's default). Every command is logged to standard error.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    logging.basicConfig(level=logging.DEBUG, stream=sys.stderr)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    authorizer.add_anonymous(root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", port), handler)
    print("listening", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
