// A process saving a configuration is killed (SIGKILL) after every step of
// a save and at random moments: every load afterwards gives the old or the
// new values, never an empty or partial tree, and uses up a recovery copy.

#include "ConfigTestSupport.h"

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskCore/VorskNumberText.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace ConfigFileCrashTests {

using namespace VorskConfig;
using Vorsk::Testing::Utf8;
using SectionPtr = XMLConfig::SectionPtr;

const char DEFINITIONS[] = R"(<Config Name="Main" version="3"><Gen><A default=""/></Gen></Config>)";

// The values of generation `generation`: three texts and as many list
// items as the generation's number.
void SetGeneration(XMLConfig& config, int generation)
{
    const std::u16string text = u"g" + Vorsk::NumberText::Decimal(generation);
    const SectionPtr root = config.Root();
    const SectionPtr gen = root->SectionExists(u"Gen") ? root->GetSection(u"Gen") : root->CreateSection(u"Gen", u"");
    for (const std::u16string name : {u"A", u"B", u"C"}) {
        const XMLConfig::ValuePtr value =
            gen->ValueExists(name, true) ? gen->GetValue(name) : gen->CreateValue(name, std::u16string());
        *value = text;
    }
    if (root->SectionExists(u"Items"))
        root->RemoveSection(u"Items");
    const SectionPtr items = root->CreateSection(u"Items", u"");
    items->IsValueSequence(true);
    for (int i = 0; i < generation; ++i)
        items->CreateValue(Vorsk::NumberText::Decimal(i), text);
}

// The generation a loaded configuration holds; -1 when it is not one
// whole generation.
int GenerationOf(const XMLConfig& config)
{
    if (!config.SectionExists(u"/Main/Gen") || !config.SectionExists(u"/Main/Items"))
        return -1;
    const std::u16string text = config.GetConstValue(u"/Main/Gen/A")->WSValue();
    const auto generation = Vorsk::NumberText::ParseInt32(text.substr(1));
    if (!generation)
        return -1;
    for (const char16_t* path : {u"/Main/Gen/B", u"/Main/Gen/C"}) {
        if (config.GetConstValue(path)->WSValue() != text)
            return -1;
    }
    const SectionPtr items = config.GetSection(u"/Main/Items");
    if (items->Values().size() != static_cast<std::size_t>(*generation))
        return -1;
    for (const auto& [name, value] : items->Values()) {
        if (value->WSValue() != text)
            return -1;
    }
    return *generation;
}

// The save step at which the child kills itself (0: none).
int g_KillStep = 0;

void KillAtStep(XMLConfigFile::SaveStep step)
{
    if (static_cast<int>(step) == g_KillStep)
        ::raise(SIGKILL);
}

class ConfigFileCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Definitions = m_Folder.Create("defs.xml", DEFINITIONS);
        m_Values = m_Folder.File("values.xml");
        XMLConfigFile config(m_Values, m_Definitions);
        SetGeneration(config, 1);
        config.Save();
    }

    // Runs `work` in a child process, which ends with SIGKILL or exit 0.
    template <class Work>
    pid_t Start(Work work)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                work();
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        return child;
    }

    // Waits for the child; true when it was killed, false when it ended.
    bool Wait(pid_t child)
    {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        return WIFSIGNALED(status);
    }

    // A child loads the configuration, moves it to `generation` and saves,
    // killed at `step`.
    bool SaveIn(int generation, int step)
    {
        return Wait(Start([&] {
            g_KillStep = step;
            XMLConfigFile::SetSaveStepObserver(&KillAtStep);
            XMLConfigFile config(m_Values, m_Definitions);
            SetGeneration(config, generation);
            config.Save();
        }));
    }

    // Loads here; checks the generation is one of the two and that no
    // recovery copy is left.
    int LoadExpecting(int oldGeneration, int newGeneration)
    {
        const XMLConfigFile config(m_Values, m_Definitions);
        const int generation = GenerationOf(config);
        EXPECT_TRUE(generation == oldGeneration || generation == newGeneration)
            << generation << " is neither " << oldGeneration << " nor " << newGeneration;
        EXPECT_NE(::access(XMLConfigFile::RecoveryName(m_Values).c_str(), F_OK), 0);
        return generation;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Definitions;
    std::string m_Values;
};

TEST_F(ConfigFileCrash, KilledAfterEveryStep)
{
    int generation = 1;
    for (int step = XMLConfigFile::SAVE_RENDERED; step <= XMLConfigFile::SAVE_COPY_DELETE_FLUSHED; ++step) {
        EXPECT_TRUE(SaveIn(generation + 1, step)) << "step " << step;
        generation = LoadExpecting(generation, generation + 1);
    }
    // A save that finishes.
    EXPECT_FALSE(SaveIn(generation + 1, 0));
    EXPECT_EQ(LoadExpecting(generation + 1, generation + 1), generation + 1);
}

TEST_F(ConfigFileCrash, KilledWhileRecovering)
{
    // A save killed with its new file half written leaves the old file as
    // the recovery copy; the next process rebuilds from it and is killed at
    // every step of that rebuild in turn.
    int generation = 1;
    for (int step = XMLConfigFile::SAVE_RENDERED; step <= XMLConfigFile::SAVE_COPY_DELETE_FLUSHED; ++step) {
        EXPECT_TRUE(SaveIn(generation + 1, XMLConfigFile::SAVE_HALF_WRITTEN));
        ASSERT_EQ(::access(XMLConfigFile::RecoveryName(m_Values).c_str(), F_OK), 0);
        // The child's load finds the copy and saves the values file again;
        // that save is the one killed (its own save never starts when
        // the kill comes first).
        SaveIn(generation + 2, step);
        generation = LoadExpecting(generation, generation + 2);
    }
}

TEST_F(ConfigFileCrash, KilledAtRandomMoments)
{
    std::mt19937 random(20240607);
    int generation = 1;
    for (int round = 0; round < 25; ++round) {
        const int start = generation;
        const pid_t child = Start([&] {
            XMLConfigFile config(m_Values, m_Definitions);
            for (int next = start + 1;; ++next) {
                SetGeneration(config, next);
                config.Save();
            }
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        Wait(child);
        const XMLConfigFile config(m_Values, m_Definitions);
        const int loaded = GenerationOf(config);
        ASSERT_GE(loaded, generation) << "round " << round;
        EXPECT_NE(::access(XMLConfigFile::RecoveryName(m_Values).c_str(), F_OK), 0);
        generation = loaded;
    }
    // On a loaded machine every random kill may come before a save ends;
    // one last child is killed only once it reports a finished save, so
    // the run always shows saves getting through between kills.
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const int start = generation;
    const pid_t child = Start([&] {
        ::close(saved[0]);
        XMLConfigFile config(m_Values, m_Definitions);
        for (int next = start + 1;; ++next) {
            SetGeneration(config, next);
            config.Save();
            const char done = 1;
            if (::write(saved[1], &done, 1) != 1)
                ::_exit(3);
        }
    });
    ::close(saved[1]);
    char done = 0;
    EXPECT_EQ(::read(saved[0], &done, 1), 1);
    ::kill(child, SIGKILL);
    Wait(child);
    ::close(saved[0]);
    const XMLConfigFile config(m_Values, m_Definitions);
    EXPECT_GT(GenerationOf(config), start);
}

} // namespace ConfigFileCrashTests
