/*
 * Keeps the sources in one tree and their refreshes in another, with a journal that follows the
 * refreshes. A refresh is keyed by source and number, so those of one source lie side by side and
 * can be walked from number 0. Erasing, committing and rolling back go through the trees first and
 * tell the journal last. InsertRefresh does not tell the journal itself; RestoreRefreshRequests,
 * which needs a rollback to have marked records as lost, does so once for all it inserts.
 */
#include <CrawlersEngine/SourceInfoDB.h>

#include <CrawlersEngine/CrawlersEngineException.h>
#include <WemboCrawlersEngine/WemboCrawlersEngineMessageIds.h>

#include "RefreshJournal.h"

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskSafeReplace.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace Tolvan {

namespace {

const char VERSION_STAMP[] = "SourceInfo.vs";
const char REFRESH_TREE[] = "SourceInfo.rdb";
const char SOURCE_TREE[] = "SourceInfo.sdb";

// Both trees: 64 KiB pages, fixed-size keys, values of any size.
constexpr bool FIXED_KEYS = true;
constexpr bool FIXED_VALUES = false;

// The stamp's number: decimal, after any white space; false when there is
// no number of at most 16 bits.
bool ReadStampNumber(const std::string& text, std::uint32_t& number)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
        // Tested after each digit, so the number cannot overflow: it is at most 65535 * 10 + 9 =
        // 655359 here. Whatever follows the digits is ignored.
        if (number > 0xFFFF)
            return false;
    }
    return true;
}

[[noreturn]] void ThrowBadVersion()
{
    throw CrawlersEngineException(Vorsk::MakeMessage(CrawlersEngineMessages::MODULE,
                                                     CrawlersEngineMessages::BAD_SOURCE_INFO_DB_VERSION, __FILE__,
                                                     __LINE__));
}

} // namespace

SourceInfoDB::SourceInfoDB(const std::string& dbPath)
    : m_DBPath(dbPath),
      m_RefreshMap(dbPath + REFRESH_TREE, FIXED_KEYS, FIXED_VALUES),
      m_SourceMap(dbPath + SOURCE_TREE, FIXED_KEYS, FIXED_VALUES)
{
    // Comes before the journal is made, so that a database of another version is refused without
    // its journal being read or cut back.
    CheckDBVersion();
    m_Journal = std::make_unique<RefreshJournal>(dbPath + RefreshJournal::FILE_NAME);
}

SourceInfoDB::~SourceInfoDB() = default;

// The stamp is written whole or not at all (a crash while the first start
// writes it must not leave an empty stamp that every later start refuses).
void SourceInfoDB::CheckDBVersion() const
{
    const std::string name = m_DBPath + VERSION_STAMP;
    VorskFile::SafeReplace::Promote(name);
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) {
        std::ifstream file(name, std::ios::binary);
        if (!file)
            ThrowBadVersion();
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::uint32_t number = 0;
        // There is no conversion: a stamp without a number is refused just as one with another
        // version is.
        if (!ReadStampNumber(text, number) || number != VERSION)
            ThrowBadVersion();
        return;
    }
    // No stamp means a new database. The text must stay the decimal form of VERSION, or the next
    // start would refuse the stamp written here.
    const VorskFile::SafeReplace::Result result = VorskFile::SafeReplace::Replace(name, "3");
    if (result.Failed())
        throw VorskFile::FileCannotCreateException(Vorsk::MakeMessage(
            VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_WRITE, __FILE__, __LINE__, name));
}

SourceInfoDB::SourceInfoRecordPtr SourceInfoDB::CreateSourceInfo(const SourceKey& key)
{
    CustomDataRecord<SourceInfoData> stored;
    // A source already there is handed out as stored, not reset. A new one goes into the map at
    // once, so that the record returned has an entry to update.
    if (!m_SourceMap.Lookup(key, stored)) {
        stored = CustomDataRecord<SourceInfoData>();
        m_SourceMap.Insert(SourceInfoMap::value_type(key, stored));
    }
    return SourceInfoRecordPtr(new SourceInfoRecord(this, key, stored));
}

SourceInfoDB::SourceInfoRecordPtr SourceInfoDB::GetSourceInfo(const SourceKey& key)
{
    CustomDataRecord<SourceInfoData> stored;
    // An unknown source gives a null pointer and, unlike CreateSourceInfo, inserts nothing.
    if (!m_SourceMap.Lookup(key, stored))
        return SourceInfoRecordPtr();
    return SourceInfoRecordPtr(new SourceInfoRecord(this, key, stored));
}

