/*
 * Builds an instance in two steps, construction and then initialisation, and wraps it so that the
 * caller can hold it as a plain reference-counted object.
 */
#include "KytoInstanceFactory.h"

#include <KytoInstance/Instance.h>

namespace KytoServiceNS {

namespace InstanceFactoryDetail {

// The instance counts its own references; the system object holds any
// instance through this.
class InstanceHolder : public Vorsk::RefCounted {
public:
    explicit InstanceHolder(Tolvan::InstancePtr instance) : m_Instance(std::move(instance)) {}

private:
    Tolvan::InstancePtr m_Instance;
};

} // namespace InstanceFactoryDetail

Vorsk::SmartPtr<Vorsk::RefCounted> CreateKytoInstance(const KytoInstanceArguments& arguments)
{
    const Tolvan::InstancePtr instance(new Tolvan::Instance(
        arguments.instanceName, arguments.currentConfigFile, arguments.lastConfigFile, arguments.defaultsDocument,
        arguments.stopWordsFile, arguments.highlightHeaderFile, arguments.accountDomain, arguments.accountUser,
        arguments.runsAsLocalSystem, arguments.stopEvent, arguments.processLog));
    // The smart pointer already owns the instance here, so an exception releases it while the
    // stack unwinds.
    instance->Initialize(arguments.serviceLog);
    // The holder has its own reference, which outlasts the local one.
    return Vorsk::SmartPtr<Vorsk::RefCounted>(new InstanceFactoryDetail::InstanceHolder(instance));
}

} // namespace KytoServiceNS
