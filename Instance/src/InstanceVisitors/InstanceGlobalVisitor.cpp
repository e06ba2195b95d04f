// The visitor of the instance-wide settings, the values of "/Kyto/Global".
//
// A value's name picks what its change does to the running instance (the
// first matching row of SETTING_ROWS; a row whose condition fails is passed
// over): the read-only mode restarts the instance in the other mode;
// queries disabled and crawling paused switch the running state; the
// conversion settings, the post-conversion script and the maximum of
// documents waiting for conversion go to the command dispatcher; the mail
// profile, the index settings and the mail alert are rebuilt; folders and
// cache sizes that a running instance cannot move are refused. Any other
// value, and every record below Global (schedules, detailed tasks), makes
// a general refresh: schedules and tasks, account descriptors, crawlers
// settings, process priority.
//
// One change rebuilds the mail alert once and refreshes once: the later
// records that the rebuild or the refresh covered are erased. A refresh
// covers only the values whose change is a refresh; the values with a row
// of their own stay and are applied in their turn.

#include <KytoInstance/Instance.h>

#include "../InstanceGetConfig/SettingsWriteLock.h"
#include "../InstanceIndexComponents/IndexComponentsSupport.h"
#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <Converter/ConvertersConfig.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>
#include <VorskWindows/VorskNTNetwork.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogFilter.h>
#include <VorskThread/VorskThisThread.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace Tolvan {

