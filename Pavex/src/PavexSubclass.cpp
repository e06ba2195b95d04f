/*
 * Lets several subclassers intercept the messages of one control, with one controller per thread
 * doing the bookkeeping. Subclass goes to the calling thread's TPavexSubclassCtrl, which finds or
 * makes an item for the control and a link for the pair of control and subclasser. The item hooks
 * its control while it has a live link and passes messages to the controller's Dispatch, which
 * runs the hooks around the default handling. A live link sits in three lists: the controller's,
 * its item's and its subclasser's. During a dispatch a removal just marks the link, and the
 * outermost dispatch frees it at its end.
 */
#include <Pavex/PavexSubclass.h>
#include <Pavex/PavexSubclassCtrlThreadMap.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EPavexSubclassError)
PAVEX_DEFINE_CLASS(TSubclassLink)
PAVEX_DEFINE_CLASS(TSubclassItem)
PAVEX_DEFINE_CLASS(TPavexSubclassCtrl)

namespace {

std::atomic<bool> s_Finalizing{false};
// Set once the controllers are gone at the program's end (trivially
// destructible, so still readable by later destructors).
std::atomic<bool> s_ControllersGone{false};

// Ascending address order.
std::int32_t CompareAddresses(const void* a, const void* b)
{
    // Compares as integers because relational operators on unrelated pointers give no guaranteed
    // order. The three-way result avoids a subtraction, whose 64-bit difference would not fit the
    // return type.
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

[[noreturn]] void BrokenBookkeeping(const char* text)
{
    throw EPavexSubclassError(text);
}

} // namespace

ISubclassControl::~ISubclassControl() = default;
ISubclasser::~ISubclasser() = default;
TNullSubclasser::~TNullSubclasser() = default;
TThreadPavexSubclassCtrlMap::~TThreadPavexSubclassCtrlMap() = default;

// ---- Links and their lists ------------------------------------------------------------------------

TSubclassLink::~TSubclassLink() = default;

ISubclassControl* TSubclassLink::Control() const noexcept
{
    return m_Item != nullptr ? m_Item->Control() : nullptr;
}

TSubclassLinkList::TSubclassLinkList(std::int32_t kind, bool ownsObjects) : TSortedObjectList(ownsObjects), m_Kind(kind)
{
    PAVEX_CHECK(kind >= 0 && kind <= 3, "Unknown sort type");
    // The unordered kind gets no compare method; Dispatch uses it for the links it has to call a
    // second time.
    if (kind != static_cast<std::int32_t>(TSubclassLinkOrder::Unordered))
        SetCompareMethod({&TSubclassLinkList::Compare, this});
}

TSubclassLinkList::~TSubclassLinkList() = default;

// Serves both sorting and searching. Kind 0 compares the addresses of the links, kind 1 those of
// their controls, and the other kinds those of their subclassers. The key has two meanings: while
// AddLink runs it is a whole link, whose control or subclasser is read, but in a search it is
// already the address looked for. With a wrong m_Adding a bare address would be read as a link.
std::int32_t TSubclassLinkList::Compare(void* data, const void* entry, const void* key)
{
    auto* list = static_cast<TSubclassLinkList*>(data);
    PAVEX_PRE(entry != nullptr, "Assigned(APtr1)");
    PAVEX_PRE(key != nullptr, "Assigned(APtr2)");
    const auto* link = static_cast<const TSubclassLink*>(static_cast<const TObject*>(entry));
    if (list->m_Kind == 0)
        return CompareAddresses(entry, key);
    PAVEX_PRE(dynamic_cast<const TSubclassLink*>(static_cast<const TObject*>(entry)) != nullptr,
              "TObject(APtr1) is TSubclassLink");
    const auto* other = list->m_Adding ? static_cast<const TSubclassLink*>(static_cast<const TObject*>(key)) : nullptr;
    if (list->m_Kind == 1)
        return CompareAddresses(link->Control(), other != nullptr ? other->Control() : key);
    return CompareAddresses(link->Subclasser(), other != nullptr ? other->Subclasser() : key);
}

std::int32_t TSubclassLinkList::AddLink(TSubclassLink* link)
{
    // Must be set before Add, which compares the new link with those present. It is reset on
    // failure too, or the next search would take its key for a link.
    m_Adding = true;
    try {
        const std::int32_t index = Add(link);
        m_Adding = false;
        return index;
    } catch (...) {
        m_Adding = false;
        throw;
    }
}

// The key must fit the kind of the list: a link, a control or a subclasser. The answer is -1 if
// there is no such entry.
std::int32_t TSubclassLinkList::IndexOfKey(const void* key)
{
    std::int32_t index = -1;
    return Find(key, index) ? index : -1;
}

TSubclassItemList::TSubclassItemList(bool ownsObjects) : TSortedObjectList(ownsObjects)
{
    SetCompareMethod({&TSubclassItemList::Compare, this});
}

TSubclassItemList::~TSubclassItemList() = default;

std::int32_t TSubclassItemList::Compare(void* data, const void* entry, const void* key)
{
    auto* list = static_cast<TSubclassItemList*>(data);
    PAVEX_PRE(entry != nullptr, "Assigned(APtr1)");
    PAVEX_PRE(key != nullptr, "Assigned(APtr2)");
    const auto* item = static_cast<const TSubclassItem*>(static_cast<const TObject*>(entry));
    // As in the link lists, the key is a whole item during AddItem and a bare control address in a
    // search.
    const void* control = list->m_Adding ? static_cast<const TSubclassItem*>(static_cast<const TObject*>(key))->Control()
                                         : key;
    return CompareAddresses(item->Control(), control);
}

std::int32_t TSubclassItemList::AddItem(TSubclassItem* item)
{
    m_Adding = true;
    try {
        const std::int32_t index = Add(item);
        m_Adding = false;
        return index;
    } catch (...) {
        m_Adding = false;
        throw;
    }
}

TSubclassItem* TSubclassItemList::Item(std::int32_t index) const
{
    return static_cast<TSubclassItem*>(Items(index));
}

std::int32_t TSubclassItemList::IndexOfControl(const ISubclassControl* control)
{
    std::int32_t index = -1;
    return Find(control, index) ? index : -1;
}

// ---- Items -----------------------------------------------------------------------------------------

TSubclassItem::TSubclassItem(TPavexSubclassCtrl* controller, ISubclassControl& control)
    : m_Control(control.shared_from_this()),
      m_Links(static_cast<std::int32_t>(TSubclassLinkOrder::BySubclasser)),
      m_Controller(controller)
{
}

TSubclassItem::~TSubclassItem()
{
    // With s_Finalizing set, the control is not touched here at all, even if it is still hooked.
    if (m_Hooked && !s_Finalizing.load())
        SetHooked(false);
}

void TSubclassItem::SetHooked(bool hooked)
{
    if (hooked == m_Hooked)
        return;
    // A dead control is neither hooked nor unhooked again: its binding
    // cleans up after itself.
    if (m_Control != nullptr && m_Control->Alive()) {
        if (hooked)
            m_Control->Hook(*this);
        else
            m_Control->Unhook();
    }
    // Set after the call, so a Hook that throws leaves the item marked as not hooked. For a dead
    // control the flag changes without any call.
    m_Hooked = hooked;
}

void TSubclassItem::UpdateHookState()
{
    // Marked links stay in the list during a dispatch but don't count, so the control is unhooked
    // as soon as its last live link is removed.
    bool active = false;
    for (std::int32_t i = 0; i < m_Links.Count() && !active; ++i)
        active = !m_Links.Link(i)->Removed();
    SetHooked(active);
}

void TSubclassItem::Dispatch(TSubclassMessage& message)
{
    m_Controller->Dispatch(*this, message);
}

// ---- The controller ------------------------------------------------------------------------------------

TPavexSubclassCtrl::TPavexSubclassCtrl()
    : m_ThreadId(CurrentThreadId()), m_Links(static_cast<std::int32_t>(TSubclassLinkOrder::ByLink), true),
      m_Items(true)
{
}

TPavexSubclassCtrl::~TPavexSubclassCtrl()
{
    // Items first (they unhook their controls), then the links.
    m_Items.Clear();
    m_Links.Clear();
}

void TPavexSubclassCtrl::SetFinalizing(bool finalizing) noexcept
{
    s_Finalizing.store(finalizing);
}

// Links a pair just once: a second call for the same control and subclasser replaces the hook
// instead of adding a link.
void TPavexSubclassCtrl::AddLink(ISubclassControl& control, TSubclasser& subclasser, TSubclassHook hook)
{
    PAVEX_PRE(static_cast<bool>(hook), "Assigned(AHook)");
    TSubclassItem* item = nullptr;
    const std::int32_t at = m_Items.IndexOfControl(&control);
    if (at >= 0) {
        item = m_Items.Item(at);
    } else {
        // The unique_ptr keeps the item until AddItem has returned, so it is freed if the
        // insertion throws. After that the item belongs to the list.
        auto made = std::make_unique<TSubclassItem>(this, control);
        m_Items.AddItem(made.get());
        item = made.release();
    }
    const std::int32_t existing = item->Links().IndexOfKey(&subclasser);
    if (existing >= 0) {
        TSubclassLink* link = item->Links().Link(existing);
        link->m_Hook = hook;
        // A link removed earlier in the running dispatch is still in the item's and controller's
        // lists and lacks just its entry in the subclasser's. Clearing the mark also keeps
        // CompleteRemovals from freeing it.
        if (link->m_Removed) {
            link->m_Removed = false;
            subclasser.Links().AddLink(link);
        }
        item->UpdateHookState();
        return;
    }
    auto link = std::make_unique<TSubclassLink>(item, &subclasser, hook);
    // This list owns the link; the item's and the subclasser's lists just refer to it.
    m_Links.AddLink(link.get());
    TSubclassLink* added = link.release();
    item->Links().AddLink(added);
    subclasser.Links().AddLink(added);
    item->UpdateHookState();
}

// Takes a link out of its subclasser's list at once, and out of the other two either now or,
// during a dispatch, when CompleteRemovals calls here again. Lists that disagree about the link
// raise an error, so that no other entry is deleted in its place.
void TPavexSubclassCtrl::RemoveLink(TSubclassLink* link)
{
    PAVEX_PRE(link != nullptr, "Assigned(ALink)");
    // Another thread's link is left alone.
    if (link->m_Item == nullptr || link->m_Item->m_Controller != this)
        BrokenBookkeeping("Subclass link not found in controller list");
    TSubclassItem* item = link->m_Item;
    // A marked link left the subclasser's list when it was marked, and the subclasser may have
    // been destroyed since. On this second visit it must not be dereferenced; further down its
    // address serves just as a search key.
    if (!link->m_Removed) {
        TSubclassLinkList& own = link->m_Subclasser->Links();
        const std::int32_t index = own.IndexOfKey(item->Control());
        if (index < 0 || own.Link(index) != link)
            BrokenBookkeeping("Subclass link not found in subclasser");
        own.Delete(index);
    }
    // The running Dispatch keeps raw pointers to links, so neither the link nor its item may be
    // freed yet.
    if (m_Dispatching) {
        link->m_Removed = true;
        item->UpdateHookState();
        return;
    }
    const std::int32_t inItem = item->Links().IndexOfKey(link->m_Subclasser);
    if (inItem < 0 || item->Links().Link(inItem) != link)
        BrokenBookkeeping("Subclass link not found in subclassed item");
    item->Links().Delete(inItem);
    if (item->Links().Count() == 0) {
        const std::int32_t itemIndex = m_Items.IndexOfControl(item->Control());
        if (itemIndex < 0 || m_Items.Item(itemIndex) != item)
            BrokenBookkeeping("Subclass item not found in controller list");
        m_Items.Delete(itemIndex);  // frees the item, which unhooks its control
    } else {
        item->UpdateHookState();
    }
    const std::int32_t own = m_Links.IndexOfKey(link);
    if (own < 0)
        BrokenBookkeeping("Subclass link not found in controller list");
    // Comes last because it frees the link, whose fields the steps above still read.
    m_Links.Delete(own);
}

// Removes the live links one by one. The item is looked up again in each round, because outside a
// dispatch RemoveLink frees it together with its last link, and the failed lookup then ends the
// loop. During a dispatch the item stays with its marked links, and the loop ends when no live one
// is found. The target reference must not be used after the first removal.
void TPavexSubclassCtrl::RemoveItemLinks(TSubclassItem& target)
{
    const ISubclassControl* control = target.Control();
    for (;;) {
        const std::int32_t at = m_Items.IndexOfControl(control);
        if (at < 0)
            return;
        TSubclassItem* item = m_Items.Item(at);
        TSubclassLink* last = nullptr;
        for (std::int32_t i = item->Links().Count() - 1; i >= 0 && last == nullptr; --i)
            if (!item->Links().Link(i)->Removed())
                last = item->Links().Link(i);
        if (last == nullptr)
            return;
        RemoveLink(last);
    }
}

void TPavexSubclassCtrl::Notification(ISubclassControl& control)
{
    const std::int32_t at = m_Items.IndexOfControl(&control);
    if (at >= 0)
        RemoveItemLinks(*m_Items.Item(at));
}

// Calls the hooks with 0 as last argument, then the default handling, then once more, with 1, the
// hooks that answered SUBCLASS_CALL_AFTER. SUBCLASS_HANDLED ends all of this: if the first hook
// asks for a later call and the second answers handled, neither the default handling nor the first
// hook's second call takes place.
void TPavexSubclassCtrl::Dispatch(TSubclassItem& item, TSubclassMessage& message)
{
    // A hook may cause another message on this thread and so a nested dispatch. Just the outermost
    // one clears the flag and completes the removals, because those further out still hold
    // pointers to links.
    const bool outer = !m_Dispatching;
    m_Dispatching = true;
    auto finish = [&] {
        m_Dispatching = !outer;
        if (outer)
            CompleteRemovals();
    };
    try {
        // The item keeps its control's binding alive through the dispatch.
        std::shared_ptr<ISubclassControl> control = item.m_Control;
        TSubclassLinkList after(static_cast<std::int32_t>(TSubclassLinkOrder::Unordered));
        // A copy, since hooks may add links and shift positions in the item's list; a link added
        // meanwhile is not offered this message. The order follows the subclassers' addresses, not
        // the order of registration.
        std::vector<TSubclassLink*> links;
        links.reserve(static_cast<std::size_t>(item.Links().Count()));
        for (std::int32_t i = 0; i < item.Links().Count(); ++i)
            links.push_back(item.Links().Link(i));
        bool handled = false;
        for (TSubclassLink* link : links) {
            // Tested before each call, as an earlier hook may have removed this link or ended the
            // control.
            if (link->Removed() || !control->Alive())
                continue;
            const std::uint8_t answer = link->Hook()(*control, message, 0);
            if (answer == SUBCLASS_HANDLED) {
                handled = true;
                break;
            }
            if (answer == SUBCLASS_CALL_AFTER && !link->Removed())
                after.AddLink(link);
        }
        if (!handled && control->Alive()) {
            control->DefaultHandling(message);
            for (std::int32_t i = 0; i < after.Count(); ++i) {
                TSubclassLink* link = after.Link(i);
                if (!link->Removed() && control->Alive())
                    link->Hook()(*control, message, 1);
            }
        }
    } catch (...) {
        // The removals are completed after a throwing hook too. A further error from them is
        // swallowed, so that the first one reaches the caller.
        try {
            finish();
        } catch (...) {
        }
        throw;
    }
    // Stands outside the try block, so an error from the removals is passed on without finish
    // running twice.
    finish();
}

void TPavexSubclassCtrl::CompleteRemovals()
{
    // Runs with m_Dispatching already false, so RemoveLink now really frees. Walking down keeps a
    // deletion from shifting links still to be visited, and the check inside covers a list that
    // shrank by more than one entry.
    for (std::int32_t i = m_Links.Count() - 1; i >= 0; --i) {
        if (i >= m_Links.Count())
            continue;
        TSubclassLink* link = m_Links.Link(i);
        if (link->Removed())
            RemoveLink(link);
    }
}

// ---- The controllers of the threads ------------------------------------------------------------------

namespace {

struct SubclassControllers {
    std::mutex mutex;
    TPavexSubclassCtrl* main = nullptr;
    std::atomic<TThreadPavexSubclassCtrlMap*> map{nullptr};
    std::atomic<TPavexSubclassCtrl*> last{nullptr};

