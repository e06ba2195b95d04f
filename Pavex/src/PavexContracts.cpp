/*
 * Keeps one process-wide handler for broken contracts behind an atomic pointer and passes failure
 * texts to it. ContractFailed never returns to its caller: the handler throws, or the process
 * aborts.
 */
#include <Pavex/PavexContracts.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace Pavex {

namespace {

// Null stands for AbortingContractHandler. Both accessors translate it, so their callers never
// receive a null handler.
std::atomic<ContractHandler> g_Handler{nullptr};

} // namespace

EPavexAssertionFailed::~EPavexAssertionFailed() = default;

ContractHandler SetContractHandler(ContractHandler handler) noexcept
{
    ContractHandler previous = g_Handler.exchange(handler);
    return previous != nullptr ? previous : &AbortingContractHandler;
}

ContractHandler GetContractHandler() noexcept
{
    ContractHandler handler = g_Handler.load();
    return handler != nullptr ? handler : &AbortingContractHandler;
}

void AbortingContractHandler(const std::string& text)
{
    std::fprintf(stderr, "Assertion failure: %s\n", text.c_str());
    // abort() need not flush streams, so the text is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void ThrowingContractHandler(const std::string& text)
{
    throw EPavexAssertionFailed(text);
}

void ContractFailed(const std::string& text)
{
    GetContractHandler()(text);
    // A handler that returns cannot let the caller run on past a broken contract.
    AbortingContractHandler(text);
    std::abort();
}

} // namespace Pavex