namespace GlobalVisitorDetail {

using CH = ConfigHelpers;

// What the change of a Global value does.
enum class Setting : std::uint8_t {
    READ_ONLY,
    QUERIES_DISABLED,
    // Read-write instances only; otherwise the value waits for the start.
    CRAWLING_PAUSED,
    // With a command dispatcher only; otherwise a general refresh.
    MAXIMUM_QUEUED,
    CONVERSION,
    POST_CONVERSION,
    MAPI_PROFILE,
    REFUSED,
    // Refused once the instance has started; before, a general refresh.
    REFUSED_ONCE_STARTED,
    TERMS_PER_QUERY,
    INDEXING,
    MAIL_ALERT,
    GENERAL_REFRESH,
    // What a row with a failing condition leaves: nothing at all.
    IGNORED,
};

struct SettingRow {
    const std::u16string* Name;
    Setting Does;
};

// In the order the names are tried; a name of no row makes a refresh.
const SettingRow SETTING_ROWS[] = {
    {&CH::READONLY_NAME, Setting::READ_ONLY},
    {&CH::QUERIES_DISABLED_NAME, Setting::QUERIES_DISABLED},
    {&CH::CRAWLING_PAUSED_NAME, Setting::CRAWLING_PAUSED},
    {&CH::MAX_QUEUED_DOC_TO_CONVERT, Setting::MAXIMUM_QUEUED},
    {&CH::LANG_TOLERANCE_SIZE_NAME, Setting::CONVERSION},
    {&CH::MAXIMUM_NUMBER_OF_POSITIONS_NAME, Setting::CONVERSION},
    {&CH::SUMMARY_SIZE_NAME, Setting::CONVERSION},
    {&CH::MAXIMUM_WORD_LENGTH_NAME, Setting::CONVERSION},
    {&CH::STEMMING_IGNORED_FIELDS_NAME, Setting::CONVERSION},
    {&CH::REJECT_WORD_WITH_TOO_MANY_DIGITS_NAME, Setting::CONVERSION},
    {&CH::REJECT_WORD_WITH_CONSONANTS_STRETCH_NAME, Setting::CONVERSION},
    {&CH::REJECT_WORD_WITH_VOYELS_STRETCH_NAME, Setting::CONVERSION},
    {&CH::USE_LANGUAGE_SPECIFIC_RULES_NAME, Setting::CONVERSION},
    {&CH::CONVERSION_MODULE_MAXIMUM_IDLE_TIME, Setting::CONVERSION},
    {&CH::CONVERSION_DEADLINE_NAME, Setting::CONVERSION},
    {&CH::MAXIMUM_ATTACHMENT_DEPTH_NAME, Setting::CONVERSION},
    {&CH::MAXIMUM_ATTACHMENT_COUNT_NAME, Setting::CONVERSION},
    {&CH::MAXIMUM_ATTACHMENT_SIZE_NAME, Setting::CONVERSION},
    {&CH::MAPI_PROFILE_NAME, Setting::MAPI_PROFILE},
    {&CH::POSTCONVERSION_SCRIPT_LANGUAGE, Setting::POST_CONVERSION},
    {&CH::POSTCONVERSION_SCRIPT_PATH, Setting::POST_CONVERSION},
    {&CH::WEB_DB_CACHE_SIZE_NAME, Setting::REFUSED},
    {&CH::URI_CACHE_SIZE_NAME, Setting::REFUSED},
    {&CH::INDEX_FILES_PATH_NAME, Setting::REFUSED_ONCE_STARTED},
    {&CH::LOG_FILES_PATH_NAME, Setting::REFUSED_ONCE_STARTED},
    {&CH::CONVERTER_FILES_PATH, Setting::REFUSED_ONCE_STARTED},
    {&CH::CRAWLER_FILES_PATH, Setting::REFUSED_ONCE_STARTED},
    {&CH::MAXIMUM_TERMS_PER_QUERY_NAME, Setting::TERMS_PER_QUERY},
    {&CH::INDEXING_PRIORITY_NAME, Setting::INDEXING},
    {&CH::TRANS_UPDATE_FREQ_NAME, Setting::INDEXING},
    {&CH::TRANS_MAX_DOC_SIZE_NAME, Setting::INDEXING},
    {&CH::MA_MAIL_ALERT_TO_NAME, Setting::MAIL_ALERT},
    {&CH::MA_MAIL_ALERT_FROM_NAME, Setting::MAIL_ALERT},
    {&CH::MA_MAIL_ALERT_SUBJECT_NAME, Setting::MAIL_ALERT},
    {&CH::MA_SMTP_SERVER_NAME, Setting::MAIL_ALERT},
    {&CH::MA_SMTP_PORT_NUMBER_NAME, Setting::MAIL_ALERT},
    {&CH::MA_SMTP_IDENTIFICATION_NAME, Setting::MAIL_ALERT},
    {&CH::MA_SMTP_USERNAME_NAME, Setting::MAIL_ALERT},
    {&CH::MA_SMTP_PASSWORD_NAME, Setting::MAIL_ALERT},
    {&CH::MA_MAIL_ALERT_ON_ERROR_NAME, Setting::MAIL_ALERT},
};

// What changing the Global value `name` does in `state`.
Setting SettingOf(const std::u16string& name, std::uint32_t state, bool hasDispatcher)
{
    const auto row = std::find_if(std::begin(SETTING_ROWS), std::end(SETTING_ROWS),
                                  [&name](const SettingRow& each) { return *each.Name == name; });
    if (row == std::end(SETTING_ROWS))
        return Setting::GENERAL_REFRESH;
    switch (row->Does) {
    case Setting::CRAWLING_PAUSED:
        return (state & Instance::STATE_READ_WRITE) != 0 ? row->Does : Setting::IGNORED;
    case Setting::MAXIMUM_QUEUED:
    case Setting::CONVERSION:
    case Setting::POST_CONVERSION:
        return hasDispatcher ? row->Does : Setting::GENERAL_REFRESH;
    case Setting::REFUSED_ONCE_STARTED:
        return state != 0 ? Setting::REFUSED : Setting::GENERAL_REFRESH;
    default:
        return row->Does;
    }
}

// A value of the Global section itself (not of a section below it).
bool IsGlobalValue(const VorskConfig::XMLConfig::XMLConfigModification& modification)
{
    return Visitors::IsValueChange(modification) && Visitors::SectionPathOf(modification) == CH::SECTION_GLOBAL;
}

// The slice has an engine in this instance (a start runs no other).
bool HostedHere(const VorskConfig::XMLConfig::Section& slice)
{
    return Vorsk::WNoCase::IsEqual(slice.GetConstValue(CH::HOSTNAME_NAME)->AsWString(), CH::LOCALHOST);
}

// The mail alert's server text: the computer's name, cut to the 15
// characters a computer name has at most.
constexpr std::size_t COMPUTER_NAME_LENGTH = 15;

} // namespace GlobalVisitorDetail

namespace GVD = GlobalVisitorDetail;

