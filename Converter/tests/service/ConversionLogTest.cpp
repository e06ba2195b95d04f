// The conversion module's log switch through a real stand-alone service (the
// service program over a test hive, set up by first-time setup, given a file
// source over one document and asked to crawl it): with
// KYTO_ENABLE_PROXY_CONVERSION_LOG_TO_FILE.FLAG in the service's flag
// directory the module, which runs under the converter account when the
// service is root, writes its log in its working folder (the instance's cache
// folder) and the document is converted and found; nothing is written in the
// flag directory, which is the service's own.

#include "StandaloneInstance.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>
#include <Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ConverterServiceTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;

const char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
const char FLAG[] = "KYTO_ENABLE_PROXY_CONVERSION_LOG_TO_FILE.FLAG";

// The names of the files in `folder`.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(ConversionLog, TheModuleLogsInItsWorkingFolderWhenSwitchedOn)
{
    StandaloneInstance instance;
    const std::string flags = instance.Folder().File("flags");
    Vorsk::Testing::WriteFile(flags + "/" + FLAG, "");
    ASSERT_TRUE(instance.Start());
    ASSERT_EQ(instance.SetUp(), "no error") << instance.Errors();
    const std::string share = instance.Folder().File("share");
    std::filesystem::create_directory(share);
    Vorsk::Testing::WriteFile(share + "/notes.txt", "Notes\nthe heron waits by the water\n");
    ASSERT_EQ(instance.AddPhysicalIndex(3, u"Notes", share), "no error") << instance.Errors();
    ASSERT_TRUE(instance.RefreshUntilFound(SOURCE, u"heron", 3, 1)) << instance.Errors();

    // The log, written by the module's account in the cache folder, holds
    // the conversion; entries reach it as they close.
    Platform::UserAccount account;
    ASSERT_EQ(ZorvoConvertersNS::ProxyModuleProcess::ProgramAccount(Platform::ConverterAccountName(), account), 0);
    std::string log;
    EXPECT_TRUE(StandaloneInstance::WaitUntil([&] {
        for (const std::string& name : FilesIn(instance.CacheFolder()))
            if (name.rfind("ConversionLog_", 0) == 0 && name.ends_with(").txt"))
                log = instance.CacheFolder() + "/" + name;
        return !log.empty() && Vorsk::Testing::ReadFile(log).find("notes.txt") != std::string::npos;
    })) << log << "\n" << Vorsk::Testing::ReadFile(log);
    struct stat status;
    ASSERT_EQ(::stat(log.c_str(), &status), 0) << log;
    EXPECT_EQ(status.st_uid, account.uid);
    EXPECT_EQ(FilesIn(flags), std::vector<std::string>{FLAG});
}

} // namespace
} // namespace ConverterServiceTesting
