#pragma once
// The Maildir provider: the library's read-only stores over the mail
// folders Linux keeps, served unless a program installs the in-memory
// provider.
//
// Profiles come from a text file: KYTO_MAPI_PROFILES when set, else
// $XDG_CONFIG_HOME/kyto/mail-profiles.conf (~/.config when XDG_CONFIG_HOME
// is not set). Blank lines and lines starting with '#' are skipped:
//
//   [Work]                               a profile
//   default = yes                        the default profile
//   store = Mail | /home/ann/Maildir     a store: display name | Maildir root
//
// A profile's first store is its default store.
//
// A store is a Maildir root in the Maildir++ layout: its cur/ and new/
// messages form the folder "Inbox", and the dot-named directories beside
// them the other folders ("." between levels: ".Lists.Debian" is "Debian"
// under "Lists"); the top folder holds "Inbox" and the first-level
// folders. Identifiers are long-term: 16 bytes naming the store (from its
// root path), a kind, and the folder's name, or the folder's name and the
// message file's unique part (before ":2,"), so a flag change keeps a
// message's identifier. A folder is named by its directory name, or, when
// that is longer than 32 bytes (a deep folder's), by "#" and 16 hexadecimal
// digits of a digest of it, so that an address that joins the identifiers
// of the folders above a message grows in proportion to its depth. Messages are read as ReadMaildirMessage says below, each
// file when its message is opened or, by the store's read-ahead threads,
// when the message listed before it is; what was read is let go of once
// nothing uses the message any more, and read again when it is next opened.
// The address book is the machine's accounts (users with their
// S-1-22-1-<uid> accounts; groups as distribution lists of their members),
// and each folder's permission rows come from its directory's POSIX access
// list or mode bits: the owner, named users and groups that may read are
// members with read and visible rights (0x401), the other class is the
// default member, the anonymous member has none. The store's owner is the
// root directory's owner. Notifications are not offered (MAPI_E_NO_SUPPORT).
//
// The store runs as root over its owner's files: it is walked from a
// descriptor of its root (the links of the root's path above its last name
// followed as configured; a root that is a link is no store), each folder
// and its cur/ and new/ opened from its parent's descriptor without
// following a link, each message file likewise and without blocking,
// checked to be a regular file on the open descriptor before anything is
// read. A link in place of a folder or a message, and anything that is no
// regular file, is passed over (links are named in the system log, tag
// "kyto-maildir"). Every message carries its own readers (PR_KYTO_READERS):
// those the kernel lets read its file, through every folder from the file
// system's root down; the store's owner among them only where the kernel
// says so.

#include <PlatformMAPI/PlatformMAPIExport.h>
#include <PlatformMAPI/MAPIDefs.h>

#include <cstdint>
#include <string>

namespace Platform {

namespace MailModel {
class Message;
}

// The profile file in force.
PLATFORMMAPI_EXPORT std::string MaildirProfilesPath();

// The number of a message's parts that could not be read and are left out
// (a part without header or body, a multipart body without its
// delimiters, a message/external-body reference); absent when none is.
inline constexpr std::uint32_t PR_KYTO_PARTS_LEFT_OUT = PROP_TAG(PT_LONG, 0x6701);

// Who may read a message: the identities the kernel lets read its file
// (read on the file, search on every folder from the file system's root
// down; Platform/KernelReaders.h), in place of its folder's permission
// rows. A byte 1, then the allowed identifiers and the denied ones, each
// list a u16 count (little-endian) and the identifiers' bytes one after the
// other (each as long as its own header says). A message whose file could
// not be opened allows no one.
inline constexpr std::uint32_t PR_KYTO_READERS = PROP_TAG(PT_BINARY, 0x6702);

// Fills `message` from the bytes of a message file as mail readers show it.
//
// The envelope comes from the header block alone, so a body that cannot be
// read loses nothing of it: the subject (PR_SUBJECT) with its encoded words
// decoded; the display names of To, Cc and Bcc joined by "; " (a mailbox
// shows its display name, else its address; an empty group its name); the
// sender's display name, address and type "SMTP" from From; the Date as
// PR_MESSAGE_DELIVERY_TIME when it reads as a date. The class is
// "IPM.Note".
//
// The body is read with the MIME classes, leaving out what they cannot
// read (counted in PR_KYTO_PARTS_LEFT_OUT): the first plain-text part
// becomes PR_BODY (UTF-16, from its charset) and its charset the code page;
// a message without one has as PR_BODY the text of its first HTML part
// without a file name (transfer encoding and charset decoded, then read as
// the HTML converter reads a page: its text, a space for each
// word-separating tag, no markup, attribute value, comment, script or
// style); a header block keeps the lines within its bounds (1,000 fields,
// 1 MiB: VorskNetworkHelper/VorskMailHeader.h), the rest left out and
// counted;
// a message/rfc822 part (a digest part without a type included) becomes an
// embedded message (ATTACH_EMBEDDED_MSG) whose display name is its own
// subject, read the same way down to 8 levels; a part with a file name
// (Content-Disposition "filename", else Content-Type "name", in their RFC
// 2231 and encoded-word forms) or of a type other than text and message
// (named by the MIME classes then) becomes an attachment by value. Other
// text parts are no attachments. PR_HASATTACH says whether there is any.
PLATFORMMAPI_EXPORT void ReadMaildirMessage(MailModel::Message& message, const std::string& text);

} // namespace Platform
