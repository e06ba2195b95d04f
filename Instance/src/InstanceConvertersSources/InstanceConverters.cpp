// Converters of the running instance: each configured converter becomes a
// group of converting threads of the command dispatcher.

#include <KytoInstance/Instance.h>

#include "../InstanceIndexComponents/IndexComponentsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/ConversionFolders.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CommandDispatcher/CommandConverter.h>
#include <CommandDispatcher/CommandDispatcher.h>

#include <Platform/Accounts.h>

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogEntry.h>

namespace Tolvan {

void Instance::StartConverter(const ConstSectionPtr& converter)
{
    CommandDispatcher& dispatcher = RunningDispatcher();
    const std::u16string name = converter->GetConstValue(ConfigHelpers::NAME)->AsWString();
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry =
        IndexComponents::OpenEntry(m_SystemLog.Get(), Message(InstanceMsg::STARTING_CONVERTER, __LINE__, name));
    Vorsk::LogEntryCloser closeEntry(entry);

    const std::u16string priority = converter->GetConstValue(ConfigHelpers::PRIORITY)->AsWString();
    const std::uint32_t threads = converter->GetConstValue(ConfigHelpers::NUMBER_OF_THREADS_NAME)->AsUInt();
    const std::string temporaryPath = converter->GetConstValue(ConfigHelpers::TEMP_PATH_NAME)->AsString();
    const std::u16string host = converter->GetConstValue(ConfigHelpers::HOSTNAME_NAME)->AsWString();
    // A word that names no priority raises here, before the dispatcher
    // makes any thread.
    const VorskThread::ThreadPriority::Priority threadPriority = ConfigHelpers::StringToThreadPriority(priority);
    // A converter of a host on this machine converts in the host's process,
    // which runs under the converter account and works in this folder (an
    // empty one: its own temporary folder). Without it this converter does
    // not start; the others do.
    if (!temporaryPath.empty() && !CommandConverter::IsLocalHost(host) && Platform::IsLocalMachine(host))
        PrepareConversionFolder(temporaryPath);
    dispatcher.AddConverter(ConfigHelpers::ItemID(converter->UniqueID()), host, temporaryPath, threads,
                            threadPriority);

    entry->SetComment(Message(InstanceMsg::CONVERTER_STARTED, __LINE__, name));
    closeEntry.Drop();
}

} // namespace Tolvan
