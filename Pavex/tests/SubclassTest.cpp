// The subclassing service against a fake control: hook order and answers,
// removal inside a dispatch, re-subclassing, the control's destruction,
// broken bookkeeping, other threads, and the toolbar's do-nothing subclasser.

#include "PavexTestSupport.h"

#include <Pavex/PavexSubclass.h>
#include <Pavex/PavexTypedList.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pavex::ISubclassControl;
using Pavex::TSubclasser;
using Pavex::TSubclassMessage;

std::vector<std::string>* g_Log = nullptr;

void Log(const std::string& text)
{
    if (g_Log != nullptr)
        g_Log->push_back(text);
}

// A control whose own handling logs and answers 100 + the kind.
class TFakeControl : public ISubclassControl {
public:
    void Hook(Pavex::TSubclassItem& item) override
    {
        hooked = &item;
        ++hooks;
    }
    void Unhook() override
    {
        hooked = nullptr;
        ++unhooks;
    }
    void DefaultHandling(TSubclassMessage& message) override
    {
        Log("own " + std::to_string(message.Kind));
        message.Result = 100 + message.Kind;
        if (onOwn)
            onOwn(message);
    }
    bool Alive() const override { return alive; }

    std::intptr_t Send(std::int32_t kind)
    {
        TSubclassMessage message;
        message.Kind = kind;
        if (hooked != nullptr)
            hooked->Dispatch(message);
        else
            DefaultHandling(message);
        return message.Result;
    }
    void Destroy()
    {
        alive = false;
        Pavex::SubclassControlDestroyed(*this);
    }

    Pavex::TSubclassItem* hooked = nullptr;
    int hooks = 0;
    int unhooks = 0;
    bool alive = true;
    std::function<void(TSubclassMessage&)> onOwn;
};

// A client: a subclasser, a name and what its hook does.
struct Client {
    explicit Client(std::string n) : name(std::move(n)) {}
    std::string name;
    TSubclasser subclasser;
    std::function<std::uint8_t(ISubclassControl&, TSubclassMessage&, int)> behaviour;

    static std::uint8_t HookCode(void* context, ISubclassControl& control, TSubclassMessage& message, int phase)
    {
        auto* client = static_cast<Client*>(context);
        Log(client->name + " " + std::to_string(phase));
        return client->behaviour ? client->behaviour(control, message, phase) : Pavex::SUBCLASS_CONTINUE;
    }
    Pavex::TSubclassHook Hook() { return {&Client::HookCode, this}; }
    void Subclass(ISubclassControl& control) { subclasser.Subclass(control, Hook()); }
};

class SubclassTest : public PavexTesting::ThrowingContracts {
protected:
    SubclassTest()
    {
        g_Log = &m_Log;
        m_Links = Pavex::GetSubclassCtrl().Links().Count();
        m_Items = Pavex::GetSubclassCtrl().Items().Count();
        // The clients in ascending address order of their subclassers.
        m_Clients.push_back(std::make_unique<Client>("a"));
        m_Clients.push_back(std::make_unique<Client>("b"));
        m_Clients.push_back(std::make_unique<Client>("c"));
        std::sort(m_Clients.begin(), m_Clients.end(), [](const auto& x, const auto& y) {
            return std::less<const void*>()(&x->subclasser, &y->subclasser);
        });
        for (std::size_t i = 0; i < m_Clients.size(); ++i)
            m_Clients[i]->name = std::string(1, static_cast<char>('a' + i));
    }
    ~SubclassTest() override
    {
        m_Clients.clear();
        g_Log = nullptr;
        // Every test leaves the controller as it found it.
        EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
        EXPECT_EQ(Pavex::GetSubclassCtrl().Items().Count(), m_Items);
    }
    Client& C(std::size_t i) { return *m_Clients[i]; }

    std::shared_ptr<TFakeControl> m_Control = std::make_shared<TFakeControl>();
    std::vector<std::unique_ptr<Client>> m_Clients;
    std::vector<std::string> m_Log;
    std::int32_t m_Links = 0;
    std::int32_t m_Items = 0;
};

using Strings = std::vector<std::string>;

