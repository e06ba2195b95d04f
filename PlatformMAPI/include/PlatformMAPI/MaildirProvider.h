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
// root path), a kind, and the folder name, or the folder and the message
// file's unique part (before ":2,"), so a flag change keeps a message's
// identifier. Messages are read with the MIME classes; attachments are the
// parts with a file name (by value) and message/rfc822 parts (embedded).
// The address book is the machine's accounts (users with their
// S-1-22-1-<uid> accounts; groups as distribution lists of their members),
// and each folder's permission rows come from its directory's POSIX access
// list or mode bits: the owner, named users and groups that may read are
// members with read and visible rights (0x401), the other class is the
// default member, the anonymous member has none. The store's owner is the
// root directory's owner. Notifications are not offered (MAPI_E_NO_SUPPORT).

#include <PlatformMAPI/PlatformMAPIExport.h>

#include <string>

namespace Platform {

// The profile file in force.
PLATFORMMAPI_EXPORT std::string MaildirProfilesPath();

} // namespace Platform
