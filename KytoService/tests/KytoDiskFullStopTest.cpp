// A stand-alone run with one of its folders on a small volume of its own (a
// tmpfs, in a private mount namespace): when the volume runs short the run
// stops, as an emergency, and ends with a failure (KytoService::
// STANDALONE_FAILED, exit status 255) whose text names the folder: a
// configuration change that finds the configuration folder's volume full,
// and the data folder's volume filled below the minimum after a change.

#include "StandaloneInstance.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace KytoServiceNS::Testing::DiskFullStop {

using Tolvan::Testing::StandaloneInstance;

// A run that fails exits so (KytoService::STANDALONE_FAILED).
constexpr int FAILED_RUN = 255;

// Fills the volume of `folder` but for `left` bytes with a file of its own.
bool FillVolume(const std::string& folder, std::uint64_t left)
{
    struct statvfs volume{};
    if (::statvfs(folder.c_str(), &volume) != 0)
        return false;
    const std::uint64_t room = std::uint64_t{volume.f_bavail} * volume.f_frsize;
    if (room <= left)
        return true;
    const int descriptor = ::open((folder + "/filler").c_str(), O_CREAT | O_WRONLY, 0600);
    if (descriptor < 0)
        return false;
    const bool filled = ::posix_fallocate(descriptor, 0, static_cast<off_t>(room - left)) == 0;
    ::close(descriptor);
    return filled;
}

struct Shortage {
    const char* name;
    std::uint64_t volume;
    // The folder of the instance that lies on the volume.
    std::string (*folder)(const StandaloneInstance& instance);
    // What happens once the instance is set up; false when it cannot.
    std::function<bool(StandaloneInstance& instance, const std::string& folder)> run;
    // The text the failure begins with, before the folder's name.
    const char* reason;
};

const Shortage SHORTAGES[] = {
    {"a configuration change on a full volume", 1 << 20,
     [](const StandaloneInstance& instance) { return instance.ConfigFolder(); },
     [](StandaloneInstance& instance, const std::string& folder) {
         if (!FillVolume(folder, 0))
             return false;
         // The change cannot be written: its answer says so, then the run
         // stops (the conversation may end with it).
         Tolvan::RequestChangeConfig request;
         Tolvan::RequestChangeConfig::ChangeConfig change;
         change.Action(Tolvan::RequestChangeConfig::SetValue);
         change.Path(u"/Kyto/Global");
         change.Name(u"WebUserAgent");
         change.Value(std::u16string(20000, u'z'));
         request.AddChange(change);
         auto client = instance.Client();
         const std::string answer = KytoServiceNS::Testing::AnswerError(
             client->Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request));
         return answer.find("No space left on device") != std::string::npos;
     },
     "The system is about to shutdown because there is no more available disk space on "},
    {"the data folder's volume filled below the minimum after a change", 112 << 20,
     [](const StandaloneInstance& instance) { return instance.DataFolder(); },
     [](StandaloneInstance& instance, const std::string& folder) {
         // The minimum lowered to 50 MiB; then another writer leaves 40.
         return instance.SetGlobalValues({{u"MinimumDiskSpace", u"51200"}}) == "no error" &&
                FillVolume(folder, 40 << 20);
     },
     "The system is about to shutdown because the available disk space is getting low on "},
};

TEST(DiskFullStop, AShortageOfDiskEndsTheRunWithAFailureThatNamesTheFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a folder's volume needs root";
    for (const Shortage& shortage : SHORTAGES) {
        SCOPED_TRACE(shortage.name);
        const Vorsk::Testing::VolumeResult result =
            Vorsk::Testing::RunOnSmallVolume(shortage.volume, [&shortage](const std::string& volume) {
                const auto failed = [](const std::string& what) {
                    std::fprintf(stderr, "failed: %s\n", what.c_str());
                    return false;
                };
                try {
                StandaloneInstance instance;
                const std::string folder = shortage.folder(instance);
                if (::mkdir(folder.c_str(), 0750) != 0 || ::chmod(volume.c_str(), 0750) != 0 ||
                    ::mount(volume.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return failed("the folder on the volume");
                const std::string setup = instance.StartAndSetUp();
                if (setup != "no error")
                    return failed("setup: " + setup);
                if (!shortage.run(instance, folder))
                    return failed("the shortage");
                const int status = instance.Wait();
                const std::string errors = instance.Errors();
                if (instance.Program().Running())
                    instance.Kill();
                ::umount2(folder.c_str(), MNT_DETACH);
                if (status != FAILED_RUN)
                    return failed("exit status " + std::to_string(status) + "\n" + errors);
                if (errors.find(shortage.reason + folder) == std::string::npos)
                    return failed("the reason\n" + errors);
                return true;
                } catch (const Vorsk::BaseException& error) {
                    return failed(error.WhatUtf8());
                } catch (const std::exception& error) {
                    return failed(error.what());
                }
            });
        if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
            GTEST_SKIP() << "no private mount namespace here";
        EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
    }
}

} // namespace KytoServiceNS::Testing::DiskFullStop
