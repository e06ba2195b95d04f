#pragma once
// Tools of the configuration transaction and request tests: the files of
// an instance's configuration folder as they stand, a change made the way a
// change request makes it (in memory, then recorded in "config.trn"), an
// index container with the instance as its commit participant, and a client
// of the configuration requests through the connector.

#include "InstanceTestSupport.h"
#include "InstanceValidationSupport.h"

#include "../src/InstanceConfigHandler/ConfigTransactionFile.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestConnect.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <Tolvan/CommitWrapper.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <VorskKilledChild.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

namespace KillDetail {
inline std::uint32_t g_KillAfterPiece = 0;
inline std::uint32_t g_Pieces = 0;
inline void CountPiece(std::uint32_t)
{
    if (++g_Pieces == g_KillAfterPiece)
        Vorsk::Testing::KillSelf();
}
} // namespace KillDetail

// In the child of a kill test: the process kills itself right after piece
// `piece` of its appends to "config.trn" (0: never).
inline void KillAfterAppendPiece(std::uint32_t piece)
{
    KillDetail::g_KillAfterPiece = piece;
    KillDetail::g_Pieces = 0;
    ConfigTransactionFile::SetAppendObserver(&KillDetail::CountPiece);
}

// The files of a configuration folder whose current file is `current`.
struct ConfigFolder {
    std::string Current;
    std::string Last;

    std::string Folder() const { return Current.substr(0, Current.rfind('/') + 1); }
    std::string Transaction() const { return Folder() + "config.trn"; }
    std::string Marker() const { return Folder() + "precommit.flg"; }
    std::string LastCopy() const { return Last + ".tmp"; }
    std::string RecoveryCopy() const { return VorskConfig::XMLConfigFile::RecoveryName(Current); }
    std::string CommitSentry() const { return Folder() + "KIECCommit.sentry"; }

    static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
    // The bytes of a file; none when it is missing.
    static std::optional<std::string> Bytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return std::nullopt;
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    static std::uint32_t Mode(const std::string& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

// A Global value of a values file read over the definitions; "(none)"
// when the file holds no text for it.
inline std::u16string SavedGlobalValue(const std::string& file, const std::string& definitions,
                                       const std::u16string& name)
{
    const VorskConfig::XMLConfigFile config(file, definitions);
    const std::u16string path = ConfigHelpers::SECTION_GLOBAL + u"/" + name;
    return config.ValueExists(path, false) ? config.GetConstValue(path)->WSValue() : u"(none)";
}

// A number's decimal text.
inline std::u16string Number(std::uint64_t number)
{
    return Platform::WidenUtf8(std::to_string(number));
}

// A values document that the validation accepts: the Global section with
// its folders under `root` and `globalExtra`, one converter, one physical
// index with one source.
inline std::string ValidValues(const std::string& root, const std::string& globalExtra = std::string())
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config Name=\"Kyto\" version=\"20040126-1\">" +
           GlobalXml(root, "<CacheFilesPath value=\"" + root + "/cache\"/>" + globalExtra) + "<PhysicalIndexes>" +
           PhysicalIndexXml().Xml(root + "/slice") + "</PhysicalIndexes></Config>";
}

// The record of one change of a Global value, as "config.trn" holds it.
inline RequestChangeConfig::ChangeConfig GlobalChange(const std::u16string& name, const std::u16string& text)
{
    RequestChangeConfig::ChangeConfig change;
    change.Action(RequestChangeConfig::SetValue);
    change.Name(name);
    change.Path(ConfigHelpers::SECTION_GLOBAL);
    change.Value(text);
    return change;
}

// Appends the records to "config.trn", as a change request does.
inline void AppendRecords(const ConfigFolder& folder, const std::vector<RequestChangeConfig::ChangeConfig>& changes)
{
    ConfigTransactionFile(folder.Current).Append(ConfigTransactionFile::Encode(changes));
}

// Changes Global values in memory and records the changes, as a change
// request does.
inline void ChangeGlobalValues(Instance& instance, const ConfigFolder& folder,
                               const std::vector<std::pair<std::u16string, std::u16string>>& values)
{
    std::vector<RequestChangeConfig::ChangeConfig> changes;
    const VorskConfig::XMLConfig::SectionPtr global =
        InstanceTesting::Config(instance).GetSection(ConfigHelpers::SECTION_GLOBAL);
    for (const auto& [name, text] : values) {
        *global->GetValue(name) = text;
        changes.push_back(GlobalChange(name, text));
    }
    AppendRecords(folder, changes);
}

// An index container without physical indexes whose commit marker lies in
// the configuration folder, with the instance as its commit participant.
// It commits only when asked (Flush).
inline Vorsk::SmartPtr<KeywordIndexEngineContainer> ContainerFor(Instance& instance, const ConfigFolder& folder,
                                                                 const std::string& indexFolder,
                                                                 const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder.Folder().substr(0, folder.Folder().size() - 1)));
    config.SetIndexFilesPath(Platform::WidenUtf8(indexFolder));
    config.SetTransactionsUpdateFrequency(3600);
    config.SetEnableLinksRankingEngine(false);
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container(new KeywordIndexEngineContainer(config, log));
    container->AddCommitWrapper(Vorsk::SmartPtr<CommitWrapper>(new CommitWrapperT<Instance>(&instance)));
    return container;
}

