// The program's command line, run as a program: its usage text, the
// arguments it refuses, the fixed order of its actions, what it shows with
// and without -Verbose, its exit statuses and its process log.

#include "DatagramTestSupport.h"
#include "PrivateRootSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace KytoServiceNS::Testing {

// The program installed in a private root (PrivateRootSupport.h), with a
// systemctl that only logs its calls.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Root.Make("/etc/systemd/system");
        m_Root.Install();
        m_Units = m_Root.Path("/etc/systemd/system");
    }

    Outcome Run(const std::string& arguments) const { return m_Root.Run(arguments); }
    bool Registered(const std::string& unit) const { return ::access((m_Units + "/" + unit).c_str(), F_OK) == 0; }

    PrivateRoot m_Root;
    std::string m_Units;
};

TEST_F(ProgramTest, UsageWithTabs)
{
    const Outcome usage = Run("");
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.output.rfind("Command lines parameters for Zorvo Kyto Service:\n\n-Register\t\t\tRegisters the "
                                 "service.\n-User user pwd\t\tSpecifies the account used by the service.\n",
                                 0),
              0u)
        << usage.output;
    // Linux paths in the examples.
    EXPECT_NE(usage.output.find("\n\t\t\tex: -ConvertConfig /var/lib/kyto2 /var/lib/kyto30.\n"), std::string::npos);
    EXPECT_NE(usage.output.find("\n\tsudo KytoService -Register -Automatic\t"), std::string::npos);
    EXPECT_NE(usage.output.find("\n\tsudo systemctl start kyto\t"), std::string::npos);
    EXPECT_EQ(usage.output.find(":\\"), std::string::npos);
    EXPECT_EQ(usage.output.find("\\t"), std::string::npos);
    EXPECT_EQ(usage.output.find("UnitTests"), std::string::npos);

    // Asked for, in any of the usual ways, and nothing else is done.
    for (const char* help : {"--help", "-help", "-HELP", "-h", "-H", "'-?'", "-Register --help", "-Frobnicate -h"}) {
        const Outcome asked = Run(help);
        EXPECT_EQ(asked.status, 0) << help;
        EXPECT_EQ(asked.output, usage.output) << help;
        EXPECT_EQ(asked.errors, "") << help;
    }
    EXPECT_FALSE(Registered("KYTO3_5.service"));
}

TEST_F(ProgramTest, InvalidArgumentsDoNothing)
{
    for (const auto& [arguments, named] : std::vector<std::pair<std::string, std::string>>{
             {"-User bob secret -Register", "-User"},
             {"-Register -User bob", "-User"},
             {"-Automatic -Register", "-Automatic"},
             {"-Register -ConvertConfig /a", "-ConvertConfig"},
             {"-Register -Instance", "-Instance"},
             {"-Register -Frobnicate", "-Frobnicate"},
             {"-Register extra", "extra"},
             // The key is the stand-alone run's; one run only; the actions
             // that control the service come before a run.
             {"-Registry SOFTWARE\\Other -Standalone", "-Registry"},
             {"-Standalone -Registry", "-Registry"},
             // A folder of registry files goes with a registration or a
             // stand-alone run.
             {"-Registry /tmp/kyto -Register", "-Registry"},
             {"-Start -Registry /tmp/kyto", "-Registry"},
             {"-Register -Registry SOFTWARE\\Other", "-Registry"},
             {"-Standalone -Service", "-Service"},
             {"-Service -Standalone", "-Standalone"},
             {"-Standalone -Start", "-Start"},
             {"-Service -Stop", "-Stop"},
             {"-Standalone -Unregister", "-Unregister"},
             {"-Service -ConvertConfig /a /b", "-ConvertConfig"},
             // Start parameters follow -Service only.
             {"-Standalone -- -Console", "--"},
             {"-Register -- -Console", "--"}}) {
        const Outcome refused = Run(arguments);
        EXPECT_EQ(refused.status, 1) << arguments;
        EXPECT_EQ(refused.errors, "Invalid command line argument: " + named + "\n") << arguments;
        EXPECT_EQ(refused.output, "") << arguments;
    }
    EXPECT_FALSE(Registered("KYTO3_5.service"));
}

