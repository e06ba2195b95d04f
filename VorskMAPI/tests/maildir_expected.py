#!/usr/bin/env python3
"""What Python's email package (policy default) reads from sample mails.

    maildir_expected.py FILE...

writes one line per file, its fields separated by tabs, each field with
backslash, tab and line feed escaped as \\\\, \\t and \\n:

    file name, defects, subject, sender, sender address, To, Cc, date,
    attachment count, attachment names

- defects: the names of the defects Python found in the message, its parts
  and the headers compared, joined by blanks; empty when there is none.
- subject: the decoded subject, blanks and tabs at its ends left out.
- sender, To, Cc: each mailbox shows its display name, else its address; a
  group without members shows its name; joined by "; ". The sender
  address is the first From mailbox's address.
- date: the Date header in seconds since 1970 (a date without a zone taken
  as UTC); empty when there is none or it does not read.
- attachments, in text order: a message/rfc822 part (a digest part without
  a type included) is one, named by its own subject, and is not looked
  into; a part with a file name is one, named by it; a part whose type is
  neither text nor message is one (its name not compared: "*"); a
  message/external-body part is none (its body is elsewhere), nor is a
  multipart body that Python could not cut.
"""

import email
import email.policy
import os
import sys


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def header(message, name, defects):
    try:
        value = message[name]
    except Exception as error:  # a header Python cannot read at all
        defects.append(type(error).__name__)
        return None
    if value is not None:
        defects.extend(type(d).__name__ for d in getattr(value, "defects", ()))
    return value


def shown(value):
    if value is None:
        return []
    names = []
    for group in value.groups:
        if group.display_name is not None and not group.addresses:
            names.append(group.display_name)
            continue
        for address in group.addresses:
            names.append(address.display_name or address.addr_spec)
    return [n for n in names if n]


def attachments(part, names):
    content_type = part.get_content_type()
    if content_type == "message/rfc822":
        inner = part.get_payload(0) if part.is_multipart() else None
        subject = inner["subject"] if inner is not None else None
        names.append(str(subject).strip(" \t") if subject is not None else "")
        return
    if part.is_multipart():
        for sub in part.get_payload():
            attachments(sub, names)
        return
    # A multipart body Python could not cut holds no part it can name.
    if content_type == "message/external-body" or part.get_content_maintype() == "multipart":
        return
    file_name = part.get_filename()
    if file_name:
        names.append(file_name)
    elif part.get_content_maintype() not in ("text", "message"):
        names.append("*")


def describe(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    defects = [type(d).__name__ for p in message.walk() for d in p.defects]
    subject = header(message, "subject", defects)
    sender = header(message, "from", defects)
    to = header(message, "to", defects)
    cc = header(message, "cc", defects)
    date = header(message, "date", defects)
    senders = [a for g in sender.groups for a in g.addresses] if sender is not None else []
    seconds = ""
    if date is not None and getattr(date, "datetime", None) is not None:
        moment = date.datetime
        if moment.tzinfo is None:
            moment = moment.replace(tzinfo=__import__("datetime").timezone.utc)
        seconds = str(int(moment.timestamp()))
    names = []
    attachments(message, names)
    fields = [
        os.path.basename(path),
        " ".join(defects),
        str(subject).strip(" \t") if subject is not None else "",
        (shown(sender) or [""])[0],
        senders[0].addr_spec if senders else "",
        "; ".join(shown(to)),
        "; ".join(shown(cc)),
        seconds,
        str(len(names)),
        "\n".join(names),
    ]
    return "\t".join(escaped(f) for f in fields)


def main():
    for path in sys.argv[1:]:
        print(describe(path))


if __name__ == "__main__":
    main()
