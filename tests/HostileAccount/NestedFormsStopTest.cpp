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

// Whether a PDF reader of the service `service` (the child of its
// conversion module) runs.
bool ServiceReadsAPDF(pid_t service)
{
    return !PDFReadersOfService(service).empty();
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
