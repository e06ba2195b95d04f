// A conversion module that documents took over, end to end: a real
// stand-alone service whose module is the module program's test build (its
// test converters do what a hostile document would make a module do),
// installed beside a copy of the conversion library. A document whose
// module reports progress for ever fails at the conversions' deadline (the
// global setting ConversionDeadline, here 3 s) however much it talks; one
// whose module reports a million links is indexed with its words and the
// first 100000 links; the log says so each time, and the service goes on
// converting the other documents, those that come after included. The
// module runs in a session of its own, not the service's.
//
// The deadline bounds a conversion whole, the sending and reading of its
// result included, and a million links cost the module and the service
// seconds of work on a loaded machine: the flood converts once the talker
// is done, under the default deadline, so that it is held to its bounds of
// links, not raced against a deadline set for the talker.

#include "ModuleServiceSupport.h"
#include "StandaloneInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace ZorvoConverters::ServiceTesting {
namespace {

using Tolvan::Testing::StandaloneInstance;


class ModuleBoundary : public testing::Test {
protected:
    void TearDown() override
    {
        // The service's log tells what became of each document.
        if (HasFailure() && m_Instance)
            std::cout << "The service's log:\n" << LogLinesHolding(m_Instance->LogFilesPath(), "") << std::flush;
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Instance.reset();
        ::unsetenv("LD_LIBRARY_PATH");
        if (!m_Saved.empty())
            ::setenv("LD_LIBRARY_PATH", m_Saved.c_str(), 1);
    }

    // A folder with a copy of the conversion library and the module's test
    // build as its "KytoConverter", which the service then starts.
    void Install()
    {
        const std::string folder = m_Scratch.File("lib");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ZORVO_CONVERSION_LIBRARY,
                                   folder + "/" + std::filesystem::path(ZORVO_CONVERSION_LIBRARY).filename().string());
        std::filesystem::copy_file(KYTO_CONVERTER_TEST_MODULE, folder + "/KytoConverter");
        ASSERT_EQ(::chmod((folder + "/KytoConverter").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(m_Scratch.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (const char* saved = std::getenv("LD_LIBRARY_PATH"))
            m_Saved = saved;
        ::setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
    }

    // The lines of the instance's log files that hold `text`, once one does
    // (at most StandaloneInstance::WAIT).
    std::string Logged(const std::string& text) const
    {
        std::string lines;
        StandaloneInstance::WaitUntil([&] {
            lines = LogLinesHolding(m_Instance->LogFilesPath(), text);
            return !lines.empty();
        });
        return lines;
    }

    std::uint32_t Found(const std::string& word) const
    {
        return m_Instance->Query(Platform::WidenUtf8(word), INDEX).TotalResults();
    }

    // Commits until each word finds its document (at most
    // StandaloneInstance::WAIT).
    bool AllFound(const std::vector<std::string>& words) const
    {
        return StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            for (const std::string& word : words)
                if (Found(word) != 1)
                    return false;
            return true;
        });
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Saved;
};

TEST_F(ModuleBoundary, AModuleThatTalksForEverOrFloodsLinksIsHeldToItsBounds)
{
    ASSERT_NO_FATAL_FAILURE(Install());
    m_Instance = std::make_unique<StandaloneInstance>();
    ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
    ASSERT_EQ(m_Instance->SetGlobalValues({{u"ConversionDeadline", u"3"}}), "no error") << m_Instance->Errors();

    const std::string share = m_Instance->Folder().File("share");
    std::filesystem::create_directories(share);
    const std::string staging = m_Instance->Folder().File("staging");
    std::filesystem::create_directories(staging);
    const auto put = [&](const std::string& name, const std::string& text) {
        Vorsk::Testing::WriteFile(staging + "/" + name, text);
        std::filesystem::rename(staging + "/" + name, share + "/" + name);
    };
    const auto refresh = [&] {
        return StandaloneInstance::WaitUntil([&] { return m_Instance->RefreshSource(SOURCE) == "no error"; });
    };
    put("forever.txt", "#proxy-test talk 20\n" + OwnWord(1, 0) + "\n");
    std::vector<std::string> plain;
    for (std::uint64_t i = 2; i < 8; ++i) {
        plain.push_back(OwnWord(1, i));
        put("plain-" + std::to_string(i) + ".txt", "Notes " + plain.back() + "\n" + Body(i, 4));
    }
    ASSERT_EQ(m_Instance->AddPhysicalIndex(INDEX, u"Boundary", share), "no error") << m_Instance->Errors();
    ASSERT_TRUE(refresh());

    // The module, in a session of its own.
    const pid_t service = m_Instance->Program().ProcessID();
    pid_t module = 0;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
        const auto children = ChildrenRunning(service, "KytoConverter");
        module = children.empty() ? 0 : children.front().pid;
        return module != 0;
    }));
    EXPECT_NE(::getsid(module), ::getsid(service));
    EXPECT_EQ(::getsid(module), module);

    // The talker ends at the deadline, and the log says it was the deadline.
    const std::string deadline = Logged("The conversion went on past its deadline of 3 seconds");
    EXPECT_NE(deadline.find("forever.txt"), std::string::npos) << deadline;
    EXPECT_TRUE(AllFound(plain)) << m_Instance->Errors();
    EXPECT_EQ(Found(OwnWord(1, 0)), 0u);

    // The flood keeps its words, and the log says the links were cut.
    ASSERT_EQ(m_Instance->SetGlobalValues({{u"ConversionDeadline", u"600"}}), "no error") << m_Instance->Errors();
    put("links.txt", "#proxy-test links 1000000\n" + OwnWord(1, 1) + " a page of links\n");
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(AllFound({OwnWord(1, 1)})) << m_Instance->Errors();
    const std::string links = Logged("reported 1000000 links: the first 100000 are kept, the others dropped");
    EXPECT_NE(links.find("links.txt"), std::string::npos) << links;

    // Documents that come after convert as well.
    std::vector<std::string> later;
    for (std::uint64_t i = 0; i < 4; ++i) {
        later.push_back(OwnWord(2, i));
        put("later-" + std::to_string(i) + ".txt", "Later " + later.back() + "\n" + Body(100 + i, 4));
    }
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(AllFound(later)) << m_Instance->Errors();
    EXPECT_TRUE(m_Instance->Program().Running()) << m_Instance->Errors();
}

} // namespace
} // namespace ZorvoConverters::ServiceTesting
