#pragma once
// The subclassing service (Pavex/PavexSubclass.h) over QObjects.
//
// SubclassControl gives an object's binding, made on first use and kept
// until the object is destroyed. While the object has links, one event
// filter of the binding (the dispatcher) takes each of its events: the
// hooks run in phase 0; unless one answers "handled" the dispatcher calls
// the object's own handling itself (QObject::event through the base
// pointer) and then the phase-1 hooks, and consumes the event. The last
// removal removes the filter. The object's destroyed signal removes its
// links; no hook runs on a dead object.
//
// The object's own handling is the rest of the event's way: the dispatcher
// sends the event on past itself (through the filters installed before it,
// such as a scroll area's viewport filter, then to the object's event()),
// so application-wide filters see such an event twice, and an input event
// is marked accepted afterwards, having been offered to the parents already.

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexSubclass.h>

#include <QEvent>
#include <QObject>

namespace PavexWidgets {

// The binding of an object (the same one until the object is destroyed).
PAVEXWIDGETS_EXPORT Pavex::ISubclassControl& SubclassControl(QObject* object);
// The object of a binding; null once it is destroyed or for another kind of
// binding.
PAVEXWIDGETS_EXPORT QObject* SubclassedObject(const Pavex::ISubclassControl& control);
// The Qt event a message carries.
inline QEvent* SubclassEvent(const Pavex::TSubclassMessage& message)
{
    return static_cast<QEvent*>(message.Event);
}
// Whether the object's events currently pass the dispatcher.
PAVEXWIDGETS_EXPORT bool IsDispatcherInstalled(QObject* object);

} // namespace PavexWidgets
