#pragma once
// The tokenizer: turns a text into the tokens of a token list under the
// settings and limits of an analysis context. Every later analysis (noun
// and key phrases, rhetoric, segments, summaries) reads what it produces.
//
// A token is a word, one punctuation character, a run of five or more
// identical punctuation characters, or a word the knowledge base keeps whole
// ("C++"). Each carries its raw text (cut to MaxWordLength), its canonical
// text (lower case, base letters, ligatures expanded, punctuation look-alikes
// mapped), its source position and length in UTF-16 units (the length of a
// character reaches to the next character of its raw token), its sentence
// number, its word position (punctuation and the later parts of a hyphenated
// compound share the word position of the word before them), the state of
// its source text, and its type and part-of-speech or punctuation flags.
//
// Processing rules read: RULE_SENTENCES (sentence boundaries, the sentence
// limit and cut, and more stop-word tests), RULE_WORD_CLASSES (knowledge-base
// word classes, with RULE_SENTENCES only), RULE_WORD_OCCURRENCES (the list's
// word index, with the runs of hyphenated compounds of at most 16 parts).
//
// The four overloads differ only in their text source; each clears the list
// first. Tokenizing stops at the context's limits (MaxSize characters, or
// bytes for a stream; MaxTokens; MaxSentences with the sentence rule;
// MaxWords) and then cuts the list back to them (with CutLastSentence, to
// the end of the last complete sentence). A set stop flag (read once per raw
// token) ends tokenizing at once and leaves what was added. Exceptions of
// the list, the stream and the disk vector pass through.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskFile {
class DiskVector;
}

namespace VorskLanguage::Quorin {

class Context;
class TokenList;

class VORSKLANGUAGE_EXPORT Tokenizer {
public:
    // A styled run: state flags (STATE_BOLD ...) and its text.
    using Run = std::pair<std::uint32_t, std::u16string>;

    Tokenizer() = delete;

    // Every character has the state STATE_TO_SUMMARIZE.
    static void Tokenize(const std::u16string& text, const Context& context, TokenList& list);
    // UTF-16LE from the buffer's get position, read in blocks of 4096 bytes;
    // at most MaxSize bytes; an odd last byte is not a character.
    static void Tokenize(Vorsk::BinaryStreamBuf& buffer, const Context& context, TokenList& list);
    // The runs' texts as one continuous text; each character has its run's
    // state.
    static void Tokenize(const std::vector<Run>& runs, const Context& context, TokenList& list);
    static void Tokenize(const VorskFile::DiskVector& runs, const Context& context, TokenList& list);

    // Whether a canonical text is an abbreviation: a knowledge-base
    // abbreviation or unit (without its punctuation), letters without a
    // vowel, or dotted groups of one or two letters ("u.s.a", "ph.d"). A
    // text with a dash never is.
    static bool IsAbbreviationWord(const std::u16string& canonText, const Context& context);

private:
    class Scanner;
    template <class Source>
    static void Scan(Source& source, const Context& context, TokenList& list);
};

} // namespace VorskLanguage::Quorin
