// Connection points of both kinds: a dispatch event interface, whose sinks
// are called through IDispatch, and a custom one derived from IUnknown only,
// whose sinks are asked for it at each fire.

#include "COMTestSupport.h"

#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace Platform;

// ---- A container with a custom event interface ----

struct IChimeEvents : IUnknown {
    static constexpr IID uuid = {0x3E0C5B71, 0x9A42, 0x4F1D, {0x8C, 0x27, 0x51, 0x6E, 0x0B, 0x93, 0xD4, 0x11}};
    virtual HRESULT Chimed(std::int32_t value) = 0;

protected:
    ~IChimeEvents() = default;
};

struct IChime : IDispatch {
    static constexpr IID uuid = {0x3E0C5B71, 0x9A42, 0x4F1D, {0x8C, 0x27, 0x51, 0x6E, 0x0B, 0x93, 0xD4, 0x12}};
    virtual HRESULT Ring(std::int32_t value, std::int32_t* called) = 0;

protected:
    ~IChime() = default;
};

struct ChimeClass {
    static constexpr GUID uuid = {0x3E0C5B71, 0x9A42, 0x4F1D, {0x8C, 0x27, 0x51, 0x6E, 0x0B, 0x93, 0xD4, 0x13}};
};

class Chime : public VorskCOM::ConnectableDispatchObject<Chime, ChimeClass, IChime, IChimeEvents> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        static const VorskCOM::DispatchTable table{VorskCOM::DispatchMethod<&IChime::Ring>(u"Ring", 1)};
        return table;
    }
    HRESULT Ring(std::int32_t value, std::int32_t* called) override
    {
        *called = static_cast<std::int32_t>(
            EventPoint().Fire<IChimeEvents>([value](IChimeEvents& events) { events.Chimed(value); }));
        return S_OK;
    }
};

static_assert(std::is_same_v<VorskCOM::ConnectionPointFor<IChimeEvents>, VorskCOM::UnknownConnectionPoint>);
static_assert(std::is_same_v<VorskCOM::ConnectionPointFor<IDispatch>, VorskCOM::ConnectionPoint>);

// A sink on the test's stack (its count starts at 1 and never deletes);
// with `answers` false it has no IChimeEvents. Each call is written into
// the shared journal as "<name>:<value>".
struct ChimeSink : IChimeEvents {
    ChimeSink(std::string name, std::vector<std::string>& journal, bool answers = true)
        : name(std::move(name)), journal(journal), answers(answers)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || (answers && iid == IChimeEvents::uuid)) {
            *object = static_cast<IChimeEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    HRESULT Chimed(std::int32_t value) override
    {
        journal.push_back(name + ":" + std::to_string(value));
        if (onCall)
            onCall();
        return E_FAIL; // what a sink answers is not the point's business
    }

    std::string name;
    std::vector<std::string>& journal;
    bool answers;
    std::uint32_t references = 1;
    std::function<void()> onCall;
};

class ChimePoint : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Chime::CreateInstance(&m_Chime), S_OK);
        IConnectionPointContainer* container = nullptr;
        ASSERT_EQ(m_Chime->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &m_Point), CONNECT_E_NOCONNECTION);
        ASSERT_EQ(container->FindConnectionPoint(IChimeEvents::uuid, &m_Point), S_OK);
        container->Release();
    }
    void TearDown() override
    {
        if (m_Point != nullptr)
            m_Point->Release();
        if (m_Chime != nullptr)
            m_Chime->Release();
    }
    std::int32_t Ring(std::int32_t value)
    {
        std::int32_t called = -1;
        EXPECT_EQ(m_Chime->Ring(value, &called), S_OK);
        return called;
    }

    Chime* m_Chime = nullptr;
    IConnectionPoint* m_Point = nullptr;
    std::vector<std::string> m_Journal;
};

