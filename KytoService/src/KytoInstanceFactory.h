#pragma once
// The instance the system object runs: the one Tolvan::Instance of the
// service, made from the system object's arguments and initialised with
// the service log, which starts it and opens its pipe.

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <VorskBase/VorskSmartPtr.h>

#include <functional>
#include <string>

namespace VorskThread {
class EventSemaphore;
}

namespace KytoServiceNS {

// What the system object gives the instance it creates.
struct KytoInstanceArguments {
    std::string instanceName;
    std::string currentConfigFile;
    std::string lastConfigFile;
    std::string defaultsDocument;
    std::string stopWordsFile;
    std::string highlightHeaderFile;
    // The service account (GetServiceAccount).
    std::u16string accountDomain;
    std::u16string accountUser;
    bool runsAsLocalSystem = false;
    VorskThread::EventSemaphore* stopEvent = nullptr;  // borrowed
    Vorsk::SmartPtr<Vorsk::LogDispatcher> processLog;
    // The log the instance is initialised with.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> serviceLog;
};

// Creates the instance and initialises it, which starts it and its pipe;
// throws what they throw. What it returns keeps the instance: releasing it
// stops the instance.
using KytoInstanceFactory = std::function<Vorsk::SmartPtr<Vorsk::RefCounted>(const KytoInstanceArguments&)>;

// Constructs the instance (which loads its configuration) and initialises
// it; throws what either throws, the instance then being released again.
// The object returned holds the instance: its last release releases the
// instance, whose destructor closes the pipe and stops it.
Vorsk::SmartPtr<Vorsk::RefCounted> CreateKytoInstance(const KytoInstanceArguments& arguments);

} // namespace KytoServiceNS