TEST_F(SubclassTest, TwoSubclassersSeeEveryEventInAscendingAddressOrder)
{
    // Registered in the other order: the addresses decide.
    C(1).Subclass(*m_Control);
    C(0).Subclass(*m_Control);
    EXPECT_EQ(m_Control->hooks, 1);
    EXPECT_EQ(m_Control->Send(1), 101);
    EXPECT_EQ(m_Control->Send(2), 102);
    EXPECT_EQ(m_Log, (Strings{"a 0", "b 0", "own 1", "a 0", "b 0", "own 2"}));
    EXPECT_TRUE(C(0).subclasser.IsSubclassed(*m_Control));
    EXPECT_FALSE(C(2).subclasser.IsSubclassed(*m_Control));
    C(0).subclasser.Unsubclass(*m_Control);
    EXPECT_EQ(m_Control->unhooks, 0);
    C(1).subclasser.UnsubclassAll();
    EXPECT_EQ(m_Control->unhooks, 1);
    EXPECT_EQ(m_Control->hooked, nullptr);
    m_Log.clear();
    EXPECT_EQ(m_Control->Send(3), 103);
    EXPECT_EQ(m_Log, (Strings{"own 3"}));
}

TEST_F(SubclassTest, AHandledAnswerStopsTheOthersAndTheOwnHandling)
{
    for (std::size_t i = 0; i < 3; ++i)
        C(i).Subclass(*m_Control);
    C(1).behaviour = [](ISubclassControl&, TSubclassMessage& message, int) {
        message.Result = 7;
        return Pavex::SUBCLASS_HANDLED;
    };
    EXPECT_EQ(m_Control->Send(1), 7);
    EXPECT_EQ(m_Log, (Strings{"a 0", "b 0"}));
    for (std::size_t i = 0; i < 3; ++i)
        C(i).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, CallAfterHooksRunAfterTheOwnHandlingInTheOrderTheyAnswered)
{
    for (std::size_t i = 0; i < 3; ++i)
        C(i).Subclass(*m_Control);
    auto again = [](ISubclassControl&, TSubclassMessage& message, int phase) {
        if (phase == 1)
            message.Result += 1000;
        return Pavex::SUBCLASS_CALL_AFTER;
    };
    C(0).behaviour = again;
    C(2).behaviour = again;
    EXPECT_EQ(m_Control->Send(5), 2105);
    EXPECT_EQ(m_Log, (Strings{"a 0", "b 0", "c 0", "own 5", "a 1", "c 1"}));
    for (std::size_t i = 0; i < 3; ++i)
        C(i).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, UnsubclassingInsideTheOwnHookStopsLaterCalls)
{
    C(0).Subclass(*m_Control);
    C(1).Subclass(*m_Control);
    C(0).behaviour = [this](ISubclassControl& control, TSubclassMessage&, int) {
        C(0).subclasser.Unsubclass(control);
        EXPECT_FALSE(C(0).subclasser.IsSubclassed(control));
        return Pavex::SUBCLASS_CALL_AFTER;  // no phase-1 call: the link is gone
    };
    EXPECT_EQ(m_Control->Send(1), 101);
    EXPECT_EQ(m_Log, (Strings{"a 0", "b 0", "own 1"}));
    m_Log.clear();
    EXPECT_EQ(m_Control->Send(2), 102);
    EXPECT_EQ(m_Log, (Strings{"b 0", "own 2"}));
    // The last one leaves from its own hook too: the control is as before.
    C(1).behaviour = [this](ISubclassControl& control, TSubclassMessage&, int) {
        C(1).subclasser.Unsubclass(control);
        return Pavex::SUBCLASS_CONTINUE;
    };
    m_Log.clear();
    EXPECT_EQ(m_Control->Send(3), 103);
    EXPECT_EQ(m_Log, (Strings{"b 0", "own 3"}));
    EXPECT_EQ(m_Control->hooked, nullptr);
    EXPECT_EQ(m_Control->unhooks, 1);
    m_Log.clear();
    EXPECT_EQ(m_Control->Send(4), 104);
    EXPECT_EQ(m_Log, (Strings{"own 4"}));
}

