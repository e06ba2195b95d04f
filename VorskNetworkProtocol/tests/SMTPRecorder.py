#!/usr/bin/python3
"""An SMTP server for the SMTP client and mail alert tests (python3-aiosmtpd).

    SMTPRecorder.py PORT LOG

Listens on 127.0.0.1:PORT (0: a port of its own choosing) and then prints
"listening PORT" with the port it listens on. Every accepted transaction is appended to LOG as
one line: the sender, the recipients joined by ",", and the data as the
server received it, each in hexadecimal, separated by blanks. Chosen senders and recipients are
refused by their address: a local part "refuse-NNN" gets reply NNN to RCPT
(250 accepts, anything else refuses), a sender "deny-NNN@..." gets NNN to
MAIL FROM, and a sender "big@..." gets 552 to the data.
"""

import asyncio
import sys

from aiosmtpd.smtp import SMTP


def code_of(address, prefix):
    local = address.split('@')[0]
    if local.startswith(prefix):
        return local[len(prefix):]
    return None


class Recorder:
    def __init__(self, log):
        self.log = log

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        code = code_of(address, 'deny-')
        if code is not None:
            return code + ' sender refused'
        envelope.mail_from = address
        return '250 OK'

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        code = code_of(address, 'refuse-')
        if code is not None:
            if code == '250':
                envelope.rcpt_tos.append(address)
            return code + ' recipient answer'
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        if envelope.mail_from.startswith('big@'):
            return '552 too large'
        with open(self.log, 'a', encoding='ascii') as log:
            log.write(' '.join([envelope.mail_from.encode().hex(),
                                ','.join(r.encode().hex() for r in envelope.rcpt_tos),
                                envelope.original_content.hex()]) + '\n')
        return '250 accepted'


async def main():
    port, log = int(sys.argv[1]), sys.argv[2]
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Recorder(log), hostname='recorder.test', decode_data=False,
                     command_call_limit=100000),
        '127.0.0.1', port)
    print('listening', server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
