/*
 * Keeps one slice of the engine together with two record files that tell which addresses it holds
 * and which document id comes next. The constructor loads or creates the records and builds the
 * slice; Start must run before pages are added or queries asked. Add only gathers pages in the
 * open transaction, and Commit makes them part of the index and then saves the records. Flush
 * waits for the slice to apply what was committed.
 */
#include "KieIndex.h"

#include "KieErrorLog.h"

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Platform/Utf8.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace Kie {

namespace {

constexpr const char* SETTINGS_FILE = "kie.settings";
constexpr const char* DOCUMENTS_FILE = "kie.documents";

// Writes `content` to `path` through "<path>.tmp" and a rename.
void ReplaceFile(const std::filesystem::path& path, const std::string& content)
{
    // The stream is closed at the end of the inner block, before the rename, so the complete file
    // is what takes the target's name. The flush comes before the test because a full disk may
    // show only when the buffer is written out.
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

} // namespace

KieIndex::KieIndex(const std::string& folder, bool create, std::int32_t stemming)
    : m_Folder(folder), m_Stemming(stemming), m_Log(new ErrorLog())
{
    // The settings file decides whether an index exists; a bare folder does not count.
    const bool exists = std::filesystem::is_regular_file(std::filesystem::path(folder) / SETTINGS_FILE);
    if (!exists && !create)
        throw std::runtime_error("no index in " + folder + " (build one with: kie index " + folder + " <folder>...)");
    std::filesystem::create_directories(folder);
    // Must run before the slice is configured: for an existing index LoadRecords replaces
    // m_Stemming with the recorded type, and the configuration below uses it.
    if (exists)
        LoadRecords();
    else
        SaveRecords();

    Tolvan::KeywordIndexEngineConfig config(1, 1, 1);
    config.SetIndexFilesPath(Platform::WidenUtf8((std::filesystem::path(folder) / "slice").string()));
    config.SetDocumentLevelSecurity(false);
    config.SetEnableWordCorrectorLexicon(true);
    config.SetEnableWildcards(true);
    config.SetStemmingType(static_cast<VorskLanguage::Language::StemmingType>(m_Stemming));
    m_Slice = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
    m_Slice->Initialize(m_Log.Get());
    // Built from the slice's own language and stop words, so pages are loaded with the same word
    // rules the slice uses. That is why it follows Initialize.
    m_Forms = std::make_unique<KeywordIndexCorpus::WordForms>(m_Slice->GetLanguage(), m_Slice->StopWords());
}

KieIndex::~KieIndex()
{
    try {
        Stop();
    } catch (...) {
        // The slice logged what went wrong; its files are left to recovery.
    }
}

void KieIndex::Start(bool readOnly)
{
    // Collections are announced to the slice at every start, from the recorded set; Add announces
    // only those not yet in it.
    m_Slice->Start(readOnly);
    for (std::uint16_t collection : m_Collections)
        m_Slice->AddSupportedCollection(collection);
}

void KieIndex::Stop()
{
    // Does nothing for a slice that is not started, so the destructor may call it after an
    // explicit Stop.
    if (m_Slice && m_Slice->IsStarted())
        m_Slice->Stop(false);
}

void KieIndex::LoadRecords()
{
    std::ifstream settings(std::filesystem::path(m_Folder) / SETTINGS_FILE);
    for (std::string line; std::getline(settings, line);) {
        const std::size_t equal = line.find('=');
        // Lines without "=" and unknown keys are passed over. A value that is no number makes stoi
        // or stoul throw, and the index is not opened.
        if (equal == std::string::npos)
            continue;
        const std::string key = line.substr(0, equal);
        const std::string value = line.substr(equal + 1);
        if (key == "stemming") {
            m_Stemming = std::stoi(value);
        } else if (key == "next-document") {
            m_NextDocument = static_cast<std::uint32_t>(std::stoul(value));
        } else if (key == "collections") {
            // "1,3" gives the collections 1 and 3; an empty list, as a new index has, gives none.
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                if (!item.empty())
                    m_Collections.insert(static_cast<std::uint16_t>(std::stoul(item)));
        }
    }
    std::ifstream documents(std::filesystem::path(m_Folder) / DOCUMENTS_FILE);
    for (std::string line; std::getline(documents, line);)
        if (!line.empty())
            m_Documents.insert(Platform::WidenUtf8(line));
}

void KieIndex::SaveRecords() const
{
    std::ostringstream settings;
    // A new index is saved as stemming=4, next-document=1 and an empty collections list, unless
    // another stemming was asked for.
    settings << "stemming=" << m_Stemming << "\nnext-document=" << m_NextDocument << "\ncollections=";
    bool first = true;
    for (std::uint16_t collection : m_Collections) {
        settings << (first ? "" : ",") << collection;
        first = false;
    }
    settings << '\n';
    std::string documents;
    for (const std::u16string& uri : m_Documents)
        documents += Platform::NarrowToUtf8(uri) + '\n';
    // The documents first: settings present mean a complete index folder.
    ReplaceFile(std::filesystem::path(m_Folder) / DOCUMENTS_FILE, documents);
    ReplaceFile(std::filesystem::path(m_Folder) / SETTINGS_FILE, settings.str());
}

void KieIndex::Add(const KeywordIndexCorpus::CorpusDocument& page)
{
    // insert reports whether the collection is new, so the slice hears of each one once.
    if (m_Collections.insert(page.Collection).second)
        m_Slice->AddSupportedCollection(page.Collection);
    // The id is used up here but recorded only by the next Commit. The address waits in
    // m_NewDocuments, so Contains does not know it before then.
    m_Slice->AddDocument(KeywordIndexCorpus::MakeIndexDocument(page), m_NextDocument++);
    m_NewDocuments.push_back(page.URI);
}

void KieIndex::Commit()
{
    // The records change only after both steps returned. If either throws, the files on disk still
    // describe the last commit.
    m_Slice->PreCommit();
    m_Slice->Commit();
    m_Documents.insert(m_NewDocuments.begin(), m_NewDocuments.end());
    m_NewDocuments.clear();
    SaveRecords();
}

void KieIndex::Flush()
{
    m_Slice->Flush();
}

Tolvan::KeywordIndexEngineCallInterface::Identities KieIndex::Caller() const
{
    using VorskSecurity::SecurityIDCache;
    // Identities the query runs under. For user 1000 the first is built from "S-1-22-1-1000";
    // Everyone and the groups readers-a to readers-z follow in any case.
    Tolvan::KeywordIndexEngineCallInterface::Identities identities;
    const std::u16string machine = VorskSecurity::SecurityID::GetComputerName();
    try {
        identities.emplace_back(SecurityIDCache::CreateSecurityIDFromSIDAsString(
                                    Platform::WidenUtf8("S-1-22-1-" + std::to_string(::getuid()))),
                                machine);
    } catch (...) {
        // A user the system cannot name searches as Everyone alone.
    }
    identities.emplace_back(SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), machine);
    // The corpus loader's reader groups.
    for (char16_t letter = u'a'; letter <= u'z'; ++letter)
        identities.emplace_back(u"readers-" + std::u16string(1, letter), u"corpus");
    return identities;
}

QueryAnswer KieIndex::Query(const QueryRequest& request) const
{
    QueryAnswer answer;
    Tolvan::KeywordIndexEngineCallInterface::CollectionIDs collections;
    for (std::uint16_t collection : m_Collections)
        collections.push_back(collection);
    // PerformQuery fills these two as well, but the answer does not carry them. The other results
    // go straight into the fields of answer.
    std::uint32_t filtered = 0;
    bool optimized = false;
    m_Slice->PerformQuery(request.Text, std::u16string(), Caller(), collections, answer.Results, request.First,
                          request.Count, 0, false, false, request.Sort, std::u16string(), request.Wildcards,
                          answer.Total, filtered, answer.Seconds, answer.IgnoredWords, answer.Corrections,
                          answer.Error, optimized);
    return answer;
}

Tolvan::KeywordIndexEngineStatistics KieIndex::Statistics() const
{
    Tolvan::KeywordIndexEngineStatistics statistics;
    m_Slice->GetStatistics(statistics);
    return statistics;
}

} // namespace Kie
