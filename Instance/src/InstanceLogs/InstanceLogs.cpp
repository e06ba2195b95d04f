// The instance's logs: the System, Crawlers and Queries logs with their
// dated files and level filters, the outer dispatcher that feeds the
// Verbose file, the service's log and the monitor streams, and the mail
// alert that mails errors to the administrators.
//
//   System log   -> System filter -> System file
//                -> outer dispatcher -> Verbose file, service log, monitors
//                -> mail-alert filter -> mail alert
//   Crawlers log -> the same, with its own filter and file
//   Queries log  -> the same, with its own filter and file
//   process log  -> System log
//
// The files hold other users' queries and addresses: each is created
// readable by its owner and group only (the file log's own mode). A file
// that fails while the instance runs loses its lines, never its reporter's
// work.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <Tolvan/LoggingFields.h>

#include <VorskNetworkProtocol/VorskLogToMail.h>
#include <VorskWindows/VorskNTNetwork.h>

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogFilter.h>
#include <VorskCore/VorskLogToDatedFile.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <atomic>

#include <string>
#include <type_traits>
#include <vector>

namespace Tolvan {

const std::u16string Instance::PRODUCT_VERSION = u"3.50";
const std::u16string Instance::PRODUCT_BUILD = u"1016";

namespace {

using Entry = Vorsk::LogEntryCallInterface;
using Fields = LoggingFields;

// The header and columns of one of the instance's files.
struct InstanceLogFile {
    const char* FileName;
    const char16_t* LogType;
    std::vector<const std::u16string*> Columns;
};

const InstanceLogFile SYSTEM_LOG_FILE = {
    "/System.log",
    u"system",
    {&Entry::FIELD_DATE, &Entry::FIELD_TIME, &Entry::FIELD_SEVERITY, &Entry::FIELD_DURATION,
     &Fields::FIELD_SYSTEM_USERNAME, &Fields::FIELD_SYSTEM_TYPE, &Fields::FIELD_SYSTEM_DETAIL, &Entry::FIELD_COMMENT},
};

const InstanceLogFile CRAWLERS_LOG_FILE = {
    "/Crawlers.log",
    u"crawlers",
    {&Entry::FIELD_DATE, &Entry::FIELD_TIME, &Entry::FIELD_SEVERITY, &Fields::FIELD_CRAWLER_URI,
     &Fields::FIELD_CRAWLER_COLLECTION, &Fields::FIELD_CRAWLER_LANGUAGE, &Fields::FIELD_CRAWLER_FORMAT,
     &Fields::FIELD_CRAWLER_SIZE, &Entry::FIELD_DURATION, &Fields::FIELD_CRAWLER_STATUS, &Entry::FIELD_COMMENT,
     &Fields::FIELD_CRAWLER_LINKS, &Fields::FIELD_CRAWLER_BAD_LINKS},
};

const InstanceLogFile QUERIES_LOG_FILE = {
    "/Queries.log",
    u"queries",
    {&Entry::FIELD_DATE, &Entry::FIELD_TIME, &Entry::FIELD_SEVERITY, &Fields::FIELD_QUERY_USERNAME,
     &Fields::FIELD_QUERY_IP, &Fields::FIELD_QUERY_QUERY, &Fields::FIELD_QUERY_PHYSICALNAME,
     &Fields::FIELD_QUERY_COLLECTIONS, &Fields::FIELD_QUERY_CORRECTED, &Entry::FIELD_DURATION,
     &Fields::FIELD_QUERY_FIRSTRES, &Fields::FIELD_QUERY_REQUESTEDRESCOUNT, &Fields::FIELD_QUERY_RETURNEDRESCOUNT,
     &Fields::FIELD_QUERY_FILTERED, &Fields::FIELD_QUERY_SORTCRITERIA, &Fields::FIELD_QUERY_STATUS,
     &Entry::FIELD_COMMENT},
};

// Every entry, written as it comes and at each change of its text.
const InstanceLogFile VERBOSE_LOG_FILE = {
    "/Verbose.log",
    u"verbose",
    {&Entry::FIELD_DATE, &Entry::FIELD_TIME, &Entry::FIELD_SEVERITY, &Entry::FIELD_COMMENT},
};

// The dated file of `file` in the folder `folder` (the text appended as it
// stands, whatever the folder ends with).
Vorsk::SmartPtr<Vorsk::LogCallInterface> MakeLogFile(const std::string& folder, const InstanceLogFile& file,
                                                     bool everyChange, const std::u16string& version,
                                                     const std::u16string& server)
{
    Vorsk::SmartPtr<Vorsk::LogToDatedFile> log(new Vorsk::LogToDatedFile(folder + file.FileName, everyChange));
    log->SetVersion(version);
    log->SetLogType(file.LogType);
    log->SetServer(server);
    for (const std::u16string* column : file.Columns)
        log->AddField(*column);
    return Vorsk::SmartPtr<Vorsk::LogCallInterface>(log.Get());
}

// The filter in front of a file, which keeps the file's failures to
// itself: a file that cannot be written (its folder gone, the disk full)
// loses lines, and whoever logged goes on. The first failure is told to
// the service's log, once.
class InstanceLogFileFilter final : public Vorsk::LogFilter {
public:
    InstanceLogFileFilter(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& file,
                          Vorsk::LogEntryCallInterface::EntrySeverities minimum, std::u16string fileName,
                          Vorsk::SmartPtr<Vorsk::LogCallInterface> report)
        : LogFilter(file, minimum), m_FileName(std::move(fileName)), m_Report(std::move(report))
    {
    }

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Guarded([&] { LogFilter::EntryAdded(entry); });
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Guarded([&] { LogFilter::EntryClosed(entry); });
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        Guarded([&] { LogFilter::EntryCancelled(entry); });
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        Guarded([&] { LogFilter::EntryChanged(entry, change); });
    }

private:
    template <class Event>
    void Guarded(const Event& event)
    {
        try {
            event();
        } catch (const Vorsk::Exception& error) {
            if (m_Reported.exchange(true) || !m_Report)
                return;
            try {
                m_Report->AddEntry(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::LOG_FILE_FAILED,
                                                      Instance::MESSAGE_CONTEXT, __LINE__, m_FileName, error.What()),
                                   Vorsk::LogEntryCallInterface::ERROR);
            } catch (const Vorsk::Exception&) {
                // The service's log fails too: nothing is left to tell.
            }
        }
    }

