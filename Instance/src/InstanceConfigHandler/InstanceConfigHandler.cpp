// The configuration requests of the instance pipe: one section (code 3),
// the defaults of a section type (code 4), and a list of changes (code 5),
// with the application of one change, which the start-up replay of
// "config.trn" uses too.
//
// A change request changes the configuration in memory and records the
// changes in "config.trn"; the configuration files change only when the
// index container next commits (src/InstanceConfigTransaction). The request
// holds the state lock for writing (the request table takes it), then the
// configuration lock for writing, then holds the container's commits off:
// a commit under way ends before the change begins, and none starts until
// the change is applied or undone, so no commit ever saves a half-changed
// configuration. A request either applies all its changes, records them and
// answers the largest change kind their definitions carry, or leaves memory
// and "config.trn" as they were and answers the error.

#include <KytoInstance/Instance.h>

#include "../Instance/InstanceRequestFrame.h"
#include "ConfigTransactionFile.h"
#include "ContainerCommitsHeldOff.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskNotificationContext.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace Tolvan {

namespace InstanceConfigHandlerDetail {

// The source file that this file's catalogue messages record.
constexpr char MESSAGE_CONTEXT[] = "Instance\\src\\InstanceConfigHandler";

// The answer's code for a configuration that the validation refused.
constexpr std::int32_t RESULT_INVALID_CONFIGURATION = static_cast<std::int32_t>(0x80040219);

// The answer of code 4: the defaults' subsections travel too, also when a
// check refused the request.
struct DefaultsResult : ResultRetrieveConfigSection {
    DefaultsResult() { IsRecursive(true); }
};

// The "changetype" level of one recorded modification, from the definition
// of what it changed.
std::int32_t ChangeTypeLevel(const VorskConfig::XMLConfig& config,
                             const VorskConfig::XMLConfig::XMLConfigModification& record)
{
    using XMLConfig = VorskConfig::XMLConfig;
    std::u16string word;
    switch (record.Type) {
    case XMLConfig::SECTION_CREATED:
    case XMLConfig::SECTION_REMOVED:
        // The created section, or the removed one that the record keeps.
        if (record.Section)
            record.Section->GetExtendedAttribute(ConfigHelpers::CHANGE_TYPE_NAME, word);
        break;
    case XMLConfig::VALUE_CREATED:
    case XMLConfig::VALUE_UPDATED:
        config.GetConstSection(record.Path)
            ->GetConstValue(record.Name)
            ->GetExtendedAttribute(ConfigHelpers::CHANGE_TYPE_NAME, word);
        break;
    case XMLConfig::VALUE_REMOVED:
        if (record.Value)
            record.Value->GetExtendedAttribute(ConfigHelpers::CHANGE_TYPE_NAME, word);
        break;
    }
    return ConfigHelpers::ChangeTypeLevel(word);
}

// The largest level over every modification recorded in the configuration.
ResultChangeConfig::ChangeTypes LargestChangeType(const VorskConfig::XMLConfig& config)
{
    VorskConfig::XMLConfig::ModificationList modifications;
    config.GetModifications(modifications);
    std::int32_t largest = ResultChangeConfig::None;
    for (const auto& record : modifications)
        largest = std::max(largest, ChangeTypeLevel(config, record));
    return static_cast<ResultChangeConfig::ChangeTypes>(largest);
}

// Whether the request only switches read-only mode or disabled queries,
// which an instance that is not started read-write must still accept.
bool SwitchesModes(const RequestChangeConfig& request)
{
    const auto& changes = request.GetChanges();
    return std::any_of(changes.begin(), changes.end(), [](const RequestChangeConfig::ChangeConfig& change) {
        return change.Action() == RequestChangeConfig::SetValue &&
               (change.Name() == ConfigHelpers::READONLY_NAME || change.Name() == ConfigHelpers::QUERIES_DISABLED_NAME);
    });
}

} // namespace InstanceConfigHandlerDetail

namespace ICHD = InstanceConfigHandlerDetail;

void Instance::HandleRetrieveConfigSection(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRetrieveConfigSection, ResultRetrieveConfigSection>(
        pipe, stream, InstanceMessages::RetrieveConfigSection,
        [this](const RequestRetrieveConfigSection& request, ResultRetrieveConfigSection& result) {
            result.Section(m_Config->GetSection(request.GetSection()));
        });
}

void Instance::HandleRetrieveDefaultsAndInstances(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRetrieveDefaultsAndInstances, ICHD::DefaultsResult>(
        pipe, stream, InstanceMessages::RetrieveDefaultsAndInstances,
        [this](const RequestRetrieveDefaultsAndInstances& request, ICHD::DefaultsResult& result) {
            result.Section(m_Config->GetConstInstancesSection(request.GetSection()));
        });
}