    // The order matters. The finalizing flag comes first, so that items freed with their
    // controllers leave the controls alone. The gone flag comes last; from then on Subclass,
    // Unsubclass and SubclassControlDestroyed return without asking for a controller.
    ~SubclassControllers()
    {
        TPavexSubclassCtrl::SetFinalizing(true);
        delete main;
        main = nullptr;
        delete map.load();
        map.store(nullptr);
        s_ControllersGone.store(true);
    }
};

SubclassControllers& Controllers()
{
    // Built on first use and destroyed at exit before any static object completed earlier. Such a
    // subclasser can outlive the controllers, which is the case s_ControllersGone covers.
    static SubclassControllers controllers;
    return controllers;
}

bool IsMainThread()
{
    // On Linux the first thread of a process has the process id as its thread id.
    return CurrentThreadId() == getpid();
}

} // namespace

bool SubclassControllersGone() noexcept
{
    return s_ControllersGone.load();
}

// Links belong to the controller of the thread that made them: RemoveLink throws when it is
// reached through another thread's controller.
TPavexSubclassCtrl& GetSubclassCtrl()
{
    SubclassControllers& controllers = Controllers();
    if (IsMainThread()) {
        // Only the main thread touches its controller.
        if (controllers.main == nullptr)
            controllers.main = new TPavexSubclassCtrl();
        return *controllers.main;
    }
    TThreadPavexSubclassCtrlMap* map = controllers.map.load();
    // The map is looked at without the lock first and again under it, since another thread may
    // have stored one while this one waited.
    if (map == nullptr) {
        std::lock_guard<std::mutex> lock(controllers.mutex);
        map = controllers.map.load();
        if (map == nullptr) {
            map = new TThreadPavexSubclassCtrlMap();
            controllers.map.store(map);
        }
    }
    TPavexSubclassCtrl* last = controllers.last.load();
    if (last != nullptr && last->ThreadId() == CurrentThreadId())
        return *last;
    TPavexSubclassCtrl* found = map->ForCurrentThread();
    controllers.last.store(found);
    return *found;
}

void SubclassControlDestroyed(ISubclassControl& control)
{
    if (s_ControllersGone.load())
        return;
    GetSubclassCtrl().Notification(control);
}

// ---- Subclassers ------------------------------------------------------------------------------------------

TSubclasser::TSubclasser() : m_Links(static_cast<std::int32_t>(TSubclassLinkOrder::ByControl)) {}

TSubclasser::~TSubclasser()
{
    // At the program's end the controllers may be gone before a subclasser
    // of a singleton: its links went with them.
    if (m_Links.Count() == 0 || s_ControllersGone.load()) {
        m_Links.Clear();
        return;
    }
    try {
        UnsubclassAll();
    } catch (const EPavexSubclassError&) {
        // Links of another thread stay with their controller.
    }
}

void TSubclasser::Subclass(ISubclassControl& control, TSubclassHook hook)
{
    if (s_ControllersGone.load())
        return;
    GetSubclassCtrl().AddLink(control, *this, hook);
}

void TSubclasser::Unsubclass(ISubclassControl& control)
{
    if (s_ControllersGone.load())
        return;
    const std::int32_t index = m_Links.IndexOfKey(&control);
    if (index >= 0)
        GetSubclassCtrl().RemoveLink(m_Links.Link(index));
}

void TSubclasser::UnsubclassAll()
{
    if (s_ControllersGone.load()) {
        m_Links.Clear();
        return;
    }
    TPavexSubclassCtrl& controller = GetSubclassCtrl();
    // Ends because RemoveLink takes a live link out of this list even during a dispatch, when the
    // link itself lives on for a while.
    while (m_Links.Count() > 0)
        controller.RemoveLink(m_Links.Link(m_Links.Count() - 1));
}

// False as soon as Unsubclass has returned, even if the link still waits for the end of a
// dispatch.
bool TSubclasser::IsSubclassed(const ISubclassControl& control)
{
    return m_Links.IndexOfKey(&control) >= 0;
}

ISubclasserPtr MakeSubclasser()
{
    return std::make_shared<TSubclasser>();
}

ISubclasserPtr MakeNullSubclasser()
{
    return std::make_shared<TNullSubclasser>();
}

} // namespace Pavex
