// The libraries as a program sees them. Every library is built with hidden
// visibility and exports what its headers mark: this program is built
// against every public header at once and refers to every symbol they
// promise (weakly, so that a missing one is reported by name rather than
// failing the link), and every library loads with all its references bound.

#include "PublicSymbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

const char* const LIBRARIES[] = {
#include "PublicLibraries.inc"
};

TEST(PublicInterface, EveryLibraryLoadsWithEveryReferenceBound)
{
    for (const char* path : LIBRARIES) {
        void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << ::dlerror();
        if (handle != nullptr)
            ::dlclose(handle);
    }
}

TEST(PublicInterface, EverySymbolAHeaderPromisesIsExported)
{
    ASSERT_GT(kPublicSymbolCount, 0u);
    std::string missing;
    for (unsigned i = 0; i < kPublicSymbolCount; ++i)
        if (kPublicSymbols[i].address == nullptr)
            missing += std::string("\n  ") + kPublicSymbols[i].name + " (" + kPublicSymbols[i].header + ")";
    EXPECT_TRUE(missing.empty()) << "declared in a public header, exported by no library (its export macro "
                                    "missing, or never defined):"
                                 << missing;
}

}  // namespace
