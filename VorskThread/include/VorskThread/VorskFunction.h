#pragma once
// Counted callables that threads and pools run.
//
// A Function takes an untyped pointer and returns one. The wrappers bind
// what is called, with a default argument that is passed instead of a null
// argument (threads and pools call with null):
//   FunctionT_<PlainFunction>                    a plain function;
//   FunctionT_<FunctionPointerWrapper_<P>>       (*callee)(argument), where
//       P is a pointer or counted pointer to an object with a call operator;
//   FunctionT_<MemberPointerWrapper_<T>>         (object->*member)(argument).
// MakeFunction builds them; MakeCallable wraps any callable of one untyped
// pointer (a lambda, for instance), whose result may also be void.

#include <VorskThread/VorskThreadExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <type_traits>
#include <utility>

namespace VorskThread {

class VORSKTHREAD_EXPORT Function : public Vorsk::RefCounted {
public:
    ~Function() override;
    virtual void* operator()(void* argument) = 0;

protected:
    Function() = default;
    // A copy starts with no holder; assignment leaves the count alone.
    Function(const Function&) = default;
    Function& operator=(const Function&) = default;
};

using PlainFunction = void* (*)(void*);

template <class P>
class FunctionPointerWrapper_ {
public:
    explicit FunctionPointerWrapper_(P callee, void* defaultArgument = nullptr)
        : m_Callee(std::move(callee)), m_DefaultArgument(defaultArgument)
    {
    }
    ~FunctionPointerWrapper_() { m_DefaultArgument = nullptr; }

    void* operator()(void* argument) { return (*m_Callee)(argument != nullptr ? argument : m_DefaultArgument); }

private:
    P m_Callee;
    void* m_DefaultArgument;
};

// The object is not counted: it must outlive the function's calls.
template <class T, class M = void* (T::*)(void*)>
class MemberPointerWrapper_ {
public:
    MemberPointerWrapper_(T* object, M member, void* defaultArgument = nullptr)
        : m_Object(object), m_Member(member), m_DefaultArgument(defaultArgument)
    {
    }
    ~MemberPointerWrapper_() { m_DefaultArgument = nullptr; }

    void* operator()(void* argument)
    {
        return (m_Object->*m_Member)(argument != nullptr ? argument : m_DefaultArgument);
    }

private:
    T* m_Object;
    M m_Member;
    void* m_DefaultArgument;
};

template <class W>
class FunctionT_ : public Function {
public:
    template <class... Args>
        requires std::is_constructible_v<W, Args&&...>
    explicit FunctionT_(Args&&... args) : m_Wrapper(std::forward<Args>(args)...)
    {
    }

    void* operator()(void* argument) override
    {
        if constexpr (std::is_void_v<std::invoke_result_t<W&, void*>>) {
            m_Wrapper(argument);
            return nullptr;
        } else {
            return m_Wrapper(argument);
        }
    }

private:
    W m_Wrapper;
};

template <>
class VORSKTHREAD_EXPORT FunctionT_<PlainFunction> : public Function {
public:
    explicit FunctionT_(PlainFunction function, void* defaultArgument = nullptr)
        : m_Function(function), m_DefaultArgument(defaultArgument)
    {
    }
    ~FunctionT_() override { m_DefaultArgument = nullptr; }

    void* operator()(void* argument) override
    {
        return m_Function(argument != nullptr ? argument : m_DefaultArgument);
    }

private:
    PlainFunction m_Function;
    void* m_DefaultArgument;
};

inline Vorsk::SmartPtr<Function> MakeFunction(PlainFunction function, void* defaultArgument = nullptr)
{
    return Vorsk::SmartPtr<Function>(new FunctionT_<PlainFunction>(function, defaultArgument));
}

template <class T>
Vorsk::SmartPtr<Function> MakeFunction(T* object, void* (T::*member)(void*), void* defaultArgument = nullptr)
{
    return Vorsk::SmartPtr<Function>(new FunctionT_<MemberPointerWrapper_<T>>(object, member, defaultArgument));
}

template <class F>
Vorsk::SmartPtr<Function> MakeCallable(F&& callable)
{
    return Vorsk::SmartPtr<Function>(new FunctionT_<std::decay_t<F>>(std::forward<F>(callable)));
}

} // namespace VorskThread