TEST_F(ChimePoint, SinksAreCalledInSlotOrderAndThoseWithoutTheInterfaceAreSkipped)
{
    ChimeSink a("a", m_Journal), mute("mute", m_Journal, false), b("b", m_Journal), c("c", m_Journal);
    std::uint32_t cookies[4] = {};
    // Any sink is taken: whether it answers is asked when the point fires.
    ASSERT_EQ(m_Point->Advise(&a, &cookies[0]), S_OK);
    ASSERT_EQ(m_Point->Advise(&mute, &cookies[1]), S_OK);
    ASSERT_EQ(m_Point->Advise(&b, &cookies[2]), S_OK);
    EXPECT_EQ((std::vector<std::uint32_t>{cookies[0], cookies[1], cookies[2]}), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(Ring(5), 2);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"a:5", "b:5"}));

    // A freed slot is used again, and keeps its place in the order.
    ASSERT_EQ(m_Point->Unadvise(cookies[0]), S_OK);
    ASSERT_EQ(m_Point->Advise(&c, &cookies[3]), S_OK);
    EXPECT_EQ(cookies[3], 1u);
    m_Journal.clear();
    EXPECT_EQ(Ring(6), 2);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"c:6", "b:6"}));

    // A sink that comes to answer later is called from then on.
    mute.answers = true;
    m_Journal.clear();
    EXPECT_EQ(Ring(7), 3);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"c:7", "mute:7", "b:7"}));

    IEnumConnections* connections = nullptr;
    ASSERT_EQ(m_Point->EnumConnections(&connections), S_OK);
    CONNECTDATA data[4];
    std::uint32_t fetched = 0;
    EXPECT_EQ(connections->Next(4, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(data[0].pUnk, static_cast<IUnknown*>(&c));
    EXPECT_EQ(data[0].dwCookie, 1u);
    EXPECT_EQ(data[2].dwCookie, 3u);
    for (std::uint32_t i = 0; i < fetched; ++i)
        data[i].pUnk->Release();
    connections->Release();

    for (std::uint32_t cookie : {cookies[1], cookies[2], cookies[3]})
        EXPECT_EQ(m_Point->Unadvise(cookie), S_OK);
    EXPECT_EQ(m_Point->Unadvise(cookies[2]), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(m_Point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(m_Point->Unadvise(99), CONNECT_E_NOCONNECTION);
    // Every reference the point or a fire took is given back.
    for (const ChimeSink* sink : {&a, &mute, &b, &c})
        EXPECT_EQ(sink->references, 1u) << sink->name;
}

TEST_F(ChimePoint, ASinkMayDisconnectItselfWhileItIsCalled)
{
    ChimeSink a("a", m_Journal), b("b", m_Journal);
    std::uint32_t first = 0, second = 0;
    ASSERT_EQ(m_Point->Advise(&a, &first), S_OK);
    ASSERT_EQ(m_Point->Advise(&b, &second), S_OK);
    a.onCall = [&] { EXPECT_EQ(m_Point->Unadvise(first), S_OK); };
    // Those connected when the fire began are called.
    EXPECT_EQ(Ring(1), 2);
    EXPECT_EQ(Ring(2), 1);
    EXPECT_EQ(m_Journal, (std::vector<std::string>{"a:1", "b:1", "b:2"}));
    EXPECT_EQ(m_Point->Unadvise(second), S_OK);
    EXPECT_EQ(a.references, 1u);
}

TEST_F(ChimePoint, ArgumentsAndTheContainerOfThePoint)
{
    std::uint32_t cookie = 7;
    EXPECT_EQ(m_Point->Advise(nullptr, &cookie), E_POINTER);
    ChimeSink a("a", m_Journal);
    EXPECT_EQ(m_Point->Advise(&a, nullptr), E_POINTER);
    EXPECT_EQ(m_Point->EnumConnections(nullptr), E_POINTER);
    IID iid{};
    ASSERT_EQ(m_Point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(iid == IChimeEvents::uuid);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(m_Point->GetConnectionPointContainer(&container), S_OK);
    IEnumConnectionPoints* points = nullptr;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* found[2] = {};
    std::uint32_t fetched = 0;
    EXPECT_EQ(points->Next(2, found, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(found[0], m_Point);
    found[0]->Release();
    points->Release();
    container->Release();
    // The point's count is its container's.
    m_Point->AddRef();
    EXPECT_EQ(m_Chime->AddRef(), 4u); // its own, the fixture's point, the AddRef above and this one
    m_Chime->Release();
    m_Point->Release();
}

// ---- The dispatch kind refuses what it cannot call ----

struct IBellEvents : IDispatch {
    static constexpr IID uuid = {0x3E0C5B71, 0x9A42, 0x4F1D, {0x8C, 0x27, 0x51, 0x6E, 0x0B, 0x93, 0xD4, 0x21}};

protected:
    ~IBellEvents() = default;
};

// Answers the event interface with a pointer that is no IDispatch at all,
// and has no IDispatch.
struct NotDispatchSink : IUnknown {
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IBellEvents::uuid) {
            *object = static_cast<IUnknown*>(this);
            ++references;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references; }
    std::uint32_t Release() override { return --references; }
    std::uint32_t references = 1;
};

struct CountingDispatchSink : VorskCOM::Testing::FakeDispatch {
    int calls = 0;
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        ++calls;
        return S_OK;
    }
};

TEST(DispatchConnectionPoint, KeepsTheSinksIDispatchAndRefusesASinkWithout)
{
    struct Container : IConnectionPointContainer {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        std::uint32_t AddRef() override { return 2; }
        std::uint32_t Release() override { return 1; }
        HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
        HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
    } container;
    VorskCOM::ConnectionPoint point(container, IBellEvents::uuid);
    NotDispatchSink wrong;
    std::uint32_t cookie = 5;
    EXPECT_EQ(point.Advise(&wrong, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(wrong.references, 1u);

    CountingDispatchSink right;
    ASSERT_EQ(point.Advise(&right, &cookie), S_OK);
    EXPECT_EQ(point.Fire(1), 1u);
    EXPECT_EQ(right.calls, 1);
    EXPECT_EQ(point.Unadvise(cookie), S_OK);
    EXPECT_EQ(right.references.load(), 1u);
}

} // namespace
