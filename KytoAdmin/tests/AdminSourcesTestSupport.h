/*
 * Writes a small configuration tree into a fake instance and reads it back over a client
 * connection, so that tests get sources the way the object model serves them. MakeSource adds a
 * source to the tree, Configure commits it, and Load then connects, fetches the Sources section
 * and fills m_Sources. Load needs that section to exist, and Source, Changes and ChangeCount need
 * Load to have succeeded, because they read the pointers it sets.
 */
#pragma once
// The sources' tests against the fake instance: a source of the fake's
// configuration under /Kyto/PhysicalIndexes/2/Collections/5, and a
// fixture that loads the collection's sources with a connected root as
// their owner.

#include "AdminObjectModelTestSupport.h"

#include "COMSources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace KytoAdmin::Testing {

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

inline const std::u16string COLLECTION = u"/Kyto/PhysicalIndexes/2/Collections/5";
inline const std::u16string SOURCES = COLLECTION + u"/Sources/";

// A source of the fake's configuration, /Kyto/PhysicalIndexes/2/
// Collections/5/Sources/<id>, with its values.
inline SectionPtr MakeSource(VorskConfig::XMLConfig& config, const std::u16string& id, const Values& values)
{
    // The ids "2" and "5" must stay in step with COLLECTION, since that is the path Load asks the
    // instance for.
    const SectionPtr index = Ensure(config.GetSection(u"/Kyto/PhysicalIndexes"), u"2", u"PhysicalIndex");
    const SectionPtr collection = Ensure(Ensure(index, u"Collections"), u"5", u"Collection");
    const SectionPtr source = Ensure(Ensure(collection, u"Sources"), id, u"Source");
    SetValues(source, values);
    return source;
}

// The source's document types without those its definitions bring.
inline SectionPtr EmptyDocumentTypes(const SectionPtr& source)
{
    const SectionPtr types = Ensure(source, u"DocumentTypes");
    std::vector<std::u16string> ids;
    // The ids are copied out first, so that no child is removed while the section is still being
    // enumerated.
    types->EnumSections(ids);
    for (const std::u16string& id : ids)
        types->RemoveSection(id);
    return types;
}

class SourceObjects : public ::testing::Test {
protected:
    explicit SourceObjects(Tolvan::Testing::FakeInstance::Options options = {}) : m_Fake(std::move(options)) {}

    void SetUp() override
    {
        ClearErrorInfo();
        m_Fake.WithConfig([](VorskConfig::XMLConfig& config) {
            const SectionPtr global = config.GetSection(u"/Kyto/Global");
            Ensure(global, u"Schedules");
            const SectionPtr detailed = Ensure(global, u"DetailedTasks");
            for (const char16_t* group : {u"SourceTasks", u"CrawlerTasks", u"IndexTasks"})
                Ensure(detailed, group);
            config.CommitModifications();
        });
    }
    void Configure(const std::function<void(VorskConfig::XMLConfig&)>& fill)
    {
        // The commit is made here, so a callback only has to fill in sections.
        m_Fake.WithConfig([&](VorskConfig::XMLConfig& config) {
            fill(config);
            config.CommitModifications();
        });
    }
    // A connected root, and the sources collection loaded over the
    // collection's "Sources" with the root as owner.
    void Load()
    {
        // A failed ASSERT ends Load but not the test that called it, so a test can go on with
        // m_Sources unset.
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake.Name()), S_OK);
        COMAdmin& root = RootOf(m_Admin);
        SectionPtr container;
        {
            // The block keeps the lock to this one request and releases it before the sources are
            // given the same connection.
            InstanceConnectionLock lock(*root.Connection());
            Tolvan::ResultRetrieveConfigSection result;
            SendRequestRetrieveConfigSection(COLLECTION + u"/Sources", *root.Connection()->GetPipe(), result);
            container = result.Section();
        }
        ASSERT_FALSE(container.IsNull());
        COMSources* created = nullptr;
        ASSERT_EQ(COMSources::CreateInstance(&created), S_OK);
        m_Sources = Vorsk::SmartPtr<COMSources>(created, false);
        ASSERT_EQ(CodeOf([&] {
                      m_Sources->Load(container, false, u"Source", &root, root.Connection(), root.PendingChanges());
                  }),
                  S_OK);
        // The requests made by connecting and loading are dropped, so a test sees only those its
        // own steps cause.
        m_Fake.ClearRequests();
    }
    Vorsk::SmartPtr<ISource> Source(std::int32_t id)
    {
        VARIANT item;
        VariantInit(&item);
        EXPECT_EQ(m_Sources->get_Item(id, &item), S_OK);
        return Held<ISource>(item);
    }
    std::vector<ChangeEntry> Changes(std::size_t from = 0) const
    {
        return ChangeEntries(RootOf(m_Admin).PendingChanges(), from);
    }
    std::size_t ChangeCount() const { return RootOf(m_Admin).PendingChanges()->GetChanges().size(); }

    // Declared first and so destroyed last: the sources and the root are released while the
    // instance they talk to still exists.
    Tolvan::Testing::FakeInstance m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
    Vorsk::SmartPtr<COMSources> m_Sources;
};

} // namespace KytoAdmin::Testing
