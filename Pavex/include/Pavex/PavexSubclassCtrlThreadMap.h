#pragma once
// The subclassing controllers of the threads other than the main one: a
// thread-safe keyed list from kernel thread id to controller, sorted, which
// frees the controllers it holds when it is cleared or freed.

#include <Pavex/PavexSubclass.h>
#include <Pavex/PavexTypedList.h>

namespace Pavex {

class PAVEX_EXPORT TThreadPavexSubclassCtrlMap : public TPavexThreadObjectMap<TPavexSubclassCtrl> {
public:
    TThreadPavexSubclassCtrlMap() : TPavexThreadObjectMap<TPavexSubclassCtrl>(true) {}
    ~TThreadPavexSubclassCtrlMap() override;
};

} // namespace Pavex
