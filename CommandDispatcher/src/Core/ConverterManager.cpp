#include <CommandDispatcher/ConverterManager.h>

#include <utility>

namespace Tolvan {

ConverterManager::ConverterManager(CommandDispatcherCore& core, Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                                   Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog)
    : m_Core(core), m_DocumentsLog(std::move(documentsLog)), m_SystemLog(std::move(systemLog))
{
}

ConverterManager::~ConverterManager()
{
    Stop();
}

void ConverterManager::Start()
{
    m_Running = true;
}

void ConverterManager::Stop()
{
    m_Running = false;
}

} // namespace Tolvan