// One change of any kind.
inline RequestChangeConfig::ChangeConfig Change(RequestChangeConfig::ChangeConfigAction action,
                                                const std::u16string& path, const std::u16string& name,
                                                const std::u16string& value = std::u16string(),
                                                const std::u16string& type = std::u16string())
{
    RequestChangeConfig::ChangeConfig change;
    change.Action(action);
    change.Path(path);
    change.Name(name);
    change.Value(value);
    change.Type(type);
    return change;
}

// A client of the instance pipe through the connector, as the
// administration objects are, under the test's own account.
class ConfigClient {
public:
    explicit ConfigClient(const std::string& pipeName)
    {
        const std::string host = ".";
        const std::u16string text = u"configuration test";
        CreateClientPipe connector(CreatePipePool(), pipeName, host, false, text);
        m_Pipe = connector.GetClientPipe();
        Vorsk::BinaryStream stream(*m_Pipe);
        RequestConnect connect;
        connect.SetInvisible(true);
        stream << connect;
        m_Pipe->EndMessage();
    }
    ~ConfigClient()
    {
        try {
            Vorsk::BinaryStream stream(*m_Pipe);
            stream << static_cast<std::uint32_t>(InstanceMessages::END_OF_CONVERSATION);
            m_Pipe->EndMessage();
        } catch (const Vorsk::BaseException&) {
        }
    }
    ConfigClient(const ConfigClient&) = delete;
    ConfigClient& operator=(const ConfigClient&) = delete;

    template <class Result, class Request>
    Result Ask(std::uint32_t code, const Request& request)
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << code << request;
        m_Pipe->EndMessage();
        Result result;
        stream >> result;
        m_Pipe->EndMessage();
        return result;
    }

    ResultChangeConfig ChangeConfig(const std::vector<RequestChangeConfig::ChangeConfig>& changes)
    {
        RequestChangeConfig request;
        for (const RequestChangeConfig::ChangeConfig& change : changes)
            request.AddChange(change);
        return Ask<ResultChangeConfig>(InstanceMessages::ChangeConfig, request);
    }
    ResultRetrieveConfigSection RetrieveSection(const std::u16string& path)
    {
        RequestRetrieveConfigSection request;
        request.SetSection(path);
        return Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveConfigSection, request);
    }
    ResultRetrieveConfigSection RetrieveDefaults(const std::u16string& path)
    {
        RequestRetrieveDefaultsAndInstances request;
        request.SetSection(path);
        return Ask<ResultRetrieveConfigSection>(InstanceMessages::RetrieveDefaultsAndInstances, request);
    }

private:
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
};

} // namespace Tolvan::Testing
