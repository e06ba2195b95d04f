/*
 * Takes one document at a time through a conversion pass, and indexes it by reference when that
 * pass fails in a way that allows it. ConvertLocked drives the work: it applies a waiting
 * configuration, checks the action and the temporary folder, then calls PassWithRetry, which
 * repeats a pass whose module was lost. One factory is kept between documents and reconfigured
 * when the source changes. Three locks divide the state: m_ConvertLock admits one conversion,
 * m_ConfigLock guards the configuration waiting to be applied, and the lock of the shared proxy
 * guards changes to m_Factory, which Stop reads from another thread.
 */
#include <Converter/Converter.h>

#include "ConverterLeftRecord.h"
#include "ConverterProcess.h"
#include "ConverterRecordParts.h"

#include <Converter/CNVException.h>
#include <Converter/ConvertedRecordWriter.h>
#include <WemboConverter/WemboConverterMessageIds.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoProxyManager.h>

#include <VorskCore/VorskLogEntry.h>

#include <sys/stat.h>

namespace Tolvan {

namespace {

// Log entry field that ConvertLocked empties at the start of each document and fills only when it
// falls back to a reference with an error text.
constexpr char16_t LAST_ERROR[] = u"lasterror";

// An empty path or a failing stat counts as no directory. Since stat follows symbolic links, a
// link to a directory is accepted.
bool IsDirectory(const std::string& path)
{
    struct stat status;
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Empties the document's converted data and frees its memory.
void ClearConvertedData(Document& document)
{
    document.PreProcessedData().Clear();
    document.PreProcessedData().ClearMemory();
    document.DataToStore().Clear();
    document.DataToStore().ClearMemory();
}

// Puts back the user fields a failed pass changed.
void RestoreFields(Document& document, Converter::SavedFields& saved)
{
    for (const auto& [name, field] : saved) {
        CustomField* target = document.GetCustomField(name);
        // The document may no longer have a field that was saved; there is then nothing to put
        // back.
        if (target == nullptr)
            continue;
        // A field that was empty has no value to copy, so only its empty mark is restored.
        if (field.IsEmpty()) {
            target->IsEmpty(true);
            continue;
        }
        switch (field.GetType()) {
        case CustomField::TYPE_STRING: {
            std::string text;
            field.GetValue(text);
            if (!text.empty())
                target->SetValue(text);
            break;
        }
        case CustomField::TYPE_DOUBLE: {
            double value = 0;
            field.GetValue(value);
            target->SetValue(value);
            break;
        }
        case CustomField::TYPE_DATE: {
            Vorsk::DateTime value;
            field.GetValue(value);
            target->SetValue(value);
            break;
        }
        case CustomField::TYPE_LONG: {
            std::int32_t value = 0;
            field.GetValue(value);
            target->SetValue(value);
            break;
        }
        default:
            break;
        }
    }
    // The same collection goes to the second pass, which must start with nothing saved.
    saved.clear();
}

} // namespace

// The record parts are built from the member m_Config, not from the parameter, so m_Config has to
// be declared before m_RecordParts in the class.
Converter::Converter(const ConvertersConfig& config, VorskThread::ThreadPriority::Priority priority)
    : m_Config(config), m_RecordParts(std::make_unique<RecordParts>(m_Config))
{
    ConverterProcess::CreateProxyManager(m_Config.GetMaximumIdleTime(), priority);
    ConverterProcess::UseDeadline(m_Config.GetConversionDeadline());
    CreateConvertsFactoryConfig();
    // Keys are class limits and values are class numbers. The last key is the largest 32-bit
    // number, so no position lies beyond the table.
    m_TermPositionClasses = {{100, 0}, {250, 1}, {1000, 2}, {0xFFFFFFFFu, 3}};
    // Repeated multiplication in double precision: 907, not 906.
    double length = 16.0;
    // The cast cuts the fraction off the key only, while the running length keeps it: 16, 22.4 and
    // 31.36 give the keys 16, 22 and 31. Multiplying the cut value instead would give 22 * 1.4 =
    // 30.8 and the key 30, shifting the classes.
    for (std::uint8_t i = 0; i < 31; ++i, length *= 1.4)
        m_DocumentLengthClasses[static_cast<std::uint32_t>(length)] = i;
    // Class 30 has its key near 387,000; this last class takes the longer documents.
    m_DocumentLengthClasses[0xFFFFFFFFu] = 31;
}

Converter::~Converter()
{
    // A left record uses this converter's configuration and parts.
    WaitForLeftRecord();
}

// The choice is handed to ConverterProcess rather than kept in this object, as are the module
// program and the module folder below.
void Converter::UseInProcessConversion(bool inProcess)
{
    ConverterProcess::UseInProcessConversion(inProcess);
}

void Converter::UseConversionModule(const std::string& programPath)
{
    ConverterProcess::UseModuleProgram(programPath);
}

void Converter::UseModuleFolder(const std::string& folder)
{
    ConverterProcess::UseModuleFolder(folder);
}

bool Converter::ProxyConversionEnabled()
{
    return ConverterProcess::ProxyConversionEnabled();
}

// The pointer is borrowed: the shared proxy keeps ownership, so a caller must not delete it.
ZorvoConvertersNS::ProxyManager* Converter::SharedProxyManager()
{
    return ConverterProcess::Proxy().manager.get();
}

// Rebuilds the table from m_Config, starting empty so that a source dropped from the configuration
// loses its entry. FactoryFor then refuses documents of that source.
void Converter::CreateConvertsFactoryConfig()
{
    m_FactoryConfigs.clear();
    for (auto it = m_Config.ConverterConfigBegin(); it != m_Config.ConverterConfigEnd(); ++it) {
        const ConverterConfig& source = *it->second;
        Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactoryConfig> config(
            new ZorvoConvertersNS::ConvertersFactoryConfig());
        config->MaxHTMLOutputSize(source.MaxHTMLOutputSize());
        config->MaxTextOutputSize(source.MaxTextOutputSize());
        config->TimeoutValue(source.Timeout());
        config->XMLDef(source.XMLDefinition());
        if (!source.StyleSheetFileName().empty()) {
            Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> styleSheet(new ZorvoConvertersNS::HTMLStyleSheet());
            // The default goes in first, so that a file marked as merged has rules to be merged
            // with.
            styleSheet->LoadDefault();
            styleSheet->LoadFromFile(source.StyleSheetFileName(), source.StyleSheetIsMerged());
            config->StyleSheet(styleSheet);
        }
        m_FactoryConfigs[it->first] = config;
    }
}

// Runs at the start of a conversion, under m_ConvertLock, so a configuration does not change in
// the middle of a document.
void Converter::ApplyPendingConfig()
{
    {
        // This lock covers the check alone and is let go before the wait below, so UseNewConfig is
        // not held up by a slow record. A configuration handed over during the wait replaces the
        // waiting one, and the newer one is applied.
        const std::lock_guard<std::mutex> lock(m_ConfigLock);
        if (!m_NewConfig)
            return;
    }
    // A record left pending still reads the configuration it was made
    // under.
    WaitForLeftRecord();
    std::uint32_t before = 0;
    std::uint32_t deadline = 0;
    {
        const std::lock_guard<std::mutex> lock(m_ConfigLock);
        before = m_Config.GetConversionDeadline();
        m_Config = *m_NewConfig;
        m_NewConfig.reset();
        m_RecordParts = std::make_unique<RecordParts>(m_Config);
        m_LeftRecordParts.reset();
        CreateConvertsFactoryConfig();
        // The next pass configures the factory again, even for the same
        // source.
        m_CurrentSourceKey = SourceKey();
        deadline = m_Config.GetConversionDeadline();
    }
    // A factory keeps the deadline it was made with: a new deadline takes a
    // new factory (the proxy lock is never held with the configuration's).
    ConverterProcess::UseDeadline(deadline);
    // With an unchanged deadline the factory stays, and the source key emptied above makes
    // FactoryFor give it the new configuration.
    if (deadline != before)
        ReleaseFactory();
}

// Only stores the configuration; the next conversion applies it. If two arrive before that, the
// later one wins. The copy is made before locking, so the lock is held just for the move.
void Converter::UseNewConfig(const ConvertersConfig& config)
{
    auto copy = std::make_unique<ConvertersConfig>(config);
    const std::lock_guard<std::mutex> lock(m_ConfigLock);
    m_NewConfig = std::move(copy);
}

// The manager is shared, so the priority set here is not limited to this converter's own work.
void Converter::Priority(VorskThread::ThreadPriority::Priority priority)
{
    ConverterProcess::Shared& proxy = ConverterProcess::Proxy();
    const std::lock_guard<std::mutex> lock(proxy.lock);
    if (proxy.manager->Priority() != priority)
        proxy.manager->Priority(priority);
}

// The flag goes up before the module is stopped, so that the communication failure this causes is
// taken for a stop and not for a broken module. Must not be called from the thread that is
// converting, since the last step waits for m_ConvertLock. If no conversion is running, the flag
// stays up and the next document ends as stopped.
void Converter::Stop() const
{
    m_Stop = true;
    {
        ConverterProcess::Shared& proxy = ConverterProcess::Proxy();
        const std::lock_guard<std::mutex> lock(proxy.lock);
        if (m_Factory)
            proxy.manager->StopConversion(m_Factory);
    }
    // Returns once no Convert of this converter runs.
    const std::lock_guard<std::mutex> converting(m_ConvertLock);
}

// Drops this converter's factory so that the next FactoryFor makes a new one. The proxy lock keeps
// Stop from reading m_Factory while it changes.
void Converter::ReleaseFactory()
{
    ConverterProcess::Shared& proxy = ConverterProcess::Proxy();
    const std::lock_guard<std::mutex> lock(proxy.lock);
    m_Factory = nullptr;
}

// Returns the factory set up for the document's source: unchanged for the same source,
// reconfigured for another, newly made if there is none. The result refers to m_Factory itself, so
// ReleaseFactory empties it for the caller too.
const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory>& Converter::FactoryFor(const Document& document)
{
    const SourceKey key = document.GetSourceKey();
    // The key alone is not enough: ReleaseFactory leaves it in place while the factory is gone.
    if (m_Factory && key == m_CurrentSourceKey)
        return m_Factory;
    m_CurrentSourceKey = key;
    const auto found = m_FactoryConfigs.find(key);
    if (found == m_FactoryConfigs.end()) {
        // The next document of that source fails the same way rather than
        // convert under the previous source's configuration.
        m_CurrentSourceKey = SourceKey();
        throw UnsupportedSourceException();
    }
    if (m_Factory) {
        m_Factory->Config(found->second);
        return m_Factory;
    }
    if (ProxyConversionEnabled()) {
        ConverterProcess::Shared& proxy = ConverterProcess::Proxy();
        const std::lock_guard<std::mutex> lock(proxy.lock);
        try {
            m_Factory = proxy.manager->CreateProxyFactory(m_Stop, found->second);
        } catch (const ZorvoConvertersNS::CommunicationException& failure) {
            // A stop during creation shows up as a communication failure as well, so the flag
            // decides which exception the caller gets.
            if (m_Stop)
                throw ConversionStoppedException();
            throw ConverterUnavailableException(failure.What());
        }
    } else {
        Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig> config = found->second;
        if (!config)
            config = Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>(
                new ZorvoConvertersNS::ConvertersFactoryConfig());
        Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory = CreateInProcessFactory(config);
        // The factory is built before locking; only the assignment has to be kept apart from Stop.
        const std::lock_guard<std::mutex> lock(ConverterProcess::Proxy().lock);
        m_Factory = factory;
    }
    return m_Factory;
}

Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> Converter::CreateInProcessFactory(
    const Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>& config) const
{
    return Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory>(
        new ZorvoConvertersNS::ConvertersFactory(Document::GetTemporaryPath(), config));
}

// The writer lives for this one call and takes the current m_RecordParts, so it holds nothing over
// from an earlier configuration.
void Converter::SaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                                 const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                                 Vorsk::BinaryStreamBuf& text, Vorsk::BinaryStreamBuf& underlinedText,
                                 Vorsk::BinaryStreamBuf& bigFontText, Vorsk::BinaryStreamBuf& boldText,
                                 Vorsk::BinaryStreamBuf& hiddenText,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry)
{
    ConvertedRecordWriter(m_Config, m_RecordParts->language, m_RecordParts->didYouMean, m_TermPositionClasses,
                          m_DocumentLengthClasses, m_RecordParts->compressedOutput, m_RecordParts->compressedInput,
                          m_Stop)
        .SaveDocumentText(document, documentInfo, text, underlinedText, bigFontText, boldText, hiddenText,
                          progressEntry);
}

// Repeats the pass only after a CommunicationException; any other exception goes straight to
// ConvertLocked. With detached set, the passes do not write to the caller's entry.
void Converter::PassWithRetry(Vorsk::SmartPtr<Document>& document, SavedFields& savedFields,
                              const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool detached,
                              bool summarize)
{
    namespace Z = ZorvoConvertersNS;
    // Called inside the loop, so each repeated detached pass gets a fresh entry of its own.
    const auto entryOfPass = [&] {
        return detached ? Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry()) : entry;
    };
    // A module that broke during the pass, with the document at stake, gets
    // the pass once more on a fresh module; the second such break makes the
    // document a failed document, or it would be queued again for ever,
    // crashing modules each time. A module lost from outside (killed, gone
    // before the request reached it, stopped in order) had no part of the
    // document: the pass runs again without counting it, up to the limit
    // that keeps a module killed every time from holding this thread.
    std::uint32_t broken = 0;
    std::uint32_t lost = 0;
    for (;;) {
        try {
            ConvertInternal(document, savedFields, entryOfPass(), summarize);
            return;
        } catch (const Z::CommunicationException& failure) {
            if (m_Stop)
                throw ConversionStoppedException();
            const bool fromOutside = dynamic_cast<const Z::ModuleLostException*>(&failure) != nullptr;
            // The two counts are separate. A break, then a loss, then a break gives broken 1, lost
            // 1, broken 2, and the third pass is the last. Losses alone end the loop when they
            // exceed the limit, not when they reach it.
            if (fromOutside ? ++lost > Z::ProxyManager::LOST_MODULES_LIMIT : ++broken == 2) {
                ReleaseFactory();
                // Goes through the caller's entry even for a detached pass, so the final failure
                // is not lost with the throwaway entry.
                LogDetached(entry, Vorsk::LogEntryCallInterface::ERROR,
                            VORSK_MESSAGE(ConverterMessages::MODULE, ConverterMessages::UNHANDLED_EXCEPTION_WITH_TEXT,
                                          failure.What())
                                ->GetMsg(false));
                throw UnhandledConversionException(failure.What());
            }
        }
        // Once more, on a fresh module, from a clean document.
        ReleaseFactory();
        document->AttachmentBuffer().Clear();
        savedFields.clear();
        ClearConvertedData(*document);
    }
}

