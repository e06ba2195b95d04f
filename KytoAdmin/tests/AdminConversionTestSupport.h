#pragma once
// The conversion objects' tests against the fake instance: a connected
// root, the change entries the objects recorded as the instance receives
// them (request 5 of an apply), definitions documents stricter than the
// instance's own, and interfaces asked of the objects handed out.

#include "AdminObjectModelTestSupport.h"

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KytoAdmin::Testing {

inline constexpr std::uint32_t REMOVE_VALUE = 2;

// The instance's own definitions document with each `from` text replaced
// by its `to` text (each must be there), written to `folder`; the path.
inline std::string EditedDefinitions(const Vorsk::Testing::ScratchDirectory& folder,
                                     const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string document = Vorsk::Testing::ReadFile(Tolvan::Testing::FakeInstance::DefaultDefinitions());
    for (const auto& [from, to] : edits) {
        const std::size_t at = document.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            document.replace(at, from.size(), to);
    }
    return folder.Create("definitions.xml", document);
}

// Interface I of an object handed out as IDispatch (the reference taken).
template <class I>
Vorsk::SmartPtr<I> Asked(Platform::IDispatch* object)
{
    const Vorsk::SmartPtr<Platform::IDispatch> held(object, false);
    I* face = nullptr;
    if (!held.IsNull())
        held->QueryInterface(I::uuid, reinterpret_cast<void**>(&face));
    return Vorsk::SmartPtr<I>(face, false);
}

// One entry with its sequence flag, for the lists' entries.
struct FlaggedEntry {
    ChangeEntry entry;
    bool sequence = false;

    bool operator==(const FlaggedEntry& other) const { return entry == other.entry && sequence == other.sequence; }
};

inline std::ostream& operator<<(std::ostream& stream, const FlaggedEntry& flagged)
{
    return stream << flagged.entry << (flagged.sequence ? "[sequence]" : "");
}

// Edits of the definitions document (see EditedDefinitions).
using DefinitionEdits = std::vector<std::pair<std::string, std::string>>;

// Applies the pending changes of `admin`: the entries of the request 5
// that `fake` received, with their sequence flags.
inline std::vector<FlaggedEntry> AppliedChanges(IAdmin& admin, Tolvan::Testing::FakeInstance& fake)
{
    const std::size_t before = fake.RequestCount(Tolvan::InstanceMessages::ChangeConfig);
    Platform::BSTR word = nullptr;
    EXPECT_EQ(admin.ApplyChanges(&word), Platform::S_OK) << Utf8(TakeErrorInfo().description);
    Platform::SysFreeString(word);
    EXPECT_TRUE(fake.WaitForRequests(Tolvan::InstanceMessages::ChangeConfig, before + 1));
    const auto requests = fake.Requests(Tolvan::InstanceMessages::ChangeConfig);
    std::vector<FlaggedEntry> entries;
    if (requests.size() <= before)
        return entries;
    for (const auto& change : requests[before].Record<Tolvan::RequestChangeConfig>().GetChanges())
        entries.push_back({{static_cast<std::uint32_t>(change.Action()), change.Name(), change.Path(), change.Type(),
                            change.Value()},
                           change.IsValueSequence()});
    return entries;
}

inline std::vector<ChangeEntry> WithoutFlags(const std::vector<FlaggedEntry>& flagged)
{
    std::vector<ChangeEntry> entries;
    for (const FlaggedEntry& one : flagged)
        entries.push_back(one.entry);
    return entries;
}

// A definitions document edited as EditedDefinitions edits it, kept for
// the test program's life (for fixtures whose fake is made before any
// folder of theirs).
inline std::string ProgramDefinitions(const std::vector<std::pair<std::string, std::string>>& edits)
{
    static const Vorsk::Testing::ScratchDirectory folder;
    static int made = 0;
    std::string document = Vorsk::Testing::ReadFile(Tolvan::Testing::FakeInstance::DefaultDefinitions());
    for (const auto& [from, to] : edits) {
        const std::size_t at = document.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            document.replace(at, from.size(), to);
    }
    return folder.Create("definitions" + std::to_string(++made) + ".xml", document);
}

// A fixture with a fake instance (of the instance's definitions, or of
// those edited as a derived fixture asks) and a root connected to it.
class ConversionObjects : public ::testing::Test {
protected:
    explicit ConversionObjects(const DefinitionEdits& edits = {})
        : m_Fake(std::make_unique<Tolvan::Testing::FakeInstance>(
              Options(edits.empty() ? std::string() : EditedDefinitions(m_Folder, edits))))
    {
    }

    void SetUp() override
    {
        ClearErrorInfo();
        m_Admin = MakeRoot();
        ASSERT_EQ(ConnectRoot(*m_Admin, m_Fake->Name()), Platform::S_OK);
        m_Fake->ClearRequests();
    }

    static Tolvan::Testing::FakeInstance::Options Options(const std::string& definitions)
    {
        Tolvan::Testing::FakeInstance::Options options;
        options.definitions = definitions;
        return options;
    }

    // Changes the fake's configuration (committed).
    void Configure(const std::function<void(VorskConfig::XMLConfig&)>& fill)
    {
        m_Fake->WithConfig([&](VorskConfig::XMLConfig& config) {
            fill(config);
            config.CommitModifications();
        });
    }

    COMAdmin& Root() const { return RootOf(m_Admin); }

    // The entries pending now.
    std::vector<ChangeEntry> Pending(std::size_t from = 0) const { return ChangeEntries(Root().PendingChanges(), from); }

    // Applies the pending changes: the entries of the request 5 the fake
    // received, with their sequence flags.
    std::vector<FlaggedEntry> Applied() { return AppliedChanges(*m_Admin, *m_Fake); }
    // The same without the flags.
    std::vector<ChangeEntry> AppliedEntries() { return WithoutFlags(Applied()); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::Testing::FakeInstance> m_Fake;
    Vorsk::SmartPtr<IAdmin> m_Admin;
};

// The texts of a VARIANT typed by the value helpers.
struct Typed {
    Platform::VARTYPE type = Platform::VT_EMPTY;
    std::u16string text;
    std::int32_t integer = 0;
    double real = 0;
};

inline Typed TakeTyped(Platform::VARIANT& value)
{
    Typed typed;
    typed.type = value.vt;
    if (value.vt == Platform::VT_BSTR)
        typed.text = std::u16string(value.bstrVal, Platform::SysStringLen(value.bstrVal));
    else if (value.vt == Platform::VT_I4)
        typed.integer = value.lVal;
    else if (value.vt == Platform::VT_R8)
        typed.real = value.dblVal;
    Platform::VariantClear(&value);
    return typed;
}

// A VARIANT holding a text, freed with the object.
class TextVariant {
public:
    explicit TextVariant(const std::u16string& text)
    {
        Platform::VariantInit(&m_Value);
        m_Value.vt = Platform::VT_BSTR;
        m_Value.bstrVal = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    }
    ~TextVariant() { Platform::VariantClear(&m_Value); }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    const Platform::VARIANT& Get() const { return m_Value; }

private:
    Platform::VARIANT m_Value;
};

} // namespace KytoAdmin::Testing