void Instance::HandleChangeConfig(Pipe& pipe, Stream& stream)
{
    const auto checks = [this](const RequestChangeConfig& request, std::uint32_t routeChecks) {
        constexpr std::uint32_t writable = STATE_STARTED | STATE_READ_WRITE;
        if ((m_State.load() & writable) != writable && ICHD::SwitchesModes(request))
            return routeChecks & ~static_cast<std::uint32_t>(CHECK_WRITABLE);
        return routeChecks;
    };
    // A full disk stops the service, as an emergency, once the answer that
    // says so is on its way (or its client gone): the process's
    // notification (which the service host turns into a failed run, naming
    // the folder), then the event, which a host without one still gets.
    class FullDiskStop {
    public:
        explicit FullDiskStop(VorskThread::EventSemaphore* stopEvent) : m_StopEvent(stopEvent) {}
        FullDiskStop(const FullDiskStop&) = delete;
        FullDiskStop& operator=(const FullDiskStop&) = delete;
        ~FullDiskStop()
        {
            if (m_Folder.empty())
                return;
            try {
                Vorsk::NotificationContext context;
                context.Path(m_Folder);
                Vorsk::GlobalNotifications::GetNotificationInterface()->NoMoreAvailableDiskSpace(context);
            } catch (...) {
                // The event below stops the service all the same.
            }
            if (m_StopEvent != nullptr)
                m_StopEvent->Post();
        }
        void Arm(const std::string& folder) { m_Folder = folder; }

    private:
        VorskThread::EventSemaphore* m_StopEvent;
        std::string m_Folder;
    } stop(m_StopEvent);
    const auto work = [this, &stop](const RequestChangeConfig& request, ResultChangeConfig& result) {
        const std::vector<RequestChangeConfig::ChangeConfig>& changes = request.GetChanges();
        const ConfigTransactionFile transactions(m_CurrentConfigFile);
        ContainerCommitsHeldOff commits(m_Container.Get());
        {
            VorskThread::WriteLockScope config(m_ConfigLock);
            commits.Disable();
            std::optional<ConfigTransactionFile::Mark> appended;
            // Memory and "config.trn" as they were before the request.
            const auto undo = [&] {
                m_Config->RollbackModifications();
                if (!appended)
                    return;
                try {
                    transactions.CutBack(*appended);
                } catch (const Vorsk::Exception& error) {
                    AddToSystemLog(error.What(), Severity::ERROR);
                }
            };
            try {
                for (const RequestChangeConfig::ChangeConfig& change : changes)
                    ApplyChangeToConfig(change);
                ResultChangeConfig::ChangeTypes largest = ResultChangeConfig::None;
                if (!changes.empty()) {
                    ConfigHelpers::CompleteConfig(*m_Config);
                    std::u16string context;
                    std::u16string text;
                    if (!ConfigHelpers::ValidateConfig(*m_Config, std::u16string(), context, text, false)) {
                        result.SetCode(ICHD::RESULT_INVALID_CONFIGURATION);
                        throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE,
                                                                        InstanceMsg::INVALID_CONFIGURATION,
                                                                        ICHD::MESSAGE_CONTEXT, __LINE__, text,
                                                                        context));
                    }
                    // A pinned document of a source the index lacks: refused
                    // now rather than by the next start.
                    try {
                        ValidateConfigFixedResults();
                    } catch (const InvalidConfigException&) {
                        result.SetCode(ICHD::RESULT_INVALID_CONFIGURATION);
                        throw;
                    }
                    largest = ICHD::LargestChangeType(*m_Config);
                }
                // Recorded once valid: a restart never replays a request
                // that was refused. The file is made also for no changes.
                appended = transactions.Append(ConfigTransactionFile::Encode(changes));
                if (!changes.empty())
                    ApplyConfigModifications();
                result.SetChangeType(largest);
            } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
                undo();
                result.SetError(error.What());
                result.SetCode(RESULT_FAILED);
                // A full disk stops the service, as an emergency: the
                // process's notification (which the service host turns into
                // a failed run, naming the folder) before the event, which
                // a host without one still gets.
                AddToSystemLog(error.What(), Severity::ERROR);
                stop.Arm(std::filesystem::path(m_CurrentConfigFile).parent_path().string());
            } catch (const Vorsk::Exception& error) {
                AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::CONFIG_CANNOT_BE_UPDATED,
                                                  ICHD::MESSAGE_CONTEXT, __LINE__),
                               Severity::ERROR);
                if (!error.What().empty())
                    AddToSystemLog(error.What(), Severity::ERROR);
                undo();
                result.SetError(error.What());
                if (result.GetCode() == 0)
                    result.SetCode(RESULT_FAILED);
            }
        }
        commits.Enable();
        // A slice's settings changed: the container's configuration is
        // committed at its next wake-up, not waited for.
        if ((m_State.load() & STATE_COMMIT_CONTAINER_CONFIG) != 0) {
            if (m_Container)
                m_Container->CommitConfig();
            m_State.fetch_and(~static_cast<std::uint32_t>(STATE_COMMIT_CONTAINER_CONFIG));
        }
    };
    ServeCheckedRequest<RequestChangeConfig, ResultChangeConfig>(pipe, stream, InstanceMessages::ChangeConfig, checks,
                                                                 work);
}

void Instance::ApplyChangeToConfig(const RequestChangeConfig::ChangeConfig& change)
{
    switch (change.Action()) {
    case RequestChangeConfig::CreateValue: {
        // Created empty, then assigned: the text is checked against the
        // value's rule. A value of that name already there takes the text.
        const SectionPtr section = m_Config->GetSection(change.Path());
        *section->CreateValue(change.Name(), std::u16string()) = change.Value();
        break;
    }
    case RequestChangeConfig::CreateSection:
        m_Config->GetSection(change.Path())
            ->CreateSection(change.Name(), change.Type())
            ->IsValueSequence(change.IsValueSequence());
        break;
    case RequestChangeConfig::RemoveValue:
        m_Config->GetSection(change.Path())->RemoveValue(change.Name());
        break;
    case RequestChangeConfig::RemoveSection:
        m_Config->GetSection(change.Path())->RemoveSection(change.Name());
        break;
    case RequestChangeConfig::SetValue:
        *m_Config->GetSection(change.Path())->GetValue(change.Name()) = change.Value();
        break;
    default:
        // Other actions are carried and change nothing.
        break;
    }
}

} // namespace Tolvan