void Converter::Convert(Vorsk::SmartPtr<Document>& documentHolder,
                        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    const std::lock_guard<std::mutex> converting(m_ConvertLock);
    ConvertLocked(documentHolder, entry);
}

// The caller owns the returned record, which is null when the pass left none.
std::unique_ptr<PendingRecord> Converter::ConvertLeavingRecord(
    Vorsk::SmartPtr<Document>& documentHolder, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    const std::lock_guard<std::mutex> converting(m_ConvertLock);
    // A pass that fails after it left its record (none does) drops it.
    struct Leaving {
        Converter& owner;
        // Raised and lowered while m_ConvertLock is held, because leaving is destroyed before the
        // lock; a plain Convert therefore does not see the flag up.
        explicit Leaving(Converter& converter) : owner(converter) { owner.m_MayLeaveRecord = true; }
        ~Leaving()
        {
            owner.m_MayLeaveRecord = false;
            owner.m_Left.reset();
        }
    } leaving(*this);
    ConvertLocked(documentHolder, entry);
    // The release runs before the destructor of leaving, whose reset then finds m_Left empty and
    // cannot delete the record being returned.
    return std::unique_ptr<PendingRecord>(m_Left.release());
}

// The caller must hold m_ConvertLock. The inner handlers decide whether a failed first pass leads
// to a reference; the outer ones set the document's state and choose what leaves the method.
void Converter::ConvertLocked(Vorsk::SmartPtr<Document>& documentHolder,
                              const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    Document& document = *documentHolder;
    try {
        entry->SetField(LAST_ERROR, u"");
        if (m_Stop)
            throw ConversionStoppedException();
        ApplyPendingConfig();
        const ExtensionSettings& settings = document.GetExtensionSettings();
        if (settings.Action() != ExtensionSettings::Retrieve && settings.Action() != ExtensionSettings::Reference)
            throw UnsupportedFileFormatException();
        // Read once, so that both passes work with the same answer.
        const bool summarize = document.Summarize();
        // Holds for a Retrieve whose error action is ReferenceOnError or whose document contains
        // an attachment. For a Reference it is false whatever the error action says.
        const bool continueOnError =
            settings.Action() == ExtensionSettings::Retrieve &&
            (settings.ActionOnError() == ExtensionSettings::ReferenceOnError || document.ContainsAttachment());
        Outcome outcome;
        SavedFields savedFields;
        const std::string& temporaryPath = SharedProxyManager()->TemporaryPath();
        // Checked before the first pass, so a missing folder is reported as an unavailable
        // converter and the document is not marked as failed.
        if (!IsDirectory(temporaryPath))
            throw ConverterUnavailableException(
                VORSK_MESSAGE(ConverterMessages::MODULE, ConverterMessages::INVALID_TEMPORARY_PATH, temporaryPath));

        // Handlers are tried in order, so those for a stop and an unavailable converter must stay
        // ahead of the one for CNVException: neither is a failure of the document.
        try {
            PassWithRetry(documentHolder, savedFields, entry, false, summarize);
        } catch (const ZorvoConvertersNS::StopException&) {
            throw ConversionStoppedException();
        } catch (const ConverterUnavailableException&) {
            throw;
        } catch (const ConversionStoppedException&) {
            throw;
        } catch (CNVException&) {
            TranslateFirstPassFailure(document, continueOnError, outcome);
        }
        if (!outcome.failed)
            return;

        // Indexed by reference.
        ClearConvertedData(document);
        // Must come before the second pass, which would otherwise start from fields the first one
        // changed.
        RestoreFields(document, savedFields);
        if (!outcome.errorText.empty()) {
            entry->SetField(LAST_ERROR, u" (" + outcome.errorText + u")");
            entry->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        }
        // Both marks are set before the second pass, so they are in place while it runs.
        document.IsReference(true);
        document.ConversionFailed(true);
        document.AttachmentBuffer().Clear();
        try {
            // Detached, so this pass does not write over the error text and the warning just put
            // in the entry.
            PassWithRetry(documentHolder, savedFields, entry, true, summarize);
        } catch (const ZorvoConvertersNS::StopException&) {
            throw ConversionStoppedException();
        } catch (const UnhandledConversionException&) {
            document.State(ConverterProcess::CONVERSION_FAILED);
            throw;
        }
    } catch (const ConversionStoppedException&) {
        // Lowered so that the next document can be converted. This happens under m_ConvertLock,
        // hence before a waiting Stop returns.
        m_Stop = false;
        document.State(ConverterProcess::CONVERSION_STOPPED);
        throw;
    } catch (const ConverterUnavailableException&) {
        // The document's state is left as it was, since the cause lies with the converter.
        throw;
    } catch (const CNVException&) {
        // The factory is kept here, unlike in the two handlers below.
        FormatAndThrow(document);
    } catch (const Vorsk::BaseException&) {
        // An exception from outside the converter's own family says nothing about the condition of
        // the factory, so the next document gets a new one.
        document.State(ConverterProcess::CONVERSION_FAILED);
        ReleaseFactory();
        FormatAndThrow(document);
    } catch (...) {
        document.State(ConverterProcess::CONVERSION_FAILED);
        ReleaseFactory();
        throw;
    }
}

} // namespace Tolvan
