#pragma once
// What the lexicon compaction tests share: a source lexicon with a copy
// folder inside its own, the copy reopened with the state the compaction
// wrote, the terms of a lexicon with their trees, and a progress entry
// that records every value.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogWrapper.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace LexiconShrinkTesting {

inline Tolvan::Lexicon::TermIDs ShrinkIDs(std::initializer_list<std::uint32_t> ids)
{
    Tolvan::Lexicon::TermIDs list;
    for (std::uint32_t id : ids)
        list.push_back(id);
    return list;
}

// Term -> (id, in the frequent tree).
using TermPlaces = std::map<std::string, std::pair<std::uint32_t, bool>>;

inline TermPlaces TermsOf(Tolvan::Lexicon& lexicon)
{
    TermPlaces terms;
    const VorskThread::CriticalSectionLock lock(lexicon.GetWordMapsLock());
    for (const auto& [term, id] : lexicon.GetFrequentWords())
        terms.emplace(term, std::make_pair(id, true));
    for (const auto& [term, id] : lexicon.GetOtherWords())
        terms.emplace(term, std::make_pair(id, false));
    return terms;
}

inline std::set<std::string> LexiconFileNames()
{
    return {"Lexicon.ltr", "Lexicon-Freq.ltr", "LexiconCFS.lcf", "LexiconCFD.lcf", "LexiconCFL.lcf", "LexiconCFT.lcf"};
}

inline std::uint32_t SetBits(const Vorsk::BitVector& bits)
{
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < bits.size(); ++i)
        count += bits.at(i) ? 1 : 0;
    return count;
}

// `frequent` terms "f<i>" (60 documents), `other` terms "w<i>" (one), a
// small term per 100 others, and per 10 others a string, long, double and
// date value of document i; one transaction.
inline void FillTermsAndValues(Tolvan::Lexicon& lexicon, std::uint32_t frequent, std::uint32_t other)
{
    using Tolvan::CustomField;
    SliceLexiconTesting::CommitLexicon(lexicon, [&](Tolvan::Lexicon& l) {
        bool added = false;
        for (std::uint32_t i = 0; i < frequent; ++i)
            l.AddTerm("f" + std::to_string(i), 60, false, added);
        for (std::uint32_t i = 0; i < other; ++i) {
            l.AddTerm("w" + std::to_string(i), 1, false, added);
            if (i % 100 == 0)
                l.AddTerm("s" + std::to_string(i), 0, true, added);
            if (i % 10 != 0)
                continue;
            l.AddCustomField(CustomField("@tag", "@tag", "v" + std::to_string(i)), Tolvan::Lexicon::NO_DOCUMENT);
            l.AddCustomField(CustomField("@pages", "@pages", static_cast<std::int32_t>(i % 100)), i);
            l.AddCustomField(CustomField("@ratio", "@ratio", i / 8.0), i);
            l.AddCustomField(CustomField("@when", "@when", Vorsk::DateTime(static_cast<std::int32_t>(1600000000 + i)), std::string()),
                             i);
        }
    });
}

// Records every progress value and hands it to a hook first (which may
// set a cancel flag or throw).
class ProgressProbe : public Vorsk::BaseLogEntryWrapper {
public:
    explicit ProgressProbe(std::function<void(double)> hook)
        : BaseLogEntryWrapper(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry())), m_Hook(std::move(hook))
    {
    }
    void SetProgress(double progress) override
    {
        m_Values.push_back(progress);
        m_Hook(progress);
        BaseLogEntryWrapper::SetProgress(progress);
    }
    const std::vector<double>& Values() const { return m_Values; }

private:
    std::function<void(double)> m_Hook;
    std::vector<double> m_Values;
};

// A source lexicon's folder and the copy folder "copy" inside it.
class ShrinkFolders {
public:
    SliceLexiconTesting::LexiconFolder& Source() { return m_Source; }
    std::string CopyPath() const { return m_Source.File("copy"); }
    std::u16string CopyFolder() const
    {
        const std::string path = CopyPath();
        return std::u16string(path.begin(), path.end());
    }
    std::string CopyFile(const std::string& name) const { return CopyPath() + "/" + name; }
    std::set<std::string> CopyFiles() const
    {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(CopyPath()))
            names.insert(item.path().filename().string());
        return names;
    }
    // The copy, opened read-write without stores, with the state in `info`.
    Vorsk::SmartPtr<Tolvan::Lexicon> OpenCopy(const Vorsk::ByteStreamBuf& info)
    {
        auto& config = *m_CopyConfigs.emplace_back(std::make_unique<Tolvan::KeywordIndexEngineInternalConfig>());
        config.SetIndexFilesPath(CopyFolder());
        Vorsk::SmartPtr<Tolvan::Lexicon> copy(new Tolvan::Lexicon(config, nullptr, nullptr, nullptr, false));
        Vorsk::ByteStreamBuf state(info.Bytes());
        copy->LoadInfo(state);
        copy->RecoveryDone();
        return copy;
    }

private:
    SliceLexiconTesting::LexiconFolder m_Source;
    std::vector<std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig>> m_CopyConfigs;
};

} // namespace LexiconShrinkTesting
