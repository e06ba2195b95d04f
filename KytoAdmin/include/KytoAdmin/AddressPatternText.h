#pragma once
// How an address pattern's text is stored: with the scheme of its source
// in front when the text does not begin with it.
//
// The prefix is "http://" for a "web" source ("https://" when the text's
// own scheme is https), "file://" for "files", "mapi://" for "exchange"
// and "://" for any other source scheme (compared without regard to
// case). The text loses its leading and trailing blanks; it is kept as it
// is when it is empty or begins with the prefix (letter case ignored).
// Otherwise a "files" text has its backslashes made slashes, gains a "/"
// before a drive letter ("C:...") or loses the "//" of a share name, and
// the prefix goes in front:
//   web    www.x.org/*        http://www.x.org/*
//          ftp://files/*      http://ftp://files/*
//   files  C:\Data\*.doc      file:///C:/Data/*.doc
//          \\server\share\*   file://server/share/*
//          /srv/*             file:///srv/*
//   exchange Public Folders/* mapi://Public Folders/*

#include <KytoAdmin/KytoAdminExport.h>

#include <string>

namespace KytoAdmin {

KYTOADMIN_EXPORT std::u16string NormalizeAddressPattern(const std::u16string& text, const std::u16string& sourceScheme);

} // namespace KytoAdmin
