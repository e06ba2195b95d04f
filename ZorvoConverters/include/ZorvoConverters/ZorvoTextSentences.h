#pragma once
// The sentences of a converted document's text, beside its summary: what a
// query's summary may show where the summary's own sentences hold none of
// the query's words.
//
// The text (UTF-16, read from its start) is cut into lines at line feeds;
// each line is cleaned of control characters and repeated blanks and kept
// when it reads as text (ReadableLine: a letter, more word characters than
// punctuation). A kept line is cut into sentences after a full stop, a
// question or an exclamation mark (and the closing quotes or brackets that
// follow it) where a blank and then a capital letter, a digit or an
// opening quote or bracket follow; a sentence longer than
// MAX_SENTENCE_LENGTH is cut at its last blank before that length (at the
// length where it has none). Each text is given once, in text order, and
// not when it is one of `known` (the summary's sentences). At most
// `maxSentences` sentences and MAX_CHARACTERS characters in all are given:
// the rest of a longer text has none.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskLanguage/VorskLanguage.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace ZorvoConvertersNS {

struct TextSentence {
    std::u16string Text;
    std::uint32_t Words = 0;
};

constexpr std::size_t TEXT_SENTENCES_MAX_SENTENCE_LENGTH = 600;
constexpr std::size_t TEXT_SENTENCES_MAX_CHARACTERS = 262144;

// Whether a cleaned line reads as text: it has a letter and more word
// characters than punctuation (not a rule of dashes, a list of numbers...).
ZORVOCONVERTERS_EXPORT bool ReadableLine(const std::u16string& cleaned);

// The sentences of `text`, as above; ends quietly, with what it has, on a
// stop.
ZORVOCONVERTERS_EXPORT std::vector<TextSentence> TextSentences(Vorsk::BinaryStreamBuf& text,
                                                               const VorskLanguage::Language& language,
                                                               const std::unordered_set<std::u16string>& known,
                                                               std::size_t maxSentences,
                                                               const std::atomic<bool>& stopFlag);

} // namespace ZorvoConvertersNS
