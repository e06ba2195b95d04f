// Calls per second of a named item's method from JavaScript through the
// script host (the bridge: argument conversion, IDispatch::Invoke through
// the dispatch table, result conversion) beside a plain duktape C function
// called from the same kind of loop in a bare duktape heap. Each figure is
// the best of several runs.
//
//     ScriptBench [calls, default 200000] [runs, default 5]

#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <duktape.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace Platform;

struct IBenchTarget : IDispatch {
    static constexpr IID uuid = {0x6E0B3A42, 0x17C9, 0x4D2E, {0xB8, 0x51, 0x0A, 0x3C, 0x7D, 0x9E, 0x21, 0x43}};
    virtual HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;

protected:
    // Protected and not virtual, so nobody can delete the object through this interface; its
    // lifetime is governed by Release.
    ~IBenchTarget() = default;
};

struct BenchTargetClass {
    static constexpr GUID uuid = {0x6E0B3A42, 0x17C9, 0x4D2E, {0xB8, 0x51, 0x0A, 0x3C, 0x7D, 0x9E, 0x21, 0x44}};
};

class BenchTarget : public VorskCOM::DispatchObject<BenchTarget, BenchTargetClass, IBenchTarget> {
public:
    static const VorskCOM::DispatchTable& Table()
    {
        // Built on the first call and then shared by all instances. It ties the script name "Add"
        // to the interface method, so a new method needs an entry here before scripts can call it
        // by name.
        static const VorskCOM::DispatchTable table{VorskCOM::DispatchMethod<&IBenchTarget::Add>(u"Add", 1)};
        return table;
    }
    HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override
    {
        *sum = a + b;
        return S_OK;
    }
};

duk_ret_t NativeAdd(duk_context* ctx)
{
    // The context holds the two arguments at indexes 0 and 1. The sum is pushed on top, and
    // returning 1 tells duktape to take that top value as the result.
    duk_push_int(ctx, duk_get_int(ctx, 0) + duk_get_int(ctx, 1));
    return 1;
}

// "var s = 0; for (...) s = <call>(i, 1);" over `calls` iterations.
std::string LoopOver(const std::string& call, long calls)
{
    // LoopOver("add", 3) gives "var s = 0; for (var i = 0; i < 3; i++) s = add(i, 1);". Both sides
    // run this text and differ only in the callee.
    return "var s = 0; for (var i = 0; i < " + std::to_string(calls) + "; i++) s = " + call + "(i, 1);";
}

} // namespace

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string loopNarrow = LoopOver("add", calls);
    const std::string bridgeNarrow = LoopOver("Target.Add", calls);
    // Widening character by character is enough because the script is pure ASCII.
    const std::u16string bridgeLoop(bridgeNarrow.begin(), bridgeNarrow.end());

    double bridgeBest = 1e100;
    double nativeBest = 1e100;
    try {
        VorskCOM::ActiveScript host(u"JScript");
        BenchTarget* target = nullptr;
        BenchTarget::CreateInstance(&target);
        VorskCOM::ActiveScript::NamedItems items;
        // The cast selects the IDispatch base by way of IBenchTarget. The map entry keeps the
        // object alive once the reference from CreateInstance is released below.
        items[u"Target"] = Vorsk::SmartPtr<IDispatch>(static_cast<IBenchTarget*>(target));
        target->Release();
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            // Timing includes handling the script text as well as the calls, as it does with
            // duk_peval_string below; with few calls that share grows.
            host.Execute(bridgeLoop, items);
            bridgeBest = std::min(bridgeBest, std::chrono::duration<double>(Clock::now() - start).count());
        }
    } catch (const Vorsk::BaseException& error) {
        std::fprintf(stderr, "bridge loop failed: %s\n", error.WhatUtf8().c_str());
        return 1;
    }
    {
        duk_context* ctx = duk_create_heap_default();
        // With the argument count fixed at 2, duktape pads or drops arguments, so NativeAdd finds
        // exactly two.
        duk_push_c_function(ctx, &NativeAdd, 2);
        duk_put_global_string(ctx, "add");
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            // Leaves one value on the stack, the result or the error, so the pop below is needed
            // in both cases.
            if (duk_peval_string(ctx, loopNarrow.c_str()) != 0)
                std::fprintf(stderr, "native loop failed: %s\n", duk_safe_to_string(ctx, -1));
            duk_pop(ctx);
            nativeBest = std::min(nativeBest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        duk_destroy_heap(ctx);
    }
    const double bridgeRate = calls / bridgeBest;
    const double nativeRate = calls / nativeBest;
    std::printf("calls %ld, best of %d runs\n", calls, runs);
    std::printf("bridge (Target.Add through IDispatch)   %12.0f calls/s\n", bridgeRate);
    std::printf("plain duktape C function (add)          %12.0f calls/s\n", nativeRate);
    // Below 1 means that the bridge is slower than the plain function.
    std::printf("bridge / plain                          %12.3f\n", bridgeRate / nativeRate);
    return 0;
}
