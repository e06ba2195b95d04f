// The container settings the URI store reads: folders, the three URI store
// sizes with their bounds, validation and copies.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

namespace {

using Tolvan::KeywordIndexEngineContainerConfig;

// Supplies both folders, because the size setters throw on a config without them. The folders
// needn't exist: a missing index folder is accepted in the folder test below.
KeywordIndexEngineContainerConfig ContainerConfigWithFolders()
{
    KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(u"/srv/kyto/config");
    config.SetIndexFilesPath(u"/srv/kyto/index");
    return config;
}

// Sizes are set in KiB and read back in bytes. Values past the upper bound are cut down to it
// without an error, while zero is refused.
TEST(KeywordIndexEngineContainerConfig, DefaultsAndBounds)
{
    KeywordIndexEngineContainerConfig config = ContainerConfigWithFolders();
    EXPECT_EQ(config.GetURICacheSize(), 65536u);
    EXPECT_EQ(config.GetURIInfoGrowSize(), 262144u);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 1048576u);
    // 2097152 KiB would be 2147483648 bytes; the getter gives the bound of 1073741824, which is 1
    // GiB.
    config.SetURICacheSize(2097152); // 2 GiB
    EXPECT_EQ(config.GetURICacheSize(), 1073741824u);
    config.SetURIInfoGrowSize(0xFFFFFFFFu); // does not wrap
    EXPECT_EQ(config.GetURIInfoGrowSize(), 26214400u);
    // 20 MiB asked for, 10 MiB given.
    config.SetURIInfoCacheSize(20480);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 10485760u);
    // A small value isn't raised: 4 KiB comes back as 4096 bytes.
    config.SetURIInfoCacheSize(4);
    EXPECT_EQ(config.GetURIInfoCacheSize(), 4096u);
    try {
        config.SetURICacheSize(0);
        ADD_FAILURE();
    } catch (const Tolvan::KIEInvalidConfiguration& error) {
        EXPECT_EQ(error.What(), u"The configuration of the index engine is invalid.");
    }
    // The setter stores the value before it validates, so the refused zero stays in the config
    // after the exception.
    EXPECT_EQ(config.GetURICacheSize(), 0u);
}

TEST(KeywordIndexEngineContainerConfig, FoldersAreNeededAndTested)
{
    KeywordIndexEngineContainerConfig empty;
    EXPECT_THROW(empty.SetURIInfoGrowSize(512), Tolvan::KIEInvalidConfiguration);
    // The size was valid and is kept (512 * 1024); the exception came from the missing folders.
    EXPECT_EQ(empty.GetURIInfoGrowSize(), 524288u);

    const Vorsk::Testing::ScratchDirectory folder;
    KeywordIndexEngineContainerConfig config;
    const std::string file = folder.Create("plain", "x");
    try {
        // The path names a plain file, and the error must carry that path.
        config.SetIndexFilesPath(Platform::WidenUtf8(file));
        ADD_FAILURE();
    } catch (const Tolvan::KIEInvalidIndexPath& error) {
        EXPECT_EQ(error.What(), u"Invalid path for the index engine (path: " + Platform::WidenUtf8(file) + u").");
    }
    // As with the sizes, a refused path stays set.
    EXPECT_EQ(config.GetIndexFilesPathAsString(), file);
    // A folder that doesn't exist yet is accepted; a throw here would fail the test.
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.File("missing")));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.Path()));
    EXPECT_EQ(config.GetIndexFilesPathAsString(), folder.Path());
}

// Copying and assigning carry over folders and sizes, and an assigned config can be locked and
// read by itself. Equal configs pass as a running change.
TEST(KeywordIndexEngineContainerConfig, CopiesAndRunningChanges)
{
    KeywordIndexEngineContainerConfig config = ContainerConfigWithFolders();
    config.SetURIInfoCacheSize(2048);
    const KeywordIndexEngineContainerConfig copy(config);
    EXPECT_TRUE(copy.ValidRunningModifications(config));
    EXPECT_EQ(copy.GetURIInfoCacheSize(), 2097152u);
    KeywordIndexEngineContainerConfig other;
    other = config;
    other.ReadLock();
    EXPECT_EQ(other.GetIndexFilesPath(), u"/srv/kyto/index");
    EXPECT_EQ(other.GetConfigPathAsString(), "/srv/kyto/config");
    other.ReadUnlock();
    // Changing the cache size from 2048 to 1024 KiB is enough to make the config unfit for a
    // running change.
    other.SetURIInfoCacheSize(1024);
    EXPECT_FALSE(other.ValidRunningModifications(config));
}

} // namespace