void Instance::GlobalVisitor(ModificationPosition position, Modifications& modifications,
                             const PathComponents& components)
{
    const XMLConfig::XMLConfigModification& modification = *position;
    // Only the values of Global itself have settings of their own; a
    // section below it (schedules, tasks, custom converters) is refreshed.
    const GVD::Setting setting = components.size() == 2 && Visitors::IsValueChange(modification)
                                     ? GVD::SettingOf(modification.Name, m_State.load(), HasCommandDispatcher())
                                     : GVD::Setting::GENERAL_REFRESH;
    const auto flag = [this, &modification] { return GlobalSection()->GetConstValue(modification.Name)->AsBool(); };

    switch (setting) {
    case GVD::Setting::READ_ONLY:
        SwitchReadOnlyMode(position, modifications);
        break;
    case GVD::Setting::QUERIES_DISABLED:
        if (flag()) {
            m_State.fetch_or(STATE_QUERIES_DISABLED);
            AddToSystemLog(Message(InstanceMsg::QUERIES_DISABLED, __LINE__), Severity::NORMAL);
        } else {
            m_State.fetch_and(~static_cast<std::uint32_t>(STATE_QUERIES_DISABLED));
            AddToSystemLog(Message(InstanceMsg::QUERIES_ENABLED, __LINE__), Severity::NORMAL);
        }
        break;
    case GVD::Setting::CRAWLING_PAUSED:
        SwitchCrawlingPause(flag());
        break;
    case GVD::Setting::MAXIMUM_QUEUED:
        SetDispatcherMaximumQueued(GlobalSection()->GetConstValue(modification.Name)->AsUInt());
        break;
    case GVD::Setting::CONVERSION:
        // All of them, whichever changed.
        RefreshConversionSettings();
        UpdateDispatcherConvertersConfig();
        break;
    case GVD::Setting::POST_CONVERSION:
        RefreshPostConversionScript();
        UpdateDispatcherConvertersConfig();
        break;
    case GVD::Setting::MAPI_PROFILE:
        // The security cache expands mail-store identities with it, the
        // mail-store crawler opens its stores with it.
        RefreshContainerSettings();
        RefreshCrawlersEngineSettings();
        break;
    case GVD::Setting::REFUSED:
    case GVD::Setting::REFUSED_ONCE_STARTED:
        RefuseValueChange(position, modifications);
        break;
    case GVD::Setting::TERMS_PER_QUERY:
        RefreshSliceSettings();
        break;
    case GVD::Setting::INDEXING:
        RefreshContainerSettings();
        RefreshSliceSettings();
        break;
    case GVD::Setting::MAIL_ALERT:
        RefreshMailAlert(position, modifications);
        break;
    case GVD::Setting::GENERAL_REFRESH:
        RefreshGlobalSettings(position, modifications, components);
        break;
    case GVD::Setting::IGNORED:
        break;
    }
}

void Instance::SwitchReadOnlyMode(ModificationPosition position, Modifications& modifications)
{
    const bool readOnly = GlobalSection()->GetConstValue(ConfigHelpers::READONLY_NAME)->AsBool();
    const bool writable = (m_State.load() & STATE_READ_WRITE) != 0;
    // Read-only while read-write, or read-write while not: the other mode.
    if (readOnly != writable)
        return;
    AddToSystemLog(Message(writable ? InstanceMsg::ENABLING_READ_ONLY : InstanceMsg::DISABLING_READ_ONLY, __LINE__),
                   Severity::IMPORTANT);
    Stop();
    Start();
    const bool nowWritable = (m_State.load() & STATE_READ_WRITE) != 0;
    AddToSystemLog(Message(nowWritable ? InstanceMsg::READ_ONLY_DISABLED : InstanceMsg::READ_ONLY_ENABLED, __LINE__),
                   Severity::IMPORTANT);
    // The start applied the converters, sources and field aliases of the
    // configuration: their later records would apply them twice.
    DropCoveredModifications(position, modifications, ConfigHelpers::SECTION_GLOBAL, true);
}

void Instance::SwitchCrawlingPause(bool paused)
{
    const bool pausedNow = (m_State.load() & STATE_CRAWLING_PAUSED) != 0;
    if (paused == pausedNow)
        return;
    // The engine's settings carry the indexing switch: the bit first.
    if (paused)
        m_State.fetch_or(STATE_CRAWLING_PAUSED);
    else
        m_State.fetch_and(~static_cast<std::uint32_t>(STATE_CRAWLING_PAUSED));
    RefreshCrawlersEngineSettings();
    if (m_CrawlersEngine) {
        if (paused)
            m_CrawlersEngine->Pause();
        else
            m_CrawlersEngine->Resume();
    }
    AddToSystemLog(Message(paused ? InstanceMsg::INDEXING_DISABLED : InstanceMsg::INDEXING_ENABLED, __LINE__),
                   Severity::NORMAL);
}

