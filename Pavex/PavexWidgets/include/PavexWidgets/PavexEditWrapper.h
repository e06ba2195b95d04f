#pragma once
// Two program-wide behaviours of every edit box, through the subclassing
// service: the edit wrapper makes Ctrl+Backspace delete the word before the
// caret (Pavex/PavexEditRules.h), the control disabler gives a disabled or
// read-only box its parent's background and an editable one the window
// colour. AttachEditBehaviours is what the programs' widget factories call
// for every QLineEdit and QComboBox they make.
//
// Both are singletons: made on first use, released at the program's end in
// the reverse order (their links are gone with the widgets by then);
// Free() is refused with "Class is a Singleton. Do not destroy directly.".

#include <PavexWidgets/PavexWidgetsExport.h>

#include <Pavex/PavexSubclass.h>

#include <QLineEdit>
#include <QWidget>

namespace Pavex::Detail {
template <class T>
class SingletonHolder;
}

namespace PavexWidgets {

class PAVEXWIDGETS_EXPORT TPavexEditWrapper {
public:
    void Wrap(QLineEdit* edit);
    void Unwrap(QLineEdit* edit);
    bool IsWrapped(QLineEdit* edit);
    // Refused: the singleton is not destroyed directly.
    void Free();

private:
    template <class>
    friend class Pavex::Detail::SingletonHolder;
    TPavexEditWrapper();
    ~TPavexEditWrapper();
    static std::uint8_t Hook(void* context, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                             int phase);
    Pavex::ISubclasserPtr m_Subclasser;
};

class PAVEXWIDGETS_EXPORT TPavexControlDisabler {
public:
    // Watches the control and sets its colour at once.
    void Attach(QWidget* control);
    void Detach(QWidget* control);
    bool IsAttached(QWidget* control);
    // The parent's colour for a disabled or read-only box, else the window colour.
    static void SetColor(QWidget* control);
    void Free();

private:
    template <class>
    friend class Pavex::Detail::SingletonHolder;
    TPavexControlDisabler();
    ~TPavexControlDisabler();
    static std::uint8_t Hook(void* context, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                             int phase);
    Pavex::ISubclasserPtr m_Subclasser;
};

PAVEXWIDGETS_EXPORT TPavexEditWrapper& EditWrapper();
PAVEXWIDGETS_EXPORT TPavexControlDisabler& ControlDisabler();
// The toolbar's build: the singletons, once made, subclass nothing (the
// disabler then only sets the colour when a control is attached). Call
// before their first use.
PAVEXWIDGETS_EXPORT void SetEditBehavioursInert(bool inert);
// Attaches a QLineEdit to both, a QComboBox to the disabler (and its line
// edit, when editable, to the wrapper); other widgets are left alone.
PAVEXWIDGETS_EXPORT void AttachEditBehaviours(QWidget* widget);

} // namespace PavexWidgets
