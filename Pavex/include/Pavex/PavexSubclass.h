#pragma once
// Intercepting the events of a control for any number of independent
// clients.
//
// A client is a subclasser (ISubclasser); it registers a hook for a control.
// The first registration for a control hooks it: the control's binding
// (ISubclassControl) sends every event to the dispatcher from then on. The
// dispatcher calls the hooks of all clients in phase 0 (in ascending address
// of their subclassers), then, unless one of them answered "handled", the
// control's own handling, then in phase 1 the hooks that asked for it, in
// the order they asked. The last removal unhooks the control, which is then
// as it was before the first registration.
//
// All bookkeeping lives in one controller per thread (TPavexSubclassCtrl,
// GetSubclassCtrl), so controls of different threads never share state; a
// subclasser is used from the thread in which it registered its controls.
// Removals asked for while the controller dispatches wait for the end of the
// outermost dispatch. A control's destruction (its binding calls
// SubclassControlDestroyed) removes all its links; no hook runs on a dead
// control.
//
// The widgets target binds QObjects (PavexWidgets/PavexSubclassing.h): one
// event filter per hooked object, the own handling through QObject::event,
// the destruction through the destroyed signal.

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexObject.h>
#include <Pavex/PavexSortedLists.h>

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace Pavex {

PAVEX_DECLARE_EXCEPTION(EPavexSubclassError, EPavexException);

// One event on its way through the hooks: its kind, the binding's native
// event, and the result its handling leaves.
struct TSubclassMessage {
    std::int32_t Kind = 0;
    void* Event = nullptr;
    std::intptr_t Result = 0;
};

class ISubclassControl;
class TSubclassItem;
class TPavexSubclassCtrl;
class TSubclasser;

// The answers of a hook.
inline constexpr std::uint8_t SUBCLASS_CONTINUE = 0;
inline constexpr std::uint8_t SUBCLASS_HANDLED = 1;
inline constexpr std::uint8_t SUBCLASS_CALL_AFTER = 2;

// A hook: called with the control, the message and the phase (0 before the
// control's own handling, 1 after it).
struct TSubclassHook {
    using Code = std::uint8_t (*)(void* context, ISubclassControl& control, TSubclassMessage& message, int phase);
    Code code = nullptr;
    void* context = nullptr;
    explicit operator bool() const noexcept { return code != nullptr; }
    std::uint8_t operator()(ISubclassControl& control, TSubclassMessage& message, int phase) const
    {
        return code(context, control, message, phase);
    }
};

// A control as the subclassing service sees it. Bindings are made with
// std::make_shared: an item keeps its control's binding alive.
class PAVEX_EXPORT ISubclassControl : public std::enable_shared_from_this<ISubclassControl> {
public:
    ISubclassControl() = default;
    ISubclassControl(const ISubclassControl&) = delete;
    ISubclassControl& operator=(const ISubclassControl&) = delete;
    virtual ~ISubclassControl();

    // From now on every event of the control goes to item.Dispatch.
    virtual void Hook(TSubclassItem& item) = 0;
    // Events take their own way again.
    virtual void Unhook() = 0;
    // The control's own handling of the message (what ran before the hook).
    virtual void DefaultHandling(TSubclassMessage& message) = 0;
    // False once the control is being destroyed.
    virtual bool Alive() const = 0;
};

// Tells the calling thread's controller that the control is being
// destroyed: every link of it goes.
PAVEX_EXPORT void SubclassControlDestroyed(ISubclassControl& control);

// One registration: an item, a subclasser and its hook.
class PAVEX_EXPORT TSubclassLink : public TObject {
    PAVEX_DECLARE_CLASS(TSubclassLink, TObject)

public:
    TSubclassLink() = default;
    TSubclassLink(TSubclassItem* item, TSubclasser* subclasser, TSubclassHook hook)
        : m_Item(item), m_Subclasser(subclasser), m_Hook(hook)
    {
    }
    ~TSubclassLink() override;

    TSubclassItem* Item() const noexcept { return m_Item; }
    TSubclasser* Subclasser() const noexcept { return m_Subclasser; }
    TSubclassHook Hook() const noexcept { return m_Hook; }
    bool Removed() const noexcept { return m_Removed; }
    ISubclassControl* Control() const noexcept;

private:
    friend class TPavexSubclassCtrl;
    TSubclassItem* m_Item = nullptr;
    TSubclasser* m_Subclasser = nullptr;
    TSubclassHook m_Hook;
    bool m_Removed = false;
};

// The orders of a link list.
enum class TSubclassLinkOrder : std::int32_t { ByLink = 0, ByControl = 1, BySubclasser = 2, Unordered = 3 };

// Links, ordered by ascending address of the link, of its control or of its
// subclasser, or unordered. A kind outside 0..3 is the contract violation
// "Unknown sort type". Find takes the key of the order (a link, a control
// or a subclasser).
class PAVEX_EXPORT TSubclassLinkList : public TSortedObjectList {
public:
    explicit TSubclassLinkList(std::int32_t kind, bool ownsObjects = false);
    ~TSubclassLinkList() override;

    std::int32_t Kind() const noexcept { return m_Kind; }
    std::int32_t AddLink(TSubclassLink* link);
    TSubclassLink* Link(std::int32_t index) const { return static_cast<TSubclassLink*>(Items(index)); }
    // The index of the entry with the key, or -1.
    std::int32_t IndexOfKey(const void* key);

private:
    static std::int32_t Compare(void* data, const void* entry, const void* key);
    std::int32_t m_Kind;
    bool m_Adding = false;
};

// Items, ordered by ascending address of their control.
class PAVEX_EXPORT TSubclassItemList : public TSortedObjectList {
public:
    explicit TSubclassItemList(bool ownsObjects = false);
    ~TSubclassItemList() override;

    std::int32_t AddItem(TSubclassItem* item);
    TSubclassItem* Item(std::int32_t index) const;
    std::int32_t IndexOfControl(const ISubclassControl* control);

private:
    static std::int32_t Compare(void* data, const void* entry, const void* key);
    bool m_Adding = false;
};

// One subclassed control and its links (ordered by subclasser).
class PAVEX_EXPORT TSubclassItem : public TObject {
    PAVEX_DECLARE_CLASS(TSubclassItem, TObject)

public:
    TSubclassItem() : m_Links(static_cast<std::int32_t>(TSubclassLinkOrder::BySubclasser)) {}
    TSubclassItem(TPavexSubclassCtrl* controller, ISubclassControl& control);
    ~TSubclassItem() override;

    ISubclassControl* Control() const noexcept { return m_Control.get(); }
    TSubclassLinkList& Links() noexcept { return m_Links; }
    bool Hooked() const noexcept { return m_Hooked; }
    TPavexSubclassCtrl* Controller() const noexcept { return m_Controller; }
    // The binding's entry: one event through the hooks and the control.
    void Dispatch(TSubclassMessage& message);

private:
    friend class TPavexSubclassCtrl;
    void SetHooked(bool hooked);
    void UpdateHookState();

    std::shared_ptr<ISubclassControl> m_Control;
    TSubclassLinkList m_Links;
    bool m_Hooked = false;
    TPavexSubclassCtrl* m_Controller = nullptr;
};

// The controller of one thread.
class PAVEX_EXPORT TPavexSubclassCtrl : public TObject {
    PAVEX_DECLARE_CLASS(TPavexSubclassCtrl, TObject)

public:
    TPavexSubclassCtrl();
    ~TPavexSubclassCtrl() override;

    pid_t ThreadId() const noexcept { return m_ThreadId; }
    TSubclassLinkList& Links() noexcept { return m_Links; }
    TSubclassItemList& Items() noexcept { return m_Items; }
    bool Dispatching() const noexcept { return m_Dispatching; }

    // Adds the link of the subclasser for the control, or gives the existing
    // one the new hook.
    void AddLink(ISubclassControl& control, TSubclasser& subclasser, TSubclassHook hook);
    // Removes a link (deferred while dispatching). Raises EPavexSubclassError
    // "Subclass link not found in ..." on broken bookkeeping, and for a link
    // of another thread's controller, which it leaves alone.
    void RemoveLink(TSubclassLink* link);
    // The control is being destroyed: its links go, from the last to the first.
    void Notification(ISubclassControl& control);
    void Dispatch(TSubclassItem& item, TSubclassMessage& message);
    // Set while the process finishes: items are freed without unhooking.
    static void SetFinalizing(bool finalizing) noexcept;

private:
    void CompleteRemovals();
    void RemoveItemLinks(TSubclassItem& item);

    pid_t m_ThreadId;
    TSubclassLinkList m_Links;
    TSubclassItemList m_Items;
    bool m_Dispatching = false;
};

// The controller of the calling thread (made on first use).
PAVEX_EXPORT TPavexSubclassCtrl& GetSubclassCtrl();
// True once the program's end has freed the controllers.
PAVEX_EXPORT bool SubclassControllersGone() noexcept;

// A client of the subclassing service.
class PAVEX_EXPORT ISubclasser {
public:
    virtual ~ISubclasser();
    virtual void Subclass(ISubclassControl& control, TSubclassHook hook) = 0;
    virtual void Unsubclass(ISubclassControl& control) = 0;
    virtual void UnsubclassAll() = 0;
    virtual bool IsSubclassed(const ISubclassControl& control) = 0;
};
using ISubclasserPtr = std::shared_ptr<ISubclasser>;

// The subclasser of the console: its links ordered by control.
class PAVEX_EXPORT TSubclasser : public ISubclasser {
public:
    TSubclasser();
    TSubclasser(const TSubclasser&) = delete;
    TSubclasser& operator=(const TSubclasser&) = delete;
    ~TSubclasser() override;

    void Subclass(ISubclassControl& control, TSubclassHook hook) override;
    void Unsubclass(ISubclassControl& control) override;
    void UnsubclassAll() override;
    bool IsSubclassed(const ISubclassControl& control) override;
    TSubclassLinkList& Links() noexcept { return m_Links; }

private:
    TSubclassLinkList m_Links;
};

// The toolbar's subclasser: registers nothing.
class PAVEX_EXPORT TNullSubclasser : public ISubclasser {
public:
    ~TNullSubclasser() override;
    void Subclass(ISubclassControl&, TSubclassHook) override {}
    void Unsubclass(ISubclassControl&) override {}
    void UnsubclassAll() override {}
    bool IsSubclassed(const ISubclassControl&) override { return false; }
};

PAVEX_EXPORT ISubclasserPtr MakeSubclasser();
PAVEX_EXPORT ISubclasserPtr MakeNullSubclasser();

} // namespace Pavex
