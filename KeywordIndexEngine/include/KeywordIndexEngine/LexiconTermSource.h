#pragma once
// What the rebuild of a rotated lexicon reads of a slice's term lexicon:
// its two word maps (UTF-8 term to term id; the frequent words and the
// others) and the lock that guards them.
//
// The term lexicon implements it; a holder of the lock may take the rotated
// lexicon's own lock inside it, never the other way round.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskBTree/VorskBTreeMap.h>

#include <cstdint>
#include <string>

namespace VorskThread {
class CriticalSection;
}

namespace Tolvan {

// A word map of the term lexicon: the term's bytes (u16 length, then the
// bytes; unsigned byte order, the shorter first on a common prefix) to its
// unsigned 32-bit id.
using LexiconWordMap = VorskBTree::BTreeMap<std::string, std::uint32_t>;

class KEYWORDINDEXENGINE_EXPORT LexiconTermSource {
public:
    virtual ~LexiconTermSource();

    // Ends the lexicon's recovery state, so that its maps may be walked.
    virtual void RecoveryDone() = 0;
    // Guards both maps for as long as it is held.
    virtual VorskThread::CriticalSection& GetWordMapsLock() = 0;
    // Words found in many documents ("Lexicon-Freq.ltr").
    virtual LexiconWordMap& GetFrequentWords() = 0;
    // Every other word ("Lexicon.ltr").
    virtual LexiconWordMap& GetOtherWords() = 0;
};

} // namespace Tolvan
