// The initial start-up of Initialize: the Global section completed, the
// configuration and the working folders checked, the pipe opened, the
// instance started. Nothing starts on a configuration or a folder that is
// refused, and no client connects to an instance that would not start on
// them.

#include <KytoInstance/Instance.h>

#include "GlobalFixUps.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

namespace InitialStartupDetail {

// The working folders checked before the start, in this order.
const std::u16string* const CHECKED_FOLDERS[] = {
    &ConfigHelpers::LOG_FILES_PATH_NAME,
    &ConfigHelpers::INDEX_FILES_PATH_NAME,
    &ConfigHelpers::CONVERTER_FILES_PATH,
    &ConfigHelpers::CRAWLER_FILES_PATH,
};

} // namespace InitialStartupDetail

void Instance::PerformInitialStartup(const XMLConfig& config)
{
    {
        VorskThread::WriteLockScope writing(m_ConfigLock);
        StartupFixUps::CompleteGlobalSection(config);
        // Part of the configuration in memory from now on; no file changes.
        config.Root()->CommitModifications();
    }

    std::u16string context;
    std::u16string text;
    if (!ConfigHelpers::ValidateConfig(config, std::u16string(), context, text, false))
        throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_CONFIGURATION,
                                                        MESSAGE_CONTEXT, __LINE__, text, context));
    {
        // The validation's rewrite of the alert's addresses is part of the
        // loaded configuration, as the fix-ups are: left recorded, it would
        // reach the visitors with the replay as if a client had changed it.
        VorskThread::WriteLockScope writing(m_ConfigLock);
        config.Root()->CommitModifications();
    }

    const ConstSectionPtr global = config.GetConstSection(ConfigHelpers::SECTION_GLOBAL);
    // In 64 bits: a minimum of 4 GiB or more stays what it says.
    const std::uint64_t minimum = ConfigHelpers::MinimumDiskSpaceBytes(*global);
    for (const std::u16string* name : InitialStartupDetail::CHECKED_FOLDERS)
        ConfigHelpers::CheckPath(global, *name, minimum);

    CreatePipeDaemon();
    AddToSystemLog(Message(InstanceMsg::STARTING_INSTANCE, __LINE__), Severity::IMPORTANT);
    Start();
    AddToSystemLog(Message(InstanceMsg::INSTANCE_STARTED, __LINE__), Severity::IMPORTANT);
}

} // namespace Tolvan
