#pragma once
// Tools of the configuration transaction tests: the files of an instance's
// configuration folder as they stand, a change made the way a change
// request makes it (in memory, then recorded in "config.trn"), and an index
// container with the instance as its commit participant.

#include "InstanceTestSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/Instance.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <Tolvan/CommitWrapper.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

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
    Vorsk::ByteStreamBuf records;
    Vorsk::BinaryStream stream(records);
    for (const RequestChangeConfig::ChangeConfig& change : changes)
        stream << change;
    std::ofstream file(folder.Transaction(), std::ios::binary | std::ios::app);
    file << records.Bytes();
    file.flush();
    ::chmod(folder.Transaction().c_str(), 0600);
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

} // namespace Tolvan::Testing
