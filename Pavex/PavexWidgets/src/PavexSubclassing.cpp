/*
 * Puts a Pavex dispatcher in front of the event handling of a QObject. SubclassControl finds or
 * creates the single binding for an object, and Hook installs that binding as an event filter. The
 * filter wraps each event in a message for the hooked item, and DefaultHandling sends the event
 * back to the object when its own handling is wanted. The object's destroyed signal takes the
 * binding out of the shared registry and ends the link.
 */
#include <PavexWidgets/PavexSubclassing.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace PavexWidgets {

namespace {

class TQtSubclassControl;

struct BindingRegistry {
    // Guards the map only; the fields of a binding are not covered by it.
    std::mutex mutex;
    std::unordered_map<QObject*, std::shared_ptr<TQtSubclassControl>> bindings;
};

BindingRegistry& Registry()
{
    static BindingRegistry registry;
    return registry;
}

// The binding: the object, and the dispatcher while the object is hooked.
class TQtSubclassControl : public QObject, public Pavex::ISubclassControl {
public:
    explicit TQtSubclassControl(QObject* object) : m_Object(object) {}

    // The item is kept by address and must stay valid until Unhook, another Hook or the end of the
    // object. A second Hook only swaps the item, because installing the filter again would move it
    // ahead of filters added later.
    void Hook(Pavex::TSubclassItem& item) override
    {
        m_Item = &item;
        if (!m_Installed && m_Alive) {
            m_Object->installEventFilter(this);
            m_Installed = true;
        }
    }
    void Unhook() override
    {
        m_Item = nullptr;
        if (m_Installed && m_Alive)
            m_Object->removeEventFilter(this);
        m_Installed = false;
    }
    // Sends the event through the object's whole filter chain again, so filters installed after
    // this one see it a second time. This one recognises it in m_Passing and lets it through.
    void DefaultHandling(Pavex::TSubclassMessage& message) override
    {
        if (!m_Alive)
            return;
        // The object's own handling: the event goes on past this dispatcher,
        // through the filters installed before it (a scroll area's viewport
        // filter, for one) to the object's event().
        QEvent* event = SubclassEvent(message);
        // A stack, because handling one event can send another. While a press is passing, a nested
        // focus event differs from the top entry, is dispatched normally and may be pushed above
        // it.
        m_Passing.push_back(event);
        bool result = false;
        try {
            result = QCoreApplication::sendEvent(m_Object, event);
        } catch (...) {
            // A pointer left behind could match a later event at the same address, which would
            // then skip the dispatcher.
            m_Passing.pop_back();
            throw;
        }
        m_Passing.pop_back();
        // Input events were offered to the parents on that way already.
        if (Propagating(event->type()))
            event->accept();
        message.Result = result ? 1 : 0;
    }
    bool Alive() const override { return m_Alive; }

    QObject* Object() const { return m_Alive ? m_Object : nullptr; }
    bool Installed() const { return m_Installed; }

    // The object is going: its links go, and the filter with it.
    void Destroyed()
    {
        // Cleared before Pavex is told, so that an Unhook from there no longer touches the dying
        // object.
        m_Alive = false;
        m_Installed = false;
        m_Item = nullptr;
        Pavex::SubclassControlDestroyed(*this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_Object || m_Item == nullptr || !m_Alive)
            return false;
        if (!m_Passing.empty() && m_Passing.back() == event)
            return false;
        Pavex::TSubclassMessage message;
        message.Kind = static_cast<std::int32_t>(event->type());
        message.Event = event;
        m_Item->Dispatch(message);
        // The event stops here whatever the item did; the object sees it only if the dispatch
        // reached DefaultHandling.
        return true;
    }

private:
    static bool Propagating(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }

    QObject* m_Object;
    std::vector<QEvent*> m_Passing;
    Pavex::TSubclassItem* m_Item = nullptr;
    bool m_Installed = false;
    bool m_Alive = true;
};

} // namespace

// Creates the binding on first use. The returned reference stays valid until the object is
// destroyed, hooked or not.
Pavex::ISubclassControl& SubclassControl(QObject* object)
{
    Q_ASSERT(object != nullptr);
    BindingRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.bindings.find(object);
    if (found != registry.bindings.end())
        return *found->second;
    auto binding = std::make_shared<TQtSubclassControl>(object);
    // Qt ignores an event filter that lives in another thread than the object it watches.
    if (binding->thread() != object->thread())
        binding->moveToThread(object->thread());
    QObject::connect(object, &QObject::destroyed, [object] {
        // Declared outside the locked block, so the binding outlives its map entry and Destroyed
        // runs without the lock. The mutex is not recursive, and a call back into the registry
        // would otherwise deadlock.
        std::shared_ptr<TQtSubclassControl> held;
        {
            BindingRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            auto entry = registry.bindings.find(object);
            if (entry == registry.bindings.end())
                return;
            held = entry->second;
            registry.bindings.erase(entry);
        }
        held->Destroyed();
    });
    registry.bindings.emplace(object, binding);
    return *binding;
}

// Gives null for a control of another class as well as for an object already destroyed.
QObject* SubclassedObject(const Pavex::ISubclassControl& control)
{
    const auto* binding = dynamic_cast<const TQtSubclassControl*>(&control);
    return binding != nullptr ? binding->Object() : nullptr;
}

// Only looks the object up, so asking creates no binding.
bool IsDispatcherInstalled(QObject* object)
{
    BindingRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.bindings.find(object);
    return found != registry.bindings.end() && found->second->Installed();
}

} // namespace PavexWidgets
