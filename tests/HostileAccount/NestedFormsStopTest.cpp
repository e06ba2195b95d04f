// A stop of the service while a PDF page of forms nested 9 deep (hours of
// reading) converts: the service exits within its usual stop time, its
// conversion ended with the stop rather than waited for.

#include "ConvertersTestNestedForms.h"
#include "HostileAccountSupport.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace HostileAccount::Testing {
namespace {

// The parent process of `pid`, and its name; -1 once it is gone.
pid_t ParentOf(pid_t pid, std::string* name = nullptr)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (name != nullptr)
        *name = line.substr(open + 1, close - open - 1);
    pid_t parent = -1;
    char state = 0;
    std::istringstream(line.substr(close + 2)) >> state >> parent;
    return parent;
}

// Whether a PDF reader of the service `service` (the child of its
// conversion module) runs.
bool ServiceReadsAPDF(pid_t service)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command;
        const pid_t module = ParentOf(std::stoi(name), &command);
        if (command == "KytoPDFReader" && module > 0 && ParentOf(module) == service)
            return true;
    }
    return false;
}

TEST_F(HostileAccountTest, AStopWithAPDFOfNestedFormsConvertingEndsTheServiceWithinTenSeconds)
{
    std::ofstream(m_Documents + "/bomb.pdf") << ZorvoConverters::Testing::NestedFormsPDF("bombfirstpage", 9);
    std::ofstream(m_Documents + "/note.txt") << "The plover runs along the tide line.\n";
    ASSERT_EQ(IndexDocuments(1), "");
    const pid_t service = m_Instance->Program().ProcessID();
    // The bomb is being read.
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return ServiceReadsAPDF(service); }));
    const auto stopped = std::chrono::steady_clock::now();
    m_Instance->Program().Signal(SIGTERM);
    EXPECT_EQ(m_Instance->Program().Wait(), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 10.0);
}

} // namespace
} // namespace HostileAccount::Testing