void Instance::RefreshContainerSettings()
{
    if (!m_Container)
        return;
    KeywordIndexEngineContainerConfig settings = [this] {
        VorskThread::ReadLockScope config(m_ConfigLock);
        return GetKIECConfig(GlobalSection());
    }();
    KeywordIndexEngineContainerConfig running;
    m_Container->GetKeywordIndexEngineContainerConfig(running);
    {
        // The running values: the physical indexes' pinned results, and
        // what a running container cannot move (a refused change of the
        // folder or cache size may still come later in the list).
        SettingsWriteLock<KeywordIndexEngineContainerConfig> hold(settings);
        settings.GetFixedResults() = running.GetFixedResults();
        settings.SetIndexFilesPath(running.GetIndexFilesPath());
        settings.SetURICacheSize(running.GetURICacheSize() / 1024);
        settings.SetURIInfoGrowSize(running.GetURIInfoGrowSize() / 1024);
        settings.SetURIInfoCacheSize(running.GetURIInfoCacheSize() / 1024);
    }
    m_Container->SetKeywordIndexEngineContainerConfig(settings);
}

void Instance::RefreshSliceSettings()
{
    const std::uint32_t state = m_State.load();
    if (!m_Container || (state & STATE_STARTED) == 0 || (state & STATE_READ_WRITE) == 0)
        return;
    // Read under the configuration lock, handed over without it.
    std::vector<KeywordIndexEngineConfig> slices;
    {
        VorskThread::ReadLockScope config(m_ConfigLock);
        const ConstSectionPtr global = GlobalSection();
        const ConstSectionPtr indexes = m_Config->GetConstSection(ConfigHelpers::SECTION_PHYSICAL_INDEXES);
        std::vector<std::u16string> ids;
        indexes->EnumSections(ids, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
        for (const std::u16string& id : ids) {
            const ConstSectionPtr physicalIndex = indexes->GetConstSection(id);
            if (!physicalIndex->SectionExists(ConfigHelpers::SECTION_TYPE_MIRRORS))
                continue;
            IndexComponents::ForEachItem(
                *physicalIndex, ConfigHelpers::SECTION_TYPE_MIRRORS, ConfigHelpers::SECTION_TYPE_MIRROR,
                [&](const ConstSectionPtr& mirror) {
                    IndexComponents::ForEachItem(*mirror, ConfigHelpers::SECTION_TYPE_SLICES,
                                                 ConfigHelpers::SECTION_TYPE_SLICE, [&](const ConstSectionPtr& slice) {
                                                     if (GVD::HostedHere(*slice))
                                                         slices.push_back(
                                                             GetSliceConfig(global, physicalIndex, mirror, slice));
                                                 });
                });
        }
    }
    for (const KeywordIndexEngineConfig& slice : slices)
        m_Container->SetKeywordIndexEngineConfig(slice.GetPhysicalID(), slice.GetMirrorID(), slice.GetSliceID(),
                                                 slice);
}

void Instance::RefreshCrawlersEngineSettings()
{
    if (m_CrawlersEngine)
        m_CrawlersEngine->ConfigChanged(GetCrawlersEngineConfig(GlobalSection()));
}

void Instance::RefreshMailAlert(ModificationPosition position, Modifications& modifications)
{
    using CH = ConfigHelpers;
    // The mail settings of this change, in their order.
    std::vector<ModificationPosition> records;
    for (auto record = position; record != modifications.end(); ++record)
        if (GVD::IsGlobalValue(*record) &&
            GVD::SettingOf(record->Name, m_State.load(), HasCommandDispatcher()) == GVD::Setting::MAIL_ALERT)
            records.push_back(record);

    const ConstSectionPtr global = GlobalSection();
    const auto narrow = [&global](const std::u16string& name) { return global->GetConstValue(name)->AsString(); };
    const auto wide = [&global](const std::u16string& name) { return global->GetConstValue(name)->AsWString(); };
    const std::u16string level = wide(CH::MA_MAIL_ALERT_ON_ERROR_NAME);
    const std::string to = narrow(CH::MA_MAIL_ALERT_TO_NAME);
    const std::string from = narrow(CH::MA_MAIL_ALERT_FROM_NAME);
    const std::string subject = narrow(CH::MA_MAIL_ALERT_SUBJECT_NAME);
    const std::u16string server = wide(CH::MA_SMTP_SERVER_NAME);
    const std::uint16_t port = global->GetConstValue(CH::MA_SMTP_PORT_NUMBER_NAME)->AsUShort();
    const std::string identification = narrow(CH::MA_SMTP_IDENTIFICATION_NAME);
    const std::u16string user = wide(CH::MA_SMTP_USERNAME_NAME);

    // The addresses and the identification the change sets, before
    // anything of the alert changes.
    for (const ModificationPosition& record : records) {
        std::string invalid;
        if ((record->Name == CH::MA_MAIL_ALERT_TO_NAME && !CH::ValidateMailAddresses(to, invalid)) ||
            (record->Name == CH::MA_MAIL_ALERT_FROM_NAME && !CH::ValidateMailAddresses(from, invalid)))
            throw InvalidConfigException(
                Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_MAIL_ADDRESS, MESSAGE_CONTEXT, __LINE__,
                                   invalid));
        if (record->Name == CH::MA_SMTP_IDENTIFICATION_NAME && !CH::ValidateDomain(identification))
            throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE,
                                                            InstanceMsg::INVALID_SMTP_IDENTIFICATION,
                                                            MESSAGE_CONTEXT, __LINE__, identification));
    }
    // Rebuilt once for all of them.
    for (auto record = std::next(records.begin()); record != records.end(); ++record)
        modifications.erase(*record);

    if (m_MailAlertFilter)
        for (const auto* log : {&m_SystemLog, &m_CrawlersLog, &m_QueriesLog})
            if (*log)
                (*log)->RemoveLog(m_MailAlertFilter);
    m_MailAlertFilter.Reset();
    m_MailAlert.Reset();

    if (level == CH::MA_NO_ALERT)
        return;
    // The two levels a mail alert has; another text (the definitions allow
    // none) installs none.
    const bool errors = Vorsk::WNoCase::IsEqual(level, CH::LOG_ERRORS);
    if ((!errors && !Vorsk::WNoCase::IsEqual(level, CH::LOG_FATAL_ERRORS)) || to.empty() || from.empty() ||
        subject.empty() || server.empty() || identification.empty()) {
        AddToSystemLog(Message(InstanceMsg::MAIL_ALERT_NOT_CONFIGURED, __LINE__), Severity::WARNING);
        return;
    }
    Vorsk::SmartPtr<VorskNetwork::LogToMail> alert(new VorskNetwork::LogToMail(
        from, CH::ReadMailRecipients(to), subject, server, port, identification, user,
        CH::EncryptedStringToString(wide(CH::MA_SMTP_PASSWORD_NAME))));
    alert->SetVersion(PRODUCT_VERSION);
    alert->SetServer(VorskWindows::NTNetwork::GetLocalComputerName().substr(0, GVD::COMPUTER_NAME_LENGTH));
    m_MailAlert = alert;
    m_MailAlertFilter = new Vorsk::LogFilter(Vorsk::SmartPtr<Vorsk::LogCallInterface>(alert.Get()),
                                             errors ? Severity::ERROR : Severity::FATAL);
    for (const auto* log : {&m_SystemLog, &m_CrawlersLog, &m_QueriesLog})
        if (*log)
            (*log)->AddLog(m_MailAlertFilter);
}