    const std::u16string m_FileName;
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Report;
    std::atomic<bool> m_Reported{false};
};

Vorsk::SmartPtr<Vorsk::LogCallInterface> AsSink(const Vorsk::SmartPtr<Vorsk::LogDispatcher>& log)
{
    return Vorsk::SmartPtr<Vorsk::LogCallInterface>(log.Get());
}

} // namespace

void Instance::InitializeLogging(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog)
{
    using CH = ConfigHelpers;
    const ConstSectionPtr global = GlobalSection();
    const std::u16string server = VorskWindows::NTNetwork::GetLocalComputerName() + u" (" + m_ServiceDomain +
                                  CH::BACKSLASH + m_ServiceUser + u")";
    const std::string folder = global->GetConstValue(CH::LOG_FILES_PATH_NAME)->AsString();
    const std::u16string versionAndBuild = PRODUCT_VERSION + u" build " + PRODUCT_BUILD;

    // Each log: its file, then the level read and its filter in front of
    // the file. A level that is no keyword fails here, leaving what was
    // made before it.
    const auto filter = [&](const InstanceLogFile& file, const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                            Severity minimum) {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(new InstanceLogFileFilter(
            log, minimum, Platform::WidenUtf8(folder + file.FileName), serviceLog));
    };
    const auto level = [&](const std::u16string& name) {
        return CH::StringToMinimumSeverity(global->GetConstValue(name)->AsWString());
    };

    m_SystemLogFile = MakeLogFile(folder, SYSTEM_LOG_FILE, false, versionAndBuild, server);
    m_SystemLog = new Vorsk::LogDispatcher;
    m_SystemFilter = filter(SYSTEM_LOG_FILE, m_SystemLogFile, level(CH::SYSTEM_LOG_LEVEL_NAME));
    m_SystemLog->AddLog(m_SystemFilter);

    m_CrawlersLogFile = MakeLogFile(folder, CRAWLERS_LOG_FILE, false, versionAndBuild, server);
    m_CrawlersFilter = filter(CRAWLERS_LOG_FILE, m_CrawlersLogFile, level(CH::CRAWLER_LOG_LEVEL_NAME));
    m_CrawlersLog->AddLog(m_CrawlersFilter);

    m_QueriesLogFile = MakeLogFile(folder, QUERIES_LOG_FILE, false, versionAndBuild, server);
    m_QueriesFilter = filter(QUERIES_LOG_FILE, m_QueriesLogFile, level(CH::QUERY_LOG_LEVEL_NAME));
    m_QueriesLog->AddLog(m_QueriesFilter);

    // Every entry: a filter that passes all, for the guard alone.
    if (global->GetConstValue(CH::VERBOSE_LOGGING_NAME)->AsBool()) {
        m_VerboseLogFile = MakeLogFile(folder, VERBOSE_LOG_FILE, true, PRODUCT_VERSION, server);
        m_OuterLog->AddLog(filter(VERBOSE_LOG_FILE, m_VerboseLogFile, Severity::NORMAL));
    }

    if (serviceLog)
        m_OuterLog->AddLog(serviceLog);
    for (const auto* log : {&m_SystemLog, &m_CrawlersLog, &m_QueriesLog})
        (*log)->AddLog(AsSink(m_OuterLog));
    if (m_ProcessLog)
        m_ProcessLog->AddLog(AsSink(m_SystemLog));

    AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::PRODUCT_VERSION, MESSAGE_CONTEXT, __LINE__,
                                      PRODUCT_VERSION, PRODUCT_BUILD),
                   Severity::IMPORTANT);
}