bool SourceInfoDB::HasSourceInfo(const SourceKey& key) const
{
    return m_SourceMap.Find(key) != m_SourceMap.End();
}

RefreshInfoMap::iterator SourceInfoDB::FirstRefreshOf(const SourceKey& key)
{
    // With 0 as the lowest number this is the source's first refresh. If it has none, the position
    // is that of a later source or the end, which is why callers check it with IsRefreshOf.
    return m_RefreshMap.LowerBound(RefreshKey{key, 0});
}

bool SourceInfoDB::IsRefreshOf(const RefreshInfoMap::iterator& position, const SourceKey& key)
{
    return position != m_RefreshMap.End() && position->first.Source == key;
}

void SourceInfoDB::EraseRefreshesOf(const SourceKey& key)
{
    // Erase returns the position after the erased one, so the loop must not step on by itself.
    for (auto position = FirstRefreshOf(key); IsRefreshOf(position, key);)
        position = m_RefreshMap.Erase(position);
    // Called even when the tree held no refresh of the source: the journal may still keep lost
    // ones, which would otherwise come back for a removed source.
    m_Journal->ErasedSource(key);
}

void SourceInfoDB::RemoveSourceInfo(const SourceKey& key)
{
    EraseRefreshesOf(key);
    m_SourceMap.Erase(key);
}

void SourceInfoDB::Clear()
{
    for (auto position = m_RefreshMap.Begin(); position != m_RefreshMap.End();)
        position = m_RefreshMap.Erase(position);
    for (auto position = m_SourceMap.Begin(); position != m_SourceMap.End();)
        position = m_SourceMap.Erase(position);
    m_Journal->ErasedAll();
}

void SourceInfoDB::PreCommit()
{
    m_RefreshMap.PreCommit();
    m_SourceMap.PreCommit();
}

void SourceInfoDB::Commit()
{
    m_RefreshMap.Commit();
    m_SourceMap.Commit();
    // A crash before this leaves the commit marked done by its owner, who
    // settles it forward on restart: this runs again then.
    m_Journal->Committed();
}

void SourceInfoDB::Rollback()
{
    // The journal marks its records as lost only after the trees have dropped them.
    m_RefreshMap.Rollback();
    m_SourceMap.Rollback();
    m_Journal->RolledBack();
}

std::uint32_t SourceInfoDB::InsertRefresh(const SourceKey& key, const CustomDataRecord<RefreshInfo>& value)
{
    // Looks for the highest possible number and steps back to the source's last refresh. With 0, 1
    // and 4 stored this finds 4 and gives 5; the gap at 2 and 3 is not filled. If the entry before
    // belongs to another source, or there is none, the number stays 0.
    auto position = m_RefreshMap.LowerBound(RefreshKey{key, std::numeric_limits<std::uint32_t>::max()});
    std::uint32_t number = 0;
    if (position != m_RefreshMap.Begin()) {
        --position;
        if (position->first.Source == key)
            number = position->first.Number + 1;
    }
    m_RefreshMap.Insert(RefreshInfoMap::value_type(RefreshKey{key, number}, value));
    return number;
}

std::uint32_t SourceInfoDB::RestoreRefreshRequests(const SourceKey& key)
{
    // These are copies, so changing their records and keys below leaves the journal's entries
    // alone until Restored.
    std::vector<RefreshJournal::Request> requests = m_Journal->Lost(key);
    if (requests.empty())
        return 0;
    for (RefreshJournal::Request& request : requests) {
        // A crawler that makes its records running (the web crawler's)
        // left a start in it: it begins again.
        request.Record.BackToAsked();
        // The old number is not reused, since it was given before the rollback; the map as it
        // stands now decides.
        request.Key.Number = InsertRefresh(key, request.Record);
    }
    // Called once after the last insertion, with the new keys. Until then the journal still holds
    // the requests as lost under their old ones.
    m_Journal->Restored(key, requests);
    return static_cast<std::uint32_t>(requests.size());
}

std::uint64_t SourceInfoDB::GetDiskSpaceUsed() const
{
    // Counts the two trees; the journal and the version stamp are left out.
    return m_RefreshMap.GetDiskSpaceUsed() + m_SourceMap.GetDiskSpaceUsed();
}

} // namespace Tolvan
