// The persistent reader over arbitrary bytes: a persistent list of the test
// classes and filters, and one object of every property kind. Reading may
// raise the library's errors; it must never crash, hang or allocate beyond
// what the input holds.

#include "../PersistenceTestClasses.h"

#include <Pavex/PavexClassRepository.h>
#include <Pavex/PavexFilters.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexPersistentList.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        PavexPersistenceTest::RegisterTestClasses();
        Pavex::ClassRepository().RegisterClass(Pavex::TAndFilter::StaticClass());
        return true;
    }();
    (void)registered;
    Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
    {
        Pavex::TMemoryStream stream;
        stream.LoadFromBytes(data, size);
        Pavex::TPersistentList list;
        try {
            Pavex::LoadFromStream(&list, stream);
        } catch (const Pavex::EPavexException&) {
        } catch (const Pavex::EPavexAssertionFailed&) {
        }
    }
    {
        Pavex::TMemoryStream stream;
        stream.LoadFromBytes(data, size);
        PavexPersistenceTest::TAllKinds object;
        try {
            Pavex::LoadFromStream(&object, stream);
        } catch (const Pavex::EPavexException&) {
        } catch (const Pavex::EPavexAssertionFailed&) {
        }
    }
    return 0;
}
