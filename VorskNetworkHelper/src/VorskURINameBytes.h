#pragma once
// The bytes of file names that are not UTF-8, in file addresses.
//
// The file layer holds each byte of an ill-formed UTF-8 sequence of a name
// as the code unit Platform::FILE_NAME_BYTE + byte (Platform/Utf8.h). A
// file address writes such a unit as RFC 8089 writes an octet of a path:
// "%" and two upper-case hexadecimal digits ("caf%E9.txt"), so that the
// address is plain text and names the bytes. Every other character of a
// path stays as it is, so a UTF-8 name keeps the address it always had.
//
// Read back (the path of an address), a run of such escapes, each of a
// byte from 0x80 up, gives the units of those of its bytes that are not
// part of a well-formed UTF-8 sequence of the run: what the writing made of
// the name's ill-formed bytes. Its other escapes stay as written (no
// writing made them: a UTF-8 name holds its characters, not their escapes).
// A UTF-8 name whose text is itself such a run ("caf%E9.txt" spelled out)
// shares its address with the name of those bytes: the address leads to
// the latter, and the file crawler passes the former over, as it does for
// every name whose address leads elsewhere.

#include <string>

namespace VorskNetwork::Detail {

// Writes each unit that stands for a name's byte as its escape.
void WriteNameBytes(std::u16string& text);

// Reads back the escapes of names' bytes (see above) as their units.
void ReadNameBytes(std::u16string& text);

} // namespace VorskNetwork::Detail
