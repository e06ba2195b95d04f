// Loading and unloading the crawlers library at run time: it counts itself
// in with the process-wide catalogue while it is loaded, registers
// "CrawlersMsg-I" once, and its unloading frees the catalogue only when it
// held the last registration. This program does not link the library.

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>

namespace {

const char LIBRARY[] = CRAWLERS_LIBRARY;

// The crawlers link the command dispatcher, whose own dependencies register
// catalogues too and stay resident once loaded (gcc's unique symbols pin
// them). Loaded first and kept, so the counts below are this library's.
class ResidentDependencies : public ::testing::Environment {
public:
    void SetUp() override { m_Handle = ::dlopen(DISPATCHER_LIBRARY, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE); }

private:
    void* m_Handle = nullptr;
};

const ::testing::Environment* const DEPENDENCIES = ::testing::AddGlobalTestEnvironment(new ResidentDependencies);

// A dlopen handle, closed when it goes.
class LoadedLibrary {
public:
    LoadedLibrary() : m_Handle(::dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() { Close(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool IsOpen() const { return m_Handle != nullptr; }
    void Close()
    {
        if (m_Handle != nullptr)
            ::dlclose(m_Handle);
        m_Handle = nullptr;
    }

private:
    void* m_Handle;
};

bool IsResident()
{
    void* handle = ::dlopen(LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

// The libraries the crawlers library brings in stay resident once loaded
// when gcc's unique symbols pin them (the shared types, file and network
// libraries among them), and their catalogue registrations with them.
// Loaded once up front and kept, so that the counts below are this
// library's own.
class ResidentCrawlersDependencies : public ::testing::Environment {
public:
    void SetUp() override
    {
        void* library = ::dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        link_map* map = nullptr;
        if (::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0) {
            // The objects loaded with the library follow it in the chain.
            for (const link_map* at = map->l_next; at != nullptr; at = at->l_next) {
                if (at->l_name != nullptr && at->l_name[0] != '\0')
                    ::dlopen(at->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
        }
        ::dlclose(library);
    }
};

const ::testing::Environment* const CRAWLERS_DEPENDENCIES =
    ::testing::AddGlobalTestEnvironment(new ResidentCrawlersDependencies);

const char16_t MESSAGE_47[] = u"Unable to enable real-time indexing for the following addesses: %1.";

TEST(CrawlersLoadTest, LoadedTwiceRegistersOnceAndUnloadingKeepsOthersCatalogue)
{
    ASSERT_FALSE(IsResident());
    // Another library's registration, alive throughout.
    const Vorsk::VorskMessagesInit other;
    const std::int32_t before = Vorsk::VorskMessagesInit::Count();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        LoadedLibrary first;
        ASSERT_TRUE(first.IsOpen()) << ::dlerror();
        const std::int32_t loaded = Vorsk::VorskMessagesInit::Count();
        EXPECT_GT(loaded, before);
        EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("CrawlersMsg-I"));
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", 47), MESSAGE_47);

        // A second handle of a loaded library loads nothing again.
        LoadedLibrary second;
        ASSERT_TRUE(second.IsOpen()) << ::dlerror();
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), loaded);
        second.Close();
        EXPECT_TRUE(IsResident());
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), loaded);

        first.Close();
        EXPECT_FALSE(IsResident());
        EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), before);
        // The other registration keeps the catalogue, texts included.
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", 47), MESSAGE_47);
    }
}

TEST(CrawlersLoadTest, TheLastRegistrationGoingFreesTheCatalogue)
{
    ASSERT_FALSE(IsResident());
    if (Vorsk::VorskMessagesInit::Count() != 0)
        GTEST_SKIP() << "another library of this program holds a registration";
    {
        LoadedLibrary library;
        ASSERT_TRUE(library.IsOpen()) << ::dlerror();
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", 47), MESSAGE_47);
    }
    EXPECT_EQ(Vorsk::VorskMessagesInit::Count(), 0);
    EXPECT_FALSE(Vorsk::VorskMessages::IsLoaded("CrawlersMsg-I"));
}

} // namespace
