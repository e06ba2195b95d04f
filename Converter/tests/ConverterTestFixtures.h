#pragma once
// What the converter's tests share: one temporary folder for the process
// (the proxy manager keeps the one it was made with; the tests convert in
// process unless one says otherwise) and its preparation for the module's
// account, a configuration with one source, a
// log that keeps its closed entries, one attempt at converting a document,
// a fixture whose converter converts through the module, and documents'
// data compressed as the crawlers compress it.

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>
#include <Converter/ConvertersConfig.h>

#include <Tolvan/Document.h>
#include <Tolvan/ExtensionSettings.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/AccountFolder.h>

#include <VorskCore/VorskLogEntry.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace ConverterTesting {

using namespace Tolvan;
namespace Z = ZorvoConvertersNS;

inline const SourceKey SOURCE(1, 2, 3);
inline const std::u16string URI = u"file:///shares/docs/report.doc";

inline const std::string& TemporaryFolder()
{
    static Vorsk::Testing::ScratchDirectory folder;
    static const bool set = (Document::SetTemporaryPath(folder.Path()), Converter::UseInProcessConversion(true), true);
    (void)set;
    return folder.Path();
}

// Gives `folder` to `account`, which the module runs under when this process
// is root, as the instance gives the converter account its cache folder: the
// product's own preparation (Platform/AccountFolder.h).
inline void GiveFolderToModuleAccount(const std::string& folder, const std::string& account)
{
    Platform::AccountFolderFailure failure;
    ASSERT_EQ(Platform::PrepareAccountFolder(folder, account, failure), 0) << account << ", " << failure.folder << ": "
                                                                          << failure.reason;
}

inline ConvertersConfig ConfigWithTimeout(std::uint32_t timeout)
{
    ConvertersConfig config;
    Vorsk::SmartPtr<ConverterConfig> source(new ConverterConfig());
    source->Timeout(timeout);
    config.AddConverterConfig(SOURCE, source);
    return config;
}

// A log that keeps the entries closed on it.
class KeepingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override { closed.push_back(entry); }

    // The comments of the closed entries of `severity`, in order.
    std::vector<std::u16string> Comments(Vorsk::LogEntryCallInterface::EntrySeverities severity) const
    {
        std::vector<std::u16string> comments;
        for (const auto& entry : closed)
            if (entry->GetSeverity() == severity)
                comments.push_back(entry->GetComment());
        return comments;
    }

    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> closed;
};

// One conversion of a text document of SOURCE, with the given settings.
struct Attempt {
    explicit Attempt(ExtensionSettings::ActionEnum action = ExtensionSettings::Retrieve,
                     ExtensionSettings::ActionOnErrorEnum onError = ExtensionSettings::NoActionOnError)
    {
        document->URI(URI);
        document->SetSourceKey(SOURCE);
        document->SetExtensionSettings(
            ExtensionSettings(action, onError, false, Z::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile()));
        entry->SetLog(log);
    }

    // The class and text of what left Convert (null type: it returned).
    void Go(Converter& converter)
    {
        type = nullptr;
        text.clear();
        try {
            converter.Convert(document, entry);
        } catch (const Vorsk::BaseException& error) {
            type = &typeid(error);
            text = error.What();
        }
    }

    Vorsk::SmartPtr<Document> document{new Document()};
    Vorsk::SmartPtr<KeepingLog> log{new KeepingLog()};
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry{new Vorsk::LogEntry()};
    const std::type_info* type = nullptr;
    std::u16string text;
};

// Conversions through the conversion module program beside the library,
// with the pipes in a runtime directory of the test's own; as root the
// module runs under "nobody", to which the documents' temporary folder is
// given, as the instance gives it to the converter account.
class ModuleConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1);
        TemporaryFolder();
        Converter::UseInProcessConversion(false);
    }
    void TearDown() override
    {
        m_Converter.reset();
        Converter::SharedProxyManager()->Kill();
        Converter::UseInProcessConversion(true);
        ::unsetenv("KYTO_RUNTIME_DIR");
        // The module's own pipe directories, made beside the runtime one.
        Vorsk::Testing::CommandOutput("rm -rf '" + m_Runtime.Path() + "'-convert-*");
    }

    // The converter of `config`, whose conversions go through the module.
    void MakeConverter(const ConvertersConfig& config)
    {
        m_Converter = std::make_unique<Converter>(config, VorskThread::ThreadPriority::NORMAL);
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            GiveFolderToModuleAccount(TemporaryFolder(), "nobody");
            Converter::SharedProxyManager()->Account("nobody");
        }
    }

    Vorsk::Testing::ScratchDirectory m_Runtime;
    std::unique_ptr<Converter> m_Converter;
};

// A crawled document's data is one zlib stream.
inline void PutCompressed(Document& document, const std::string& bytes)
{
    std::string compressed(::compressBound(static_cast<uLong>(bytes.size())), '\0');
    uLongf size = static_cast<uLongf>(compressed.size());
    ASSERT_EQ(::compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                          reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1),
              Z_OK);
    document.DocumentData().Put(compressed.data(), static_cast<std::uint32_t>(size));
}

} // namespace ConverterTesting
