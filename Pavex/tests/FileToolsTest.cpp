// File tools: scheduled renames and deletes written as "[rename]" lines,
// deleting read-only files, path name forms and module file names; and the
// command-line split.

#include "PavexTestSupport.h"

#include <Pavex/PavexFiles.h>
#include <Pavex/PavexTextFitting.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FileToolsTest : public PavexTesting::ThrowingContracts {
protected:
    FileToolsTest() { ::setenv("STATE_DIRECTORY", m_Folder.File("state").c_str(), 1); }
    ~FileToolsTest() override { ::unsetenv("STATE_DIRECTORY"); }
    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(FileToolsTest, TwoScheduledDeletesStartTheRenameSection)
{
    EXPECT_EQ(Pavex::PendingOperationsFile(), m_Folder.File("state/PendingFileOperations.ini"));
    Pavex::DeleteFileOnReboot("/opt/kyto/libToolbar.so");
    Pavex::DeleteFileOnReboot("/opt/kyto/Toolbar.xml");
    EXPECT_EQ(ReadText(Pavex::PendingOperationsFile()),
              "\n[rename]\nNUL=/opt/kyto/libToolbar.so\nNUL=/opt/kyto/Toolbar.xml\n");
    Pavex::RenameFileOnReboot("/opt/kyto/new.so", "/opt/kyto/old.so");
    EXPECT_EQ(ReadText(Pavex::PendingOperationsFile()),
              "\n[rename]\nNUL=/opt/kyto/libToolbar.so\nNUL=/opt/kyto/Toolbar.xml\n/opt/kyto/old.so=/opt/kyto/new.so\n");
    PAVEX_EXPECT_THROW_TEXT(Pavex::DeleteFileOnReboot(""), Pavex::EPavexAssertionFailed, "PRE: AFile <> ''");
    PAVEX_EXPECT_THROW_TEXT(Pavex::RenameFileOnReboot("", "x"), Pavex::EPavexAssertionFailed, "PRE: ASourceFile <> ''");
}

TEST_F(FileToolsTest, ANewLineGoesToTheEndOfTheRenameBlock)
{
    struct Case {
        const char* before;
        const char* after;
    };
    for (const Case& c : {
             // Another section right after: the line goes after its lines, at the end.
             Case{"[Rename]\nNUL=a\n[other]\nx=1\n", "[Rename]\nNUL=a\n[other]\nx=1\nNUL=b\n"},
             // ... or at the first empty line.
             Case{"[rename]\nNUL=a\n[other]\nx=1\n\n[last]\n", "[rename]\nNUL=a\n[other]\nx=1\nNUL=b\n\n[last]\n"},
             // The usual block ends with an empty line.
             Case{"[rename]\nNUL=a\n\n[other]\n", "[rename]\nNUL=a\nNUL=b\n\n[other]\n"},
             Case{"[boot]\nshell=x\n", "[boot]\nshell=x\n\n[rename]\nNUL=b\n"},
         })
        EXPECT_EQ(Pavex::AddRenameLine(c.before, "NUL", "b"), c.after) << c.before;
}

TEST_F(FileToolsTest, DeletingAReadOnlyFile)
{
    const std::string file = m_Folder.Create("locked.txt", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(Pavex::DeleteFileNow(file), 0);
    EXPECT_NE(::access(file.c_str(), F_OK), 0);
    EXPECT_EQ(Pavex::DeleteFileNow(file), ENOENT);
    // Clearing the read-only state keeps the other mode bits.
    const std::string other = m_Folder.Create("other.txt", "x");
    ASSERT_EQ(::chmod(other.c_str(), 0544), 0);
    Pavex::RemoveReadOnly(other);
    struct stat status;
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0744u);
    PAVEX_EXPECT_THROW_TEXT(Pavex::RemoveReadOnly(m_Folder.File("none")), Pavex::EPavexAssertionFailed,
                            "PRE: FileExists(AFileName) or DirectoryExists(IncludeTrailingPathDelimiter(AFileName))");
}

TEST_F(FileToolsTest, PathNamesAndModuleFiles)
{
    const std::string missing = m_Folder.File("no/such/part/file.txt");
    EXPECT_EQ(Pavex::LongPathOf(missing), missing);
    EXPECT_EQ(Pavex::ShortPathOf(missing), missing);
    EXPECT_EQ(Pavex::ShortPathName(missing), missing);
    EXPECT_THROW(Pavex::ShortPathName(""), Pavex::EGetShortFileName);
    EXPECT_THROW(Pavex::ShortPathName(std::string(261, 'a')), Pavex::EGetShortFileName);
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    EXPECT_EQ(Pavex::ModuleFileName(nullptr, true), self);
    // The library's own file.
    const std::string library = Pavex::ThisModuleFileName(true);
    EXPECT_EQ(library.front(), '/');
    EXPECT_NE(library.find("Pavex"), std::string::npos) << library;
}

TEST(SplitCommandLineTest, EveryKindOfCommandLine)
{
    struct Case {
        const char* line;
        const char* executable;
        const char* arguments;
    };
    for (const Case& c : {
             Case{"\"C:\\Program Files\\Browser\\app.exe\" -nohome", "C:\\Program Files\\Browser\\app.exe", "-nohome"},
             Case{"C:\\Tools\\run -x", "C:\\Tools\\run", "-x"},
             Case{"run -x", "run", "-x"},
             // Cut after the first ".exe", the character after it included.
             Case{"C:\\my.exe.files\\tool.exe -a", "C:\\my.exe.", "files\\tool.exe -a"},
             Case{"C:\\Browser\\app.EXE", "C:\\Browser\\app.EXE", ""},
             Case{"app", "app", ""},
             Case{"\"C:\\A B\\run\" -new %1", "C:\\A B\\run", "-new %1"},
             Case{"\"C:\\A B\\run", "C:\\A B\\run", ""},
             Case{"/opt/My Browser/run --new-tab", "/opt/My Browser/run", "--new-tab"},
             Case{"/usr/bin/browser %s", "/usr/bin/browser", "%s"},
             Case{"", "", ""},
         }) {
        std::string executable = "?";
        std::string arguments = "?";
        Pavex::SplitCommandLine(c.line, executable, arguments);
        EXPECT_EQ(executable, c.executable) << c.line;
        EXPECT_EQ(arguments, c.arguments) << c.line;
    }
}

} // namespace
