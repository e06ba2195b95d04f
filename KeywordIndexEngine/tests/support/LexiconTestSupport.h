#pragma once
// What the rotated and word-corrector lexicon tests share: a slice
// configuration over a scratch folder, and a term lexicon made of two
// word maps for the rebuild of a rotated lexicon.

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/LexiconTermSource.h>

#include <VorskMem/VorskCriticalSection.h>

#include <memory>
#include <string>

namespace LexiconTesting {

// ASCII paths only (the scratch folders).
inline std::u16string WidenPath(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

inline std::unique_ptr<Tolvan::KeywordIndexEngineConfig> ConfigFor(const std::string& folder)
{
    auto config = std::make_unique<Tolvan::KeywordIndexEngineConfig>();
    config->SetIndexFilesPath(WidenPath(folder));
    return config;
}

// The term lexicon's two word maps in `folder`.
class TwoMapTermSource : public Tolvan::LexiconTermSource {
public:
    explicit TwoMapTermSource(const std::string& folder)
        : m_Frequent(folder + "/Lexicon-Freq.ltr", false, true), m_Other(folder + "/Lexicon.ltr", false, true)
    {
    }

    void RecoveryDone() override { ++m_RecoveryDoneCalls; }
    VorskThread::CriticalSection& GetWordMapsLock() override { return m_Lock; }
    Tolvan::LexiconWordMap& GetFrequentWords() override { return m_Frequent; }
    Tolvan::LexiconWordMap& GetOtherWords() override { return m_Other; }

    int m_RecoveryDoneCalls = 0;

private:
    VorskThread::CriticalSection m_Lock{4000};
    Tolvan::LexiconWordMap m_Frequent;
    Tolvan::LexiconWordMap m_Other;
};

} // namespace LexiconTesting