TEST_F(SubclassTest, SubclassingTwiceKeepsOneLinkWithTheNewerHook)
{
    Pavex::TPavexSubclassCtrl& controller = Pavex::GetSubclassCtrl();
    C(0).Subclass(*m_Control);
    Client other("newer");
    C(0).subclasser.Subclass(*m_Control, {&Client::HookCode, &other});
    EXPECT_EQ(controller.Links().Count(), m_Links + 1);
    EXPECT_EQ(C(0).subclasser.Links().Count(), 1);
    m_Control->Send(1);
    EXPECT_EQ(m_Log, (Strings{"newer 0", "own 1"}));
    // Removed and registered again inside one dispatch: the link comes back.
    C(1).Subclass(*m_Control);
    C(1).behaviour = [this](ISubclassControl& control, TSubclassMessage&, int) {
        C(0).subclasser.Unsubclass(control);
        C(0).Subclass(control);
        return Pavex::SUBCLASS_CONTINUE;
    };
    m_Log.clear();
    m_Control->Send(2);
    EXPECT_EQ(m_Log, (Strings{"newer 0", "b 0", "own 2"}));
    m_Log.clear();
    C(1).behaviour = nullptr;
    m_Control->Send(3);
    EXPECT_EQ(m_Log, (Strings{"a 0", "b 0", "own 3"}));
    EXPECT_EQ(controller.Links().Count(), m_Links + 2);
    EXPECT_EQ(m_Control->hooks, 1);
    C(0).subclasser.UnsubclassAll();
    C(1).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, FreeingTheControlLeavesNoItemOrLink)
{
    C(0).Subclass(*m_Control);
    C(1).Subclass(*m_Control);
    m_Control->Destroy();
    EXPECT_FALSE(C(0).subclasser.IsSubclassed(*m_Control));
    EXPECT_FALSE(C(1).subclasser.IsSubclassed(*m_Control));
    EXPECT_EQ(Pavex::GetSubclassCtrl().Items().Count(), m_Items);
    // Destroyed inside a hook: no later hook and no own handling run on it.
    auto second = std::make_shared<TFakeControl>();
    for (std::size_t i = 0; i < 3; ++i)
        C(i).Subclass(*second);
    C(0).behaviour = [&](ISubclassControl&, TSubclassMessage&, int) {
        second->Destroy();
        return Pavex::SUBCLASS_CALL_AFTER;
    };
    second->Send(1);
    EXPECT_EQ(m_Log, (Strings{"a 0"}));
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
    EXPECT_EQ(Pavex::GetSubclassCtrl().Items().Count(), m_Items);
    EXPECT_EQ(second->unhooks, 0);  // a dead control is left to its binding
}

TEST_F(SubclassTest, NestedDispatchesDeferRemovalsToTheOutermostEnd)
{
    C(0).Subclass(*m_Control);
    C(1).Subclass(*m_Control);
    int depth = 0;
    C(0).behaviour = [&](ISubclassControl&, TSubclassMessage& message, int) {
        if (message.Kind == 1 && depth++ == 0) {
            m_Control->Send(2);
            EXPECT_TRUE(Pavex::GetSubclassCtrl().Dispatching());
        }
        return Pavex::SUBCLASS_CONTINUE;
    };
    C(1).behaviour = [&](ISubclassControl& control, TSubclassMessage& message, int) {
        if (message.Kind == 2)
            C(1).subclasser.Unsubclass(control);
        return Pavex::SUBCLASS_CONTINUE;
    };
    m_Control->Send(1);
    // b left in the nested dispatch: it misses the rest of the outer one.
    EXPECT_EQ(m_Log, (Strings{"a 0", "a 0", "b 0", "own 2", "own 1"}));
    EXPECT_FALSE(Pavex::GetSubclassCtrl().Dispatching());
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links + 1);
    C(0).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, AHookThatRaisesLeavesTheControllerWhole)
{
    C(0).Subclass(*m_Control);
    C(1).Subclass(*m_Control);
    C(0).behaviour = [this](ISubclassControl& control, TSubclassMessage&, int) -> std::uint8_t {
        C(0).subclasser.Unsubclass(control);
        throw std::runtime_error("hook failed");
    };
    EXPECT_THROW(m_Control->Send(1), std::runtime_error);
    EXPECT_FALSE(Pavex::GetSubclassCtrl().Dispatching());
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links + 1);
    m_Log.clear();
    EXPECT_EQ(m_Control->Send(2), 102);
    EXPECT_EQ(m_Log, (Strings{"b 0", "own 2"}));
    C(1).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, BrokenBookkeepingIsReported)
{
    Pavex::TPavexSubclassCtrl& controller = Pavex::GetSubclassCtrl();
    auto link = [&] { return C(0).subclasser.Links().Link(0); };

    C(0).Subclass(*m_Control);
    Pavex::TSubclassLink* broken = link();
    C(0).subclasser.Links().Extract(broken);
    PAVEX_EXPECT_THROW_TEXT(controller.RemoveLink(broken), Pavex::EPavexSubclassError,
                            "Subclass link not found in subclasser");
    C(0).subclasser.Links().AddLink(broken);
    C(0).subclasser.UnsubclassAll();

    C(0).Subclass(*m_Control);
    broken = link();
    broken->Item()->Links().Extract(broken);
    PAVEX_EXPECT_THROW_TEXT(controller.RemoveLink(broken), Pavex::EPavexSubclassError,
                            "Subclass link not found in subclassed item");
    broken->Item()->Links().AddLink(broken);
    C(0).subclasser.Links().AddLink(broken);
    C(0).subclasser.UnsubclassAll();

    C(0).Subclass(*m_Control);
    broken = link();
    Pavex::TSubclassItem* item = broken->Item();
    controller.Items().Extract(item);
    PAVEX_EXPECT_THROW_TEXT(controller.RemoveLink(broken), Pavex::EPavexSubclassError,
                            "Subclass item not found in controller list");
    controller.Items().AddItem(item);
    item->Links().AddLink(broken);
    C(0).subclasser.Links().AddLink(broken);
    C(0).subclasser.UnsubclassAll();

    C(0).Subclass(*m_Control);
    broken = link();
    controller.Links().Extract(broken);
    PAVEX_EXPECT_THROW_TEXT(controller.RemoveLink(broken), Pavex::EPavexSubclassError,
                            "Subclass link not found in controller list");
    delete broken;  // the controller no longer owned it
    EXPECT_EQ(m_Control->hooked, nullptr);
}

