#pragma once
// The counted interface of the indexer's converters: the in-process
// converter (Converter) and the client of a remote converter host implement
// it. A converting thread owns one and hands it every document of its add
// commands.

#include <Converter/ConverterExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskThread/VorskThread.h>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class ConvertersConfig;
class Document;

class CONVERTER_EXPORT ConverterCallInterface : public Vorsk::RefCounted {
public:
    ~ConverterCallInterface() override;

    // Converts `document` (or indexes it by reference when its extension
    // settings allow the failure); otherwise throws a CNVException naming
    // the document. The document's state tells the outcome either way.
    virtual void Convert(Vorsk::SmartPtr<Document>& document,
                         const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) = 0;
    // Stops the conversion under way and returns once it has left Convert;
    // without one, the next Convert fails as stopped.
    virtual void Stop() const = 0;
    // The configuration of the next conversion.
    virtual void UseNewConfig(const ConvertersConfig& config) = 0;
    // The priority at which the conversion module converts.
    virtual void Priority(VorskThread::ThreadPriority::Priority priority) = 0;

protected:
    ConverterCallInterface() = default;
};

} // namespace Tolvan
