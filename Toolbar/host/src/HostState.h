#pragma once
// What the browser host shows, as a JSON document, for the programs that
// drive it from outside (tests under a virtual X server, scripts): every
// window with its address, its page's title, place, lines of bands and the
// count of navigations its page refused (HostPage.h); every band with its
// class id and the widgets of its window (class, object name, accessible
// name, text, list entries, place on the screen, state and the widget's
// dynamic properties); and every other top-level window open (message
// boxes and dialogs, with their texts).

#include <QJsonObject>
#include <QString>

namespace KytoBrowserHost {

QJsonObject HostState();
// Writes the state to the file (through a temporary file renamed into
// place, so that a reader never sees half of it); false when it could not.
bool WriteHostState(const QString& path);

} // namespace KytoBrowserHost
