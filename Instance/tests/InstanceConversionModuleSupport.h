#pragma once
// The conversion module of the tests that convert through it. Its manager
// is made once in a process, by the first converter made, and keeps the
// documents' temporary folder and the module's account of that moment for
// the rest of the process. A test that starts an instance over its own
// folders, first in the program, would leave the manager a folder that goes
// with that test (and, as root, an account that cannot write in the next
// test's folder): every later conversion would find no temporary folder and
// the local converter would stop. So the program makes the manager before
// any test, over one folder that lasts as long as the program, prepared for
// the module's account as the instances' starts prepare their cache folders.

#include <KytoInstance/ConversionFolders.h>

#include <Converter/Converter.h>
#include <Converter/ConvertersConfig.h>
#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace Tolvan::Testing {

// The module's temporary folder, the whole program's.
inline const Vorsk::Testing::ScratchDirectory& ConversionModuleFolder()
{
    static const Vorsk::Testing::ScratchDirectory folder;
    return folder;
}

// The module is `program`, run as root under `account`, converting in
// ConversionModuleFolder(); its manager is made now. Once in a process.
inline void MakeConversionModuleManager(const std::string& program, const char* account)
{
    static const bool made = [&] {
        Converter::UseConversionModule(program);
        const std::string& folder = ConversionModuleFolder().Path();
        // As root the module runs under `account`; the folder is the
        // account's as an instance's start makes it.
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            ::setenv("KYTO_CONVERT_USER", account, 1);
            PrepareConversionFolder(folder);
        }
        const std::string before = Document::GetTemporaryPath();
        Document::SetTemporaryPath(folder);
        { const Converter first(ConvertersConfig(), VorskThread::ThreadPriority::NORMAL); }
        Document::SetTemporaryPath(before);
        return true;
    }();
    (void)made;
}

// Before any test of the program: the module of the build, its manager made.
class ConversionModuleEnvironment : public ::testing::Environment {
public:
    ConversionModuleEnvironment(std::string program, const char* account)
        : m_Program(std::move(program)), m_Account(account)
    {
    }
    void SetUp() override { MakeConversionModuleManager(m_Program, m_Account); }

private:
    std::string m_Program;
    const char* m_Account;
};

} // namespace Tolvan::Testing
