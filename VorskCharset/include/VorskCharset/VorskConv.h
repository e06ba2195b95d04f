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
//   The forms that a byte-order mark steers therefore start afresh at every
//   call: their readers take the byte order a mark chose for the rest of
//   the call, and the 65010 writer marks every call. A text converted in
//   blocks goes through a ContinuedConversion (or a ConversionClass, or the
//   Convert functions), which carries that state from one call to the next.
// - `useMappings` matters only to the writers of ISO-8859-1 and
//   Windows-1252: each character is first looked up in the look-alike map
//   loaded for the target charset (VorskUnicodeConverterMappings.h), whose
//   replacement text is written whole. A writer for which no map is loaded
//   uses its plain table.
//
// Supplementary characters travel as surrogate pairs: the UTF-8, UTF-16
// (65010) and UCS4 readers produce pairs and their writers consume a pair
// as one character. 1201 and 1210 are UTF-16 in either byte order: their
// readers and writers copy units, lone surrogates included, and keep a pair
// whole (a copy never ends between its two halves, nor after a high
// surrogate at the end of the source). The mark-driven UCS2 form (1200)
// holds no supplementary characters: a surrogate there becomes a space.

#include <VorskCharset/VorskCharsetExport.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>

namespace VorskCharset::Conv {

using ConversionFunction = void (*)(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed,
                                    void* target, std::uint32_t targetLength, std::uint32_t& produced,
                                    bool useMappings, bool oneCharacter);

// The canonical name of an id ("CP1252", "UTF-8", "Unsure"...); empty for
// an id the library does not know.
VORSKCHARSET_EXPORT const std::u16string& CharsetName(Vorsk::CHARSET id);

// The id of a canonical name or alias, compared without regard to case;
// -1 for an unknown name. "Unsupported" and "Unsure" are not aliases.
VORSKCHARSET_EXPORT Vorsk::CHARSET CharsetID(const std::u16string& name);

// Whether the library converts the charset.
VORSKCHARSET_EXPORT bool IsImplemented(Vorsk::CHARSET id);

// Whether the charset is a wide-character form: false for the 8-bit
// charsets, UTF-8 and the UTF-16 byte stream (65010); true for the UCS2 and
// UCS4 forms and for every unknown id.
VORSKCHARSET_EXPORT bool IsWCCS(Vorsk::CHARSET id);

// The into-UTF-16 and out-of-UTF-16 functions of a charset. An id without
// a pair of its own (0, -1, an unknown value) gets the plain copy.
VORSKCHARSET_EXPORT ConversionFunction MbToWcConversionFunction(Vorsk::CHARSET id);
VORSKCHARSET_EXPORT ConversionFunction WcToMbConversionFunction(Vorsk::CHARSET id);

// A single function converting from `source` to `target` when there is
// one: the copy for equal ids, the target's writer from 1201, the source's
// reader to 1201, and the direct Windows-1252-to-UTF-8 function. Null
// otherwise: the caller then chains two functions with a ConversionClass.
VORSKCHARSET_EXPORT ConversionFunction FastConversionFunction(Vorsk::CHARSET source, Vorsk::CHARSET target);

// What one conversion carries from a call to the next: the byte order that
// a mark chose (the 1200, UCS4 and 65010 readers), and whether the mark was
// written (the 65010 writer, which writes it once, before the first
// character). A fresh state starts a text.
struct VORSKCHARSET_EXPORT ConversionState {
    bool swapped = false;      // a mark chose the order opposite to the form's first
    bool markWritten = false;  // the 65010 writer has written its mark
};

// A conversion function that reads and updates a state.
using StatefulConversionFunction = void (*)(const void* source, std::uint32_t sourceLength,
                                            std::uint32_t& consumed, void* target, std::uint32_t targetLength,
                                            std::uint32_t& produced, bool useMappings, bool oneCharacter,
                                            ConversionState& state);

// A conversion function together with the state of one text: successive
// calls convert successive blocks of that text, as one call would convert
// the whole (a mark read in the first block steers the rest, the 65010
// writer marks the text once). For the functions that need no state it is
// the function itself. Used by one thread at a time.
class VORSKCHARSET_EXPORT ContinuedConversion {
public:
    ContinuedConversion(ConversionFunction function);

    // The same parameters and contract as a conversion function.
    void operator()(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                    std::uint32_t targetLength, std::uint32_t& produced, bool useMappings, bool oneCharacter)
    {
        if (m_Stateful != nullptr)
            m_Stateful(source, sourceLength, consumed, target, targetLength, produced, useMappings, oneCharacter,
                       m_State);
        else
            m_Function(source, sourceLength, consumed, target, targetLength, produced, useMappings, oneCharacter);
    }

    // Starts a new text.
    void Reset() { m_State = {}; }
    // The state, to go back to when a call's work is presented again.
    ConversionState State() const { return m_State; }
    void Restore(ConversionState state) { m_State = state; }

private:
    ConversionFunction m_Function;
    StatefulConversionFunction m_Stateful;  // null when the function keeps no state
    ConversionState m_State;
};

} // namespace VorskCharset::Conv