TEST_F(ProgramTest, ActionsRunInTheirOrderWhateverTheSwitches)
{
    VorskWindows::Testing::DatagramSocket syslog(m_Root.Beside("syslog"));
    // Any case; start written first, registration run first.
    const Outcome both = Run("-start -VERBOSE -REGISTER -instance Sales");
    EXPECT_EQ(both.status, 0) << both.errors;
    EXPECT_EQ(both.output, "The service was successfully registered.\nThe service was successfully started.\n");
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Units + "/KYTO3_5_Sales.service")
                  .find("\nExecStart=\"/usr/sbin/KytoService\" \"-Service\" \"-instance\" \"Sales\"\n"),
              std::string::npos);
    EXPECT_NE(m_Root.Calls().find("start --no-block KYTO3_5_Sales.service\n"), std::string::npos);

    // An account: its password is not used, shown or written.
    const Outcome account = Run("-Register -User root s3cret -Verbose");
    EXPECT_EQ(account.status, 0) << account.errors;
    EXPECT_EQ((account.output + account.errors).find("s3cret"), std::string::npos);
    const std::string unit = Vorsk::Testing::ReadFile(m_Units + "/KYTO3_5.service");
    EXPECT_NE(unit.find("\nUser=root\n"), std::string::npos) << unit;
    EXPECT_EQ(unit.find("s3cret"), std::string::npos) << unit;

    // The test registration's names.
    EXPECT_EQ(Run("-Register -UnitTests").status, 0);
    EXPECT_NE(Vorsk::Testing::ReadFile(m_Units + "/KYTO3_5_UNITTESTS.service")
                  .find("\nDescription=Zorvo Kyto 3.5 UNITTESTS\n"),
              std::string::npos);

    // A failing action: silent without -Verbose, exit status 1, in the
    // process log (the system log) either way; the later actions still run.
    const Outcome quiet = Run("-Stop -Unregister -Instance Sales");
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.output + quiet.errors, "");
    EXPECT_FALSE(Registered("KYTO3_5_Sales.service"));
    const std::string logged = syslog.Receive(5000);
    EXPECT_NE(logged.find("Zorvo Kyto 3.5"), std::string::npos) << logged;
    EXPECT_NE(logged.find("The service is not running."), std::string::npos) << logged;
    const Outcome shown = Run("-Stop -Verbose -Instance Sales");
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.errors, "The service is not registered.\n");
}

TEST_F(ProgramTest, AConversionIsAlwaysReported)
{
    const std::string source = m_Root.Beside("Old");
    const std::string destination = m_Root.Beside("New");
    ASSERT_EQ(::mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((source + "/Config").c_str(), 0755), 0);
    const Outcome missing = Run("-ConvertConfig '" + source + "' '" + destination + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "Cannot convert the configuration file \"" + source +
                                  "/Config/last.cfg\" from version \"20030620-01\" to version \"20040126-1\". The "
                                  "file is either not found or invalid.\n");
    Vorsk::Testing::WriteFile(source + "/Config/last.cfg", "<?xml version=\"1.0\"?>\n<Config Name=\"Kyto\" version=\"20030620-01\">"
                                           "<Global><IndexFilesPath value=\"" + source + "/I\"/><LogFilesPath value=\"" +
                                               source + "/L\"/><ConverterFilesPath value=\"" + source +
                                               "/V\"/><CrawlerFilesPath value=\"" + source +
                                               "/C\"/><CacheFilesPath value=\"" + source +
                                               "/H\"/></Global><PhysicalIndexes/></Config>\n");
    const Outcome converted = Run("-ConvertConfig '" + source + "' '" + destination + "'");
    EXPECT_EQ(converted.status, 0) << converted.errors;
    EXPECT_EQ(converted.output, "The configuration was successfully converted.\nTo use the new configuration file, "
                                "restart the Zorvo Kyto 3.5 service.\n");
    EXPECT_EQ(::access((destination + "/Config/current.cfg").c_str(), F_OK), 0);
}

} // namespace KytoServiceNS::Testing
