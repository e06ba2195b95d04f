#pragma once
// Conversion between the character sets that documents, mail and web pages
// arrive in and the internal UTF-16 form.
//
// Every implemented charset has a pair of conversion functions: into UTF-16
// (multi-byte to wide) and out of UTF-16 (wide to multi-byte). UTF-16 is
// passed as bytes too, two per unit, little-endian. All conversions are
// done by this library's own tables and code.
//
// The contract shared by every conversion function:
// - `consumed` and `produced` are set to the bytes of the source used and of
//   the target written; they start at 0.
// - Conversion runs character by character and stops when the source is
//   used up, when the target cannot take the next character's whole output
//   (that character is not consumed), or after one character when
//   `oneCharacter` is set.
// - Apart from the plain copies (1201 and unknown ids), a source too short
//   for a whole unit or sequence is left unconsumed, so the caller can
//   present it again with more bytes: the odd last byte of 2-byte units,
//   fewer than 4 bytes of 4-byte units, an incomplete UTF-8 sequence, a high
//   surrogate whose partner has not arrived.
// - Input the source charset leaves undefined, and characters the target
//   charset cannot hold, become a space. The functions never throw on any
//   input and keep no state between calls; they are safe from any thread.
// - `useMappings` matters only to the writers of ISO-8859-1 and
//   Windows-1252: each character is first looked up in the look-alike map
//   loaded for the target charset (VorskUnicodeConverterMappings.h), whose
//   replacement text is written whole. A writer for which no map is loaded
//   uses its plain table.
//
// Supplementary characters travel as surrogate pairs: the UTF-8, UTF-16
// (65010) and UCS4 readers produce pairs and their writers consume a pair
// as one character. The UCS2 forms (1200, 1210) hold no supplementary
// characters: a surrogate there becomes a space.

#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>

namespace VorskCharset::Conv {

using ConversionFunction = void (*)(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                    void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                    bool useMappings, bool oneCharacter);

// The canonical name of an id ("CP1252", "UTF-8", "Unsure"...); empty for
// an id the library does not know.
const std::u16string& CharsetName(Vorsk::CHARSET id);

// The id of a canonical name or alias, compared without regard to case;
// -1 for an unknown name. "Unsupported" and "Unsure" are not aliases.
Vorsk::CHARSET CharsetID(const std::u16string& name);

// Whether the library converts the charset.
bool IsImplemented(Vorsk::CHARSET id);

// Whether the charset is a wide-character form: false for the 8-bit
// charsets, UTF-8 and the UTF-16 byte stream (65010); true for the UCS2 and
// UCS4 forms and for every unknown id.
bool IsWCCS(Vorsk::CHARSET id);

// The into-UTF-16 and out-of-UTF-16 functions of a charset. An id without
// a pair of its own (0, -1, an unknown value) gets the plain copy.
ConversionFunction MbToWcConversionFunction(Vorsk::CHARSET id);
ConversionFunction WcToMbConversionFunction(Vorsk::CHARSET id);

// A single function converting from `source` to `target` when there is
// one: the copy for equal ids, the target's writer from 1201, the source's
// reader to 1201, and the direct Windows-1252-to-UTF-8 function. Null
// otherwise: the caller then chains two functions with a ConversionClass.
ConversionFunction FastConversionFunction(Vorsk::CHARSET source, Vorsk::CHARSET target);

} // namespace VorskCharset::Conv