void Instance::InitializeMailAlert()
{
    using CH = ConfigHelpers;
    const ConstSectionPtr global = GlobalSection();
    const std::u16string& computer = VorskWindows::NTNetwork::GetLocalComputerName();

    // Exactly "none", letter case included, is off; "fatalerrors" (in any
    // case, as the level keywords are read) mails the fatal errors alone;
    // any other text mails every error.
    const std::u16string level = global->GetConstValue(CH::MA_MAIL_ALERT_ON_ERROR_NAME)->AsWString();
    if (level == CH::MA_NO_ALERT)
        return;
    const Severity minimum = Vorsk::WNoCase::IsEqual(level, CH::LOG_FATAL_ERRORS) ? Severity::FATAL : Severity::ERROR;

    // The required settings, read in this order up to the first empty one.
    std::string from;
    std::string to;
    std::string subject;
    std::u16string server;
    std::string identification;
    const auto given = [&global](const std::u16string& name, auto& text) {
        if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>)
            text = global->GetConstValue(name)->AsString();
        else
            text = global->GetConstValue(name)->AsWString();
        return !text.empty();
    };
    if (!given(CH::MA_MAIL_ALERT_FROM_NAME, from) || !given(CH::MA_MAIL_ALERT_TO_NAME, to) ||
        !given(CH::MA_MAIL_ALERT_SUBJECT_NAME, subject) || !given(CH::MA_SMTP_SERVER_NAME, server) ||
        !given(CH::MA_SMTP_IDENTIFICATION_NAME, identification)) {
        AddToSystemLog(Message(InstanceMsg::MAIL_ALERT_NOT_CONFIGURED, __LINE__), Severity::WARNING);
        return;
    }

    try {
        std::string invalid;
        for (const std::string* addresses : {&to, &from})
            if (!CH::ValidateMailAddresses(*addresses, invalid))
                throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_MAIL_ADDRESS,
                                                                MESSAGE_CONTEXT, __LINE__, invalid));
        if (!CH::ValidateDomain(identification))
            throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE,
                                                            InstanceMsg::INVALID_SMTP_IDENTIFICATION,
                                                            MESSAGE_CONTEXT, __LINE__, identification));

        // The pieces between ";", trimmed, in their order.
        Vorsk::SmartPtr<VorskNetwork::LogToMail> alert(new VorskNetwork::LogToMail(
            from, CH::ReadMailRecipients(to), subject, server, global->GetConstValue(CH::MA_SMTP_PORT_NUMBER_NAME)->AsUShort(),
            identification, global->GetConstValue(CH::MA_SMTP_USERNAME_NAME)->AsWString(),
            CH::EncryptedStringToString(global->GetConstValue(CH::MA_SMTP_PASSWORD_NAME)->AsWString())));
        alert->SetVersion(PRODUCT_VERSION);
        alert->SetServer(computer);

        // An earlier alert stops receiving before the new one starts.
        if (m_MailAlertFilter)
            for (const auto* log : {&m_SystemLog, &m_CrawlersLog, &m_QueriesLog})
                if (*log)
                    (*log)->RemoveLog(m_MailAlertFilter);
        m_MailAlertFilter.Reset();
        m_MailAlert = alert;
        m_MailAlertFilter = new Vorsk::LogFilter(Vorsk::SmartPtr<Vorsk::LogCallInterface>(alert.Get()), minimum);
        for (const auto* log : {&m_SystemLog, &m_CrawlersLog, &m_QueriesLog})
            if (*log)
                (*log)->AddLog(m_MailAlertFilter);
    } catch (const Vorsk::Exception& error) {
        AddToSystemLog(error.What(), Severity::WARNING);
        AddToSystemLog(Message(InstanceMsg::MAIL_ALERT_NOT_CONFIGURED, __LINE__), Severity::WARNING);
    }
}

} // namespace Tolvan