TEST_F(SubclassTest, ALinkListOfAnUnknownKindIsAContractViolation)
{
    PAVEX_EXPECT_THROW_TEXT(Pavex::TSubclassLinkList(4), Pavex::EPavexAssertionFailed, "Unknown sort type");
    PAVEX_EXPECT_THROW_TEXT(Pavex::TSubclassLinkList(-1), Pavex::EPavexAssertionFailed, "Unknown sort type");
    Pavex::TSubclassLinkList unordered(3);
    EXPECT_EQ(unordered.Kind(), 3);
}

TEST_F(SubclassTest, AnotherThreadGetsItsOwnControllerAndCannotTouchThisOne)
{
    C(0).Subclass(*m_Control);
    Pavex::TPavexSubclassCtrl* main = &Pavex::GetSubclassCtrl();
    EXPECT_EQ(main->ThreadId(), getpid());
    std::string error;
    Pavex::TPavexSubclassCtrl* worker = nullptr;
    pid_t workerThread = 0;
    std::thread([&] {
        Pavex::ContractHandlerScope contracts(&Pavex::ThrowingContractHandler);
        worker = &Pavex::GetSubclassCtrl();
        EXPECT_EQ(worker, &Pavex::GetSubclassCtrl());
        workerThread = Pavex::CurrentThreadId();
        try {
            C(0).subclasser.Unsubclass(*m_Control);
        } catch (const Pavex::EPavexSubclassError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_NE(worker, main);
    EXPECT_EQ(worker->ThreadId(), workerThread);
    EXPECT_EQ(error, "Subclass link not found in controller list");
    EXPECT_TRUE(C(0).subclasser.IsSubclassed(*m_Control));
    EXPECT_EQ(m_Control->Send(1), 101);
    EXPECT_EQ(m_Log, (Strings{"a 0", "own 1"}));
    C(0).subclasser.UnsubclassAll();
}

TEST_F(SubclassTest, ThreadsSubclassTheirOwnControlsSideBySide)
{
    std::atomic<int> failures{0};
    g_Log = nullptr;  // the threads' controls log nothing
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&failures] {
            Pavex::TPavexSubclassCtrl& controller = Pavex::GetSubclassCtrl();
            for (int round = 0; round < 200; ++round) {
                auto control = std::make_shared<TFakeControl>();
                TSubclasser first;
                TSubclasser second;
                int calls = 0;
                auto hook = [](void* c, ISubclassControl&, TSubclassMessage&, int) -> std::uint8_t {
                    ++*static_cast<int*>(c);
                    return Pavex::SUBCLASS_CONTINUE;
                };
                first.Subclass(*control, {hook, &calls});
                second.Subclass(*control, {hook, &calls});
                if (control->Send(1) != 101 || calls != 2 || &Pavex::GetSubclassCtrl() != &controller)
                    ++failures;
                if (round % 2 == 0)
                    control->Destroy();
            }
            if (controller.Links().Count() != 0 || controller.Items().Count() != 0)
                ++failures;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(SubclassTest, TheToolbarsSubclasserDoesNothing)
{
    Pavex::ISubclasserPtr none = Pavex::MakeNullSubclasser();
    none->Subclass(*m_Control, C(0).Hook());
    EXPECT_FALSE(none->IsSubclassed(*m_Control));
    EXPECT_EQ(m_Control->hooked, nullptr);
    EXPECT_EQ(m_Control->Send(1), 101);
    EXPECT_EQ(m_Log, (Strings{"own 1"}));
    none->Unsubclass(*m_Control);
    none->UnsubclassAll();
    Pavex::ISubclasserPtr real = Pavex::MakeSubclasser();
    real->Subclass(*m_Control, C(0).Hook());
    EXPECT_TRUE(real->IsSubclassed(*m_Control));
    real.reset();  // destroying a subclasser removes its links
    EXPECT_EQ(m_Control->hooked, nullptr);
}

} // namespace
