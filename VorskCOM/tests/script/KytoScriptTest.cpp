// The script runner: its reading of script files, and the program run as an
// administrator runs it, over a test hive: registering a module, scripts
// that create its objects, print, take words and quit, and every failure
// with its exit status and its text.

#include "ScriptText.h"

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <Platform/ComResultText.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Checks the decoding of script files by calling DecodeScriptText, and the rest by starting the
// built runner as a child process and judging its exit status, output and error text. The fixture
// points KYTO_REGISTRY_DIR at a folder of its own for the length of one test, and the children
// inherit it through environ, so what one run registers is seen by the next. RunProgram and
// RunOnTerminal run to the end, while StartScript and FinishScript leave a script running in
// between. A script that creates the library's objects needs a run with -RegServer before it.
extern char** environ;

namespace {

using VorskCOM::Script::DecodeScriptText;
using VorskCOM::Script::ScriptTextError;

// ---- Script files ----

struct TextCase {
    const char* name;
    std::string bytes;
    bool decodes;
    std::u16string code;     // when it decodes
    std::uint32_t line = 0;  // when it does not
};

TEST(ScriptText, DecodesUtf8AndNamesTheLineOfBytesThatAreNot)
{
    const std::vector<TextCase> cases{
        {"plain", "var a = 1;\nvar b;\n", true, u"var a = 1;\nvar b;\n"},
        {"byte-order mark dropped", "\xEF\xBB\xBFx", true, u"x"},
        {"mark alone", "\xEF\xBB\xBF", true, u""},
        {"empty", "", true, u""},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, u"\u00E9\u20AC\U0001F600"},
        {"a Latin-1 byte on line 3", "a\nb\n\xE9t\xE9\n", false, u"", 3},
        {"an overlong slash", "ok\n\xC0\xAF", false, u"", 2},
        {"an encoded surrogate", "\xED\xA0\x80", false, u"", 1},
        {"past U+10FFFF", "x\n\n\n\xF4\x90\x80\x80", false, u"", 4},
        {"cut at the end", "one\ntwo \xE2\x82", false, u"", 2},
        {"a lone continuation byte after the mark", "\xEF\xBB\xBF\n\x80", false, u"", 2},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that decoding replaces the text and does not add to it; for
        // empty input it has to come back empty.
        std::u16string code = u"left over";
        ScriptTextError error;
        EXPECT_EQ(DecodeScriptText(c.bytes, code, error), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_EQ(error.line, c.line);
            EXPECT_NE(error.reason.find("line " + std::to_string(c.line)), std::string::npos) << error.reason;
        }
    }
}

// ---- The program ----

struct ProgramRun {
    // Stays -1 when the program did not start or ended by a signal; an exit status is 0 to 255, so
    // the two cannot be confused.
    int status = -1;
    std::string output;
    std::string errors;
};

class KytoScriptProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* saved = std::getenv("KYTO_REGISTRY_DIR"))
            m_SavedRegistry = saved;
        // The folder is named here and not created; RegistrationRefusesModulesOthersMayChange
        // relies on no hive being there until a module registers.
        m_Registry = m_Folder.File("registry");
        ::setenv("KYTO_REGISTRY_DIR", m_Registry.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_SavedRegistry.empty())
            ::unsetenv("KYTO_REGISTRY_DIR");
        else
            ::setenv("KYTO_REGISTRY_DIR", m_SavedRegistry.c_str(), 1);
    }

    // The program's words, `words` after its path, and their argument vector.
    struct Command {
        explicit Command(const std::vector<std::string>& words) : all{KYTO_SCRIPT_PROGRAM}
        {
            // The words are complete before the loop takes pointers into them; a later insert
            // could move the strings and leave argv dangling.
            all.insert(all.end(), words.begin(), words.end());
            for (std::string& word : all)
                argv.push_back(word.data());
            argv.push_back(nullptr);
        }
        // Must stay alive and unchanged while argv is in use, since argv points into it; a copied
        // Command would point into the original.
        std::vector<std::string> all;
        std::vector<char*> argv;
    };

    // Runs the program with `words` to its end.
    ProgramRun RunProgram(const std::vector<std::string>& words)
    {
        // The counter goes up before use, so the first run writes run1.out and run1.err and no run
        // of a test overwrites another's.
        const std::string files = m_Folder.File("run" + std::to_string(++m_Runs));
        Command command(words);
        std::vector<char*>& argv = command.argv;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // With /dev/null as input the program cannot wait for, or eat, what is typed at the
        // terminal the tests run on.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Files and not pipes: the output is read after the program has ended, and a full pipe
        // would stop the program before that.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (files + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (files + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t process = -1;
        ProgramRun run;
        if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            // WEXITSTATUS has a meaning after a normal exit alone, so an end by a signal is left
            // as -1.
            if (::waitpid(process, &status, 0) == process && WIFEXITED(status))
                run.status = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        run.output = Vorsk::Testing::ReadFile(files + ".out");
        run.errors = Vorsk::Testing::ReadFile(files + ".err");
        return run;
    }
    // Runs the program with `words` on a terminal of its own (both streams
    // on it, no output processing, so the bytes read are those written).
    ProgramRun RunOnTerminal(const std::vector<std::string>& words)
    {
        Command command(words);
        std::vector<char*>& argv = command.argv;
        // cfmakeraw switches off output processing, without which the terminal would turn LF into
        // CR LF and the search for stray CRs would fail.
        termios raw{};
        ::cfmakeraw(&raw);
        int terminal = -1;
        ProgramRun run;
        // The child gets the new terminal as input, output and error and execs at once; status 127
        // says that the exec failed.
        const pid_t process = ::forkpty(&terminal, nullptr, &raw, nullptr);
        if (process == 0) {
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
        if (process < 0)
            return run;
        char buffer[4096];
        // Reads to the end before waiting: a child that fills the terminal's buffer would block,
        // and waitpid would not return. A read broken off by a signal is tried again.
        for (;;) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got > 0)
                run.output.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                break; // EIO once the program and its terminal are gone
        }
        ::close(terminal);
        int status = 0;
        if (::waitpid(process, &status, 0) == process && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        return run;
    }
    // Runs the script `code` with `words` after its path.
    ProgramRun RunScript(const std::string& code, const std::vector<std::string>& words = {})
    {
        // m_Runs + 1 is the number RunProgram is about to give this run, so script2.js goes with
        // run2.out; ScriptErrorsNameTheirLine relies on that name.
        const std::string path = m_Folder.Create("script" + std::to_string(m_Runs + 1) + ".js", code);
        std::vector<std::string> all{path};
        all.insert(all.end(), words.begin(), words.end());
        return RunProgram(all);
    }

    // Starts the script `code` (saved as `name`) without waiting for it.
    pid_t StartScript(const std::string& name, const std::string& code)
    {
        // The name is also the key: output goes to the script's path plus ".out" and ".err", where
        // OutputOf and FinishScript look for it. Scripts running together need different names,
        // and each needs one FinishScript to reap it.
        const std::string path = m_Folder.Create(name, code);
        std::vector<std::string> all{KYTO_SCRIPT_PROGRAM, path};
        std::vector<char*> argv{all[0].data(), all[1].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (path + ".out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (path + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t process = -1;
        if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            process = -1;
        posix_spawn_file_actions_destroy(&actions);
        return process;
    }
    // What the script started as `name` printed so far.
    std::string OutputOf(const std::string& name) { return Vorsk::Testing::ReadFile(m_Folder.File(name) + ".out"); }
    // Waits for the script started as `name` to end, within a deadline far
    // beyond any run's time; one still running then is killed (status -1).
    ProgramRun FinishScript(pid_t process, const std::string& name)
    {
        ProgramRun run;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        pid_t ended = 0;
        // WNOHANG returns 0 while the script runs, its process id once it has ended and -1 on an
        // error, so the loop also stops on an error. After it, 0 means that the deadline passed.
        while ((ended = ::waitpid(process, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            ::kill(process, SIGKILL);
            ::waitpid(process, &status, 0);
        } else if (ended == process && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        run.output = OutputOf(name);
        run.errors = Vorsk::Testing::ReadFile(m_Folder.File(name) + ".err");
        return run;
    }

    // The hive's value, empty when missing.
    std::u16string HiveText(const std::u16string& key) const
    {
        // Read from disk at each call, because the child processes change the hive. A missing key
        // or value gives empty text, which is how tests tell unregistered from registered.
        Platform::RegistryHive hive;
        Platform::RegistryStore::Read(Platform::RegistryStore::MachineHivePath(), hive);
        Platform::RegistryValue value;
        std::u16string text;
        if (hive.GetValue(key, u"", value))
            value.AsText(text);
        return text;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Registry;
    std::string m_SavedRegistry;
    int m_Runs = 0;
};

// Holds the class id the ProgID stands for; RegistrationRefusesModulesOthersMayChange goes on from
// it to the path of the module.
const std::u16string FILE_SYSTEM_KEY = u"SOFTWARE\\Classes\\VorskCOM.VorskFileSystem\\CLSID";

// Registered by the runner, the library's file system object is created
// by its ProgID; unregistered, the same script fails at CreateObject.
TEST_F(KytoScriptProgram, RegistersAModuleWhoseObjectsScriptsCreate)
{
    const std::string fixture = m_Folder.Create("fixture.txt", "here");
    // The file name goes into the script's string literals as it is, so it must hold no quote or
    // backslash. 7 differs from the 0, 1 and 2 the runner gives by itself, and the Echo after Quit
    // must not run.
    const std::string script = "var files = WScript.CreateObject(\"VorskCOM.VorskFileSystem\");\n"
                               "WScript.Echo(files.FileExists(\"" + fixture + "\"));\n"
                               "WScript.Echo(files.FileExists(\"" + fixture + ".missing\"));\n"
                               "WScript.Quit(7);\n"
                               "WScript.Echo(\"not reached\");\n";

    // Registers in one process and creates in another: what joins them is the hive alone.
    ProgramRun run = RunProgram({"-RegServer", VORSK_COM_MODULE});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(HiveText(FILE_SYSTEM_KEY), u"");

    run = RunScript(script);
    EXPECT_EQ(run.status, 7) << run.errors;
    EXPECT_EQ(run.output, "true\nfalse\n");
    EXPECT_EQ(run.errors, "");

    run = RunProgram({"-UnregServer", VORSK_COM_MODULE});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(HiveText(FILE_SYSTEM_KEY), u"");

    run = RunScript(script);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("VorskCOM.VorskFileSystem"), std::string::npos) << run.errors;
    // The code stands at the end of the line, once: the second search rules out a message that
    // already has the code getting it again.
    EXPECT_NE(run.errors.find("0x800401F3)\n"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("0x800401F3) (0x"), std::string::npos) << run.errors;
    // The error names the line of the call.
    EXPECT_NE(run.errors.find("(1, 1) JavaScript runtime error: "), std::string::npos) << run.errors;
}

// A failing method of a created object reaches the error stream with the
// object's own description.
TEST_F(KytoScriptProgram, AnObjectsErrorReachesTheErrorStream)
{
    ASSERT_EQ(RunProgram({"-RegServer", VORSK_COM_MODULE}).status, 0);
    const std::string missing = m_Folder.File("no-such-catalogue.msg");
    std::string expected;
    // The expected text comes from the same failing Load made in this process, so no wording is
    // fixed here.
    try {
        Vorsk::VorskMessages::Load(missing);
    } catch (const Vorsk::BaseException& error) {
        expected = Platform::NarrowToUtf8(error.What());
    }
    // Without a throw, expected would be empty, and the search below would no longer prove the
    // description.
    ASSERT_NE(expected, "");
    const ProgramRun run = RunScript("var messages = WScript.CreateObject(\"VorskCOM.VorskMessages.1.00\");\n"
                              "WScript.Echo(\"loading\");\n"
                              "messages.Load(\"" + missing + "\");\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "loading\n");
    // Its code is E_FAIL, which every script error has: no code follows.
    EXPECT_NE(run.errors.find("(3, 1) JavaScript runtime error: " + expected + "\n"), std::string::npos)
        << run.errors;
}

TEST_F(KytoScriptProgram, EchoJoinsTextsAndArgumentsArriveInOrder)
{
    const ProgramRun run = RunScript("WScript.Echo(\"a\", 1, 2.5, true);\n"
                              "WScript.Echo();\n"
                              "WScript.echo(false, -3, \"\", 1e21, null === null);\n"
                              "var words = WScript.Arguments.toArray();\n"
                              "WScript.Echo(words.length);\n"
                              "for (var i = 0; i < words.length; i++) WScript.Echo('[' + words[i] + ']');\n",
                              {"first", "two words", "\xC3\xA9t\xC3\xA9", ""});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Echo puts one blank between its values and LF after them: no values give an empty line, and
    // the empty text between -3 and 1e21 leaves two blanks. echo in lower case finds the same
    // method, and the empty last argument still counts as the fourth word.
    EXPECT_EQ(run.output, "a 1 2.5 true\n\nfalse -3  1e+21 true\n4\n[first]\n[two words]\n[\xC3\xA9t\xC3\xA9]\n[]\n");
    EXPECT_EQ(run.errors, "");
}

// What a script prints from documents reaches a terminal as text: each
// control character but TAB and LF (ESC of OSC 52 and CSI, BEL, CR, C1) an
// escape, on the output and in an error's text; to a file the lines are
// written as they are.
TEST_F(KytoScriptProgram, ATerminalIsShownControlCharactersAsEscapes)
{
    // The doubled backslashes reach the script as single ones, so the file is plain ASCII and the
    // script engine makes the control characters.
    const std::string code =
        "WScript.Echo('title \\u001b]52;c;ZWNobyBoaQ==\\u0007 end');\n"
        "WScript.Echo('\\u001b[2Jred\\u001b[31m', 'ok\\rfake', '\\u009b1m');\n"
        "WScript.Echo('kept:\\tcolumn\\nnext line');\n"
        "throw new Error('bad \\u001b]0;fake title\\u0007 name');\n";
    const std::string path = m_Folder.Create("terminal.js", code);
    const ProgramRun shown = RunOnTerminal({path});
    EXPECT_EQ(shown.status, 1);
    EXPECT_NE(shown.output.find("title \\x1b]52;c;ZWNobyBoaQ==\\x07 end\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("\\x1b[2Jred\\x1b[31m ok\\x0dfake \\u009b1m\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("kept:\tcolumn\nnext line\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("bad \\x1b]0;fake title\\x07 name"), std::string::npos) << shown.output;
    for (const char byte : shown.output)
        EXPECT_TRUE(byte != '\x1b' && byte != '\a' && byte != '\r') << shown.output;
    // C2 9B is U+009B in UTF-8, the one-character form of ESC [.
    EXPECT_EQ(shown.output.find("\xC2\x9B"), std::string::npos) << shown.output;

    const ProgramRun written = RunProgram({path});
    EXPECT_EQ(written.status, 1);
    // The literal is split before "1m" because a hex escape takes in each hex digit that follows,
    // and 9B1 would not fit a char.
    EXPECT_EQ(written.output, "title \x1b]52;c;ZWNobyBoaQ==\a end\n\x1b[2Jred\x1b[31m ok\rfake \xC2\x9B" "1m\n"
                              "kept:\tcolumn\nnext line\n");
    EXPECT_NE(written.errors.find("bad \x1b]0;fake title\a name"), std::string::npos) << written.errors;
}

// WScript.Arguments in each form of the usual script host, and the array
// of toArray, over the same words.
TEST_F(KytoScriptProgram, ArgumentsAreACollection)
{
    struct Form {
        const char* name;
        std::string code;
        std::vector<std::string> words;
        std::string output;
    };
    const std::vector<std::string> words{"first", "two words", "", "\xC3\xA9t\xC3\xA9"};
    // Indexes begin at 0. Item(2) is the empty word, hence "[first][]", and join leaves "||" where
    // it stands. for-in yields the indexes and not the words, as "0=a,1=b" shows.
    const std::vector<Form> forms{
        {"length", "WScript.Echo(WScript.Arguments.length);\n", words, "4\n"},
        {"Count()", "WScript.Echo(WScript.Arguments.Count());\n", words, "4\n"},
        {"none", "WScript.Echo(WScript.Arguments.length, WScript.Arguments.Count());\n", {}, "0 0\n"},
        {"Item(i)", "WScript.Echo('[' + WScript.Arguments.Item(0) + '][' + WScript.Arguments.Item(2) + ']');\n",
         words, "[first][]\n"},
        {"Arguments(i)", "WScript.Echo(WScript.Arguments(1), WScript.Arguments(3));\n", words,
         "two words \xC3\xA9t\xC3\xA9\n"},
        {"a held collection called", "var args = WScript.Arguments;\nWScript.Echo(args(0), args.Item(1));\n", words,
         "first two words\n"},
        {"Enumerator", "var out = '';\n"
                       "for (var e = new Enumerator(WScript.Arguments); !e.atEnd(); e.moveNext()) out += '[' + e.item() + ']';\n"
                       "WScript.Echo(out);\n",
         words, "[first][two words][][\xC3\xA9t\xC3\xA9]\n"},
        {"for-in", "var out = [];\nfor (var i in WScript.Arguments) out.push(i + '=' + WScript.Arguments[i]);\n"
                   "WScript.Echo(out.join(','));\n",
         {"a", "b"}, "0=a,1=b\n"},
        {"toArray()", "var all = WScript.Arguments.toArray();\nWScript.Echo(all.length, all.join('|'));\n", words,
         "4 first|two words||\xC3\xA9t\xC3\xA9\n"},
        {"the same collection each time", "WScript.Echo(WScript.Arguments === WScript.Arguments);\n", words,
         "true\n"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const ProgramRun run = RunScript(form.code, form.words);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, form.output);
        EXPECT_EQ(run.errors, "");
    }

    // An index that is no word's fails at the script's line, with the
    // usual host's code.
    for (const char* index : {"4", "-1", "1.5", "'x'"}) {
        // With four words the indexes run from 0 to 3, so 4 is the first one past the end; a
        // negative, a fractional and a text index fail alike, called either way.
        for (const std::string call : {"WScript.Arguments.Item(", "WScript.Arguments("}) {
            SCOPED_TRACE(call + index + ")");
            const ProgramRun run = RunScript("var first = WScript.Arguments(0);\nWScript.Echo(" + call + index + "));\n",
                                             words);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_NE(run.errors.find("(2, 1) JavaScript runtime error: Subscript out of range (0x800A0009)\n"),
                      std::string::npos)
                << run.errors;
        }
    }
}

// Values without a text: nothing of the line is printed.
TEST_F(KytoScriptProgram, EchoRefusesValuesWithoutAText)
{
    for (const char* value : {"[1, 2]", "WScript", "null", "WScript.Arguments"}) {
        SCOPED_TRACE(value);
        // "x" has a text but is not printed: Echo turns its values into text before it writes the
        // line.
        const ProgramRun run = RunScript(std::string("WScript.Echo(\"x\", ") + value + ");\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors.find("(1, 1) JavaScript runtime error: " +
                                  Platform::NarrowToUtf8(Platform::ComResultMessage(Platform::DISP_E_TYPEMISMATCH))),
                  std::string::npos)
            << run.errors;
    }
}

// Quit ends the script at once; a script that catches its unwinding goes
// on, but every later WScript call unwinds again and the runner ends with
// the code Quit recorded.
TEST_F(KytoScriptProgram, QuitEndsTheScriptEvenWhenCaught)
{
    struct QuitCase {
        const char* script;
        int status;
    };
    // In the third script the caught Quit(3) stays recorded: the later Quit(9) does not replace
    // it, neither Echo prints, and the last Echo, outside a try, ends the script. "12" shows a
    // text turned into a number, and Quit without a value gives 0.
    const std::vector<QuitCase> cases{
        {"WScript.Quit();\nWScript.Echo(\"no\");\n", 0},
        {"WScript.Quit(3);\n", 3},
        {"try { WScript.Quit(3); } catch (e) {}\n"
         "var caught = 0;\n"
         "try { WScript.Echo(\"after\"); } catch (e) { caught++; }\n"
         "try { WScript.CreateObject(\"JScript\"); } catch (e) { caught++; }\n"
         "try { var w = WScript.Arguments; } catch (e) { caught++; }\n"
         "try { WScript.Quit(9); } catch (e) { caught++; }\n"
         "if (caught != 4) throw new Error(\"not unwound\");\n"
         "WScript.Echo(\"still after\");\n",
         3},
        // A later error of the script itself is not reported either.
        {"try { WScript.Quit(5); } catch (e) {}\nundefinedFunction();\n", 5},
        {"WScript.Quit(\"12\");\n", 12},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.script);
        const ProgramRun run = RunScript(c.script);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
    }
}

TEST_F(KytoScriptProgram, ScriptErrorsNameTheirLine)
{
    ProgramRun run = RunScript("var a = 1;\nvar b = 2;\nvar c = (;\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("(3, "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("JavaScript compilation error: "), std::string::npos) << run.errors;

    run = RunScript("WScript.Echo(\"one\");\n\nthrow new Error(\"own failure\");\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "one\n");
    EXPECT_NE(run.errors.find("script2.js(3, 1) JavaScript runtime error: own failure\n"), std::string::npos)
        << run.errors;
}

// Wrong command lines and files that give no script: exit status 2 with
// the reason.
TEST_F(KytoScriptProgram, UnreadableScriptsAndWrongCommandLines)
{
    ProgramRun run = RunProgram({});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("Usage: KytoScript <script.js>"), std::string::npos) << run.errors;
    // The last case has a word too many; its lower-case switch is still known as one, since it
    // would otherwise be read as a script's name and give another message than the usage.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"-RegServer"}, {"-UnregServer"}, {"-regserver", VORSK_COM_MODULE, "more"}}) {
        run = RunProgram(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find("Usage:"), std::string::npos) << run.errors;
    }

    const std::string missing = m_Folder.File("missing.js");
    run = RunProgram({missing});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, missing + ": No such file or directory\n");

    run = RunProgram({m_Folder.Path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, m_Folder.Path() + ": Is a directory\n");

    // The bad byte is in a comment after a valid line, yet nothing is printed: the whole file is
    // decoded before the script starts.
    const std::string latin1 = m_Folder.Create("latin1.js", "WScript.Echo(1);\n// caf\xE9\n");
    run = RunProgram({latin1});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;

    // With a byte-order mark and CR LF line ends.
    run = RunScript("\xEF\xBB\xBFWScript.Echo(\"\xE2\x82\xAC\");\r\nWScript.Echo(2);\r\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "\xE2\x82\xAC\n2\n");
}

// Only a module the class registry would load is loaded for registration.
TEST_F(KytoScriptProgram, RegistrationRefusesModulesOthersMayChange)
{
    const std::string shared = m_Folder.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    const std::string writable = shared + "/libVorskCOM.so";
    std::filesystem::copy_file(VORSK_COM_MODULE, writable);
    ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
    const std::string open = m_Folder.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    // mkdir's mode is cut down by the umask, so chmod sets 0777 outright. In this case the file's
    // own mode is fine, but others could replace it in its folder.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string inOpenFolder = open + "/libVorskCOM.so";
    std::filesystem::copy_file(VORSK_COM_MODULE, inOpenFolder);
    ASSERT_EQ(::chmod(inOpenFolder.c_str(), 0755), 0);
    const std::string link = m_Folder.File("link.so");
    ASSERT_EQ(::symlink(VORSK_COM_MODULE, link.c_str()), 0);

    // Leads to the built module itself, as the link does; the form of the path is what gets it
    // refused.
    const std::string relative = std::filesystem::relative(VORSK_COM_MODULE).string();
    for (const std::string& module : {writable, inOpenFolder, link, relative, std::string("libVorskCOM.so")}) {
        SCOPED_TRACE(module);
        const ProgramRun run = RunProgram({"-RegServer", module});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("is refused"), std::string::npos) << run.errors;
        // No hive file at all: the refusal comes before anything is written.
        EXPECT_FALSE(std::filesystem::exists(Platform::RegistryStore::MachineHivePath()));
    }
    // A trusted copy registers, and names itself.
    const std::string trusted = m_Folder.File("trusted");
    ASSERT_EQ(::mkdir(trusted.c_str(), 0755), 0);
    std::filesystem::copy_file(VORSK_COM_MODULE, trusted + "/libVorskCOM.so");
    const ProgramRun run = RunProgram({"-RegServer", trusted + "/libVorskCOM.so"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // The class id read under the ProgID leads to InprocServer32, which has to name this copy and
    // not the built module it was copied from.
    const std::u16string clsid = HiveText(FILE_SYSTEM_KEY);
    EXPECT_EQ(HiveText(u"SOFTWARE\\Classes\\CLSID\\" + clsid + u"\\InprocServer32"),
              Platform::WidenUtf8(trusted + "/libVorskCOM.so"));
}

// A script that never ends runs until the runner is stopped.
TEST_F(KytoScriptProgram, AScriptThatNeverEndsStopsWithTheRunner)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        // One output file for each signal, so the second round cannot take the first round's line
        // for its own.
        const std::string output = m_Folder.File("loop" + std::to_string(signal) + ".out");
        const std::string path = m_Folder.Create("loop.js", "WScript.Echo('looping');\nfor (;;) {}\n");
        std::vector<std::string> all{KYTO_SCRIPT_PROGRAM, path};
        std::vector<char*> argv{all[0].data(), all[1].data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t process = -1;
        ASSERT_EQ(posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The loop has begun once its line is out.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The line has to arrive while the loop still runs, which also shows that Echo's output is
        // not held back until the end.
        while (Vorsk::Testing::ReadFile(output) != "looping\n" && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Vorsk::Testing::ReadFile(output), "looping\n");
        ::kill(process, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(process, &status, 0), process);
        // The process must die of the signal itself, not catch it and exit with a status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
}

// Two scripts of one account run side by side: the first waits, inside its
// run, for a file that only the second one writes; the second ends while
// the first still waits, and the first ends once the file is there.
TEST_F(KytoScriptProgram, TwoScriptsRunSideBySide)
{
    ASSERT_EQ(RunProgram({"-RegServer", VORSK_COM_MODULE}).status, 0);
    const std::string flag = m_Folder.File("written-by-the-second");
    const std::string files = "var files = WScript.CreateObject(\"VorskCOM.VorskFileSystem\");\n";
    const pid_t first = StartScript("first.js", files + "WScript.Echo('waiting');\n"
                                                        "while (!files.FileExists(\"" + flag + "\")) {}\n"
                                                        "WScript.Echo('seen');\n");
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The second script starts once the first is inside its wait; started earlier, it could write
    // the file first and the two would not overlap.
    while (OutputOf("first.js") != "waiting\n" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OutputOf("first.js"), "waiting\n");

    const pid_t second = StartScript("second.js", files + "WScript.Echo('writing');\n"
                                                          "files.WriteTextFile(\"" + flag + "\", 'here', true);\n"
                                                          "WScript.Echo('written');\n");
    ASSERT_GT(second, 0);
    // Finishing the second one first is the proof: if runs of one account excluded each other, it
    // would wait for the first, which waits for it, until the deadline kills it with -1.
    const ProgramRun secondRun = FinishScript(second, "second.js");
    EXPECT_EQ(secondRun.status, 0) << secondRun.errors;
    EXPECT_EQ(secondRun.output, "writing\nwritten\n");
    const ProgramRun firstRun = FinishScript(first, "first.js");
    EXPECT_EQ(firstRun.status, 0) << firstRun.errors;
    EXPECT_EQ(firstRun.output, "waiting\nseen\n");
}

// A file that is no module, and a module without the entry points.
TEST_F(KytoScriptProgram, RegistrationFailuresExitWithOne)
{
    const std::string folder = m_Folder.File("modules");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string text = folder + "/text.so";
    // With modes 0755 and 0644 the file gets past the refusal for writable modules, so the failure
    // is in the loading itself.
    Vorsk::Testing::WriteFile(text, "not a module");
    ::chmod(text.c_str(), 0644);
    ProgramRun run = RunProgram({"-RegServer", text});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("cannot be loaded"), std::string::npos) << run.errors;

    run = RunProgram({"-UnregServer", "/lib/x86_64-linux-gnu/libm.so.6"});
    // The result is checked where libm is a plain file at that path; a link would be refused
    // before its entry points are looked at.
    if (std::filesystem::exists("/lib/x86_64-linux-gnu/libm.so.6") &&
        !std::filesystem::is_symlink("/lib/x86_64-linux-gnu/libm.so.6")) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("has no DllUnregisterServer"), std::string::npos) << run.errors;
    }
}

} // namespace