void Instance::RefreshGlobalSettings(ModificationPosition position, Modifications& modifications,
                                     const PathComponents& components)
{
    ScheduleVisitor(position, modifications, components);
    // Both descriptors from "Administrators" and "Impersonators", the
    // impersonators' uids handed to the pipe transport.
    InitializeSecurity();
    RefreshCrawlersEngineSettings();
    VorskThread::ThisThread::ProcessPriority(ConfigHelpers::StringToThreadPriority(
        GlobalSection()->GetConstValue(ConfigHelpers::PROCESS_PRIORITY_NAME)->AsWString()));

    // What this refresh read, or what a refresh is all its change does.
    // A later "ReadOnly" restarts: what follows it is applied after it.
    VorskThread::WriteLockScope config(m_ConfigLock);
    const std::uint32_t state = m_State.load();
    const bool hasDispatcher = HasCommandDispatcher();
    for (auto later = std::next(position); later != modifications.end();) {
        if (!GVD::IsGlobalValue(*later)) {
            ++later;
            continue;
        }
        if (later->Name == ConfigHelpers::READONLY_NAME)
            break;
        const bool covered = GVD::SettingOf(later->Name, state, hasDispatcher) == GVD::Setting::GENERAL_REFRESH;
        later = covered ? modifications.erase(later) : std::next(later);
    }
}

} // namespace Tolvan
