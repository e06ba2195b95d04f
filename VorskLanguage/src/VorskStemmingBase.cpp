// The stemmer interface, the phrase form and the identity stemmer.

#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStemmingBase.h>

namespace VorskLanguage {

StemmingBase::~StemmingBase() = default;

// Stems each space-separated piece and keeps every space, so double spaces survive as empty pieces
// passed to StemWord. phrase and out must be different strings, since out is cleared while phrase
// is still being read.
void StemmingBase::StemPhrase(const std::u16string& phrase, std::u16string& out) const
{
    std::size_t space = phrase.find(u' ');
    if (space == std::u16string::npos) {
        StemWord(phrase, out);
        return;
    }
    out.clear();
    std::u16string piece, stem;
    std::size_t start = 0;
    while (space != std::u16string::npos) {
        piece.assign(phrase, start, space - start);
        StemWord(piece, stem);
        out += stem;
        out += u' ';
        start = space + 1;
        space = phrase.find(u' ', start);
    }
    // Handles the text after the last space, which is empty when the phrase ends in one.
    piece.assign(phrase, start, std::u16string::npos);
    StemWord(piece, stem);
    out += stem;
}

void NoStemming::StemWord(const std::u16string& in, std::u16string& out) const
{
    out = in;
}

} // namespace VorskLanguage
