/*
 * Creates popup menus on the application's thread, throwing EPopupMenuThread elsewhere, and keeps
 * them in Pavex::PopupList until they are destroyed.
 */
#include <PavexWidgets/PavexPopupMenus.h>

#include <Pavex/PavexThreadPopups.h>

#include <QCoreApplication>
#include <QThread>

namespace PavexWidgets {

EPopupMenuThread::~EPopupMenuThread() = default;

const char* EPopupMenuThread::ClassName() const noexcept
{
    return "EPopupMenuThread";
}

QMenu* CreatePopupMenu(QWidget* parent)
{
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread())
        throw EPopupMenuThread(POPUP_THREAD_MESSAGE);
    auto* menu = new QMenu(parent);
    Pavex::PopupList().Add(menu);
    // Emitted from ~QObject, when the QMenu part is gone, so menu serves as a plain pointer value.
    QObject::connect(menu, &QObject::destroyed, [menu] { Pavex::PopupList().Remove(menu); });
    return menu;
}

} // namespace PavexWidgets
