#pragma once
// A slice for the tests of its document transactions and loads: settings
// over a scratch folder, converted documents each carrying a word of its
// own, and a log that keeps its ERROR lines.

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include "../support/ConvertedDocumentWriter.h"

#include "VorskTestSupport.h"

#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/SecurityAccess.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace SliceTxTest {

// Root's identity, for which every document of the slice counts.
inline Tolvan::KeywordIndexEngine::Identities SliceTxRoot()
{
    const Platform::SidBytes sid = Platform::UserSid(0);
    return {VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()),
                                     u"")};
}

// Keeps the texts of the ERROR lines, and runs a hook (on the adding
// thread) at each entry added.
class SliceTxLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::function<void(const std::u16string&)> hook;
        {
            const std::lock_guard lock(m_Lock);
            hook = m_OnAdded;
        }
        if (hook)
            hook(entry->GetComment());
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (entry->GetSeverity() != Vorsk::LogEntryCallInterface::ERROR)
            return;
        const std::lock_guard lock(m_Lock);
        m_Errors.push_back(entry->GetComment());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::u16string> Errors()
    {
        const std::lock_guard lock(m_Lock);
        return m_Errors;
    }
    // The ERROR lines so far, and a fresh start.
    std::vector<std::u16string> Take()
    {
        const std::lock_guard lock(m_Lock);
        return std::exchange(m_Errors, {});
    }
    void Hook(std::function<void(const std::u16string&)> hook)
    {
        const std::lock_guard lock(m_Lock);
        m_OnAdded = std::move(hook);
    }

private:
    std::mutex m_Lock;
    std::function<void(const std::u16string&)> m_OnAdded;
    std::vector<std::u16string> m_Errors;
};

// The settings of a slice in `folder`: optional stores off.
inline Tolvan::KeywordIndexEngineConfig SliceTxConfig(const std::string& folder)
{
    Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
    config.SetIndexFilesPath(Platform::WidenUtf8(folder));
    config.SetDocumentLevelSecurity(false);
    config.SetEnableWordCorrectorLexicon(false);
    config.SetEnableWildcards(false);
    return config;
}

// The word only document `n` holds.
inline std::string SliceTxWord(std::uint32_t n)
{
    return "uniq" + std::to_string(n);
}

inline std::u16string SliceTxAddress(std::uint32_t n)
{
    return Platform::WidenUtf8("file:///tx/" + std::to_string(n));
}

// Occurrences of each spelling word of a document: enough for the word
// corrector to propose the word.
constexpr std::uint32_t SLICE_TX_SPELLING_COUNT = 40;

// A converted document of collection 1 with the words "common", its own
// word and `extra`, one summary sentence, its spelling words and, when
// `reader` is not empty, read access for that group only.
inline Vorsk::SmartPtr<Tolvan::Document> SliceTxDocument(std::uint32_t n, const std::vector<std::string>& extra = {},
                                                          const std::u16string& reader = std::u16string())
{
    Tolvan::Testing::ConvertedDocument converted;
    std::vector<std::string> words{"common", SliceTxWord(n)};
    words.insert(words.end(), extra.begin(), extra.end());
    std::uint32_t position = 0;
    std::u16string text;
    for (const std::string& word : words) {
        converted.Terms.push_back({word, 0x0001, {position++}});
        converted.SpellingWords.emplace_back(Platform::WidenUtf8(word), SLICE_TX_SPELLING_COUNT);
        text += (text.empty() ? u"" : u" ") + Platform::WidenUtf8(word);
    }
    converted.Sentences.emplace_back(text + u".", static_cast<std::uint16_t>(words.size()), 1);
    Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
    document->URI(SliceTxAddress(n));
    document->Title(u"Document " + Platform::WidenUtf8(std::to_string(n)));
    document->SetCollectionID(1);
    document->SetSourceID(1);
    document->OriginalSize(100 + n);
    document->State(Tolvan::Document::CONVERTED);
    if (!reader.empty()) {
        Tolvan::SecurityAccess access;
        access.Allowed.insert(VorskSecurity::NetworkID(reader, u"test"));
        document->DocumentSecurity(access);
    }
    Tolvan::Testing::SetConvertedDocument(*document, converted);
    return document;
}

} // namespace SliceTxTest
