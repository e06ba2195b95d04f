// The security cache's key orders over stored bytes, which are never
// trusted. The first byte splits the rest into two records a and b. Each
// of the three orders must be irreflexive and asymmetric on them and must
// never read past a record or throw; where both records are exactly the
// stream forms of identities, the queue order must agree with the
// identities' own order.

#include <KeywordIndexEngine/FileSecurityCacheTrees.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

template <class Order>
void CheckStrictOrder(const VorskBTree::Record& a, const VorskBTree::Record& b)
{
    const Order order;
    if (order(a, a) || order(b, b) || (order(a, b) && order(b, a)))
        std::abort();
}

// The identity whose stream form is exactly `bytes`.
std::optional<VorskSecurity::NetworkID> WholeIdentity(const std::string& bytes)
{
    try {
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        VorskSecurity::NetworkID identity;
        stream >> identity;
        if (identity.GetStreamedSize() != bytes.size())
            return std::nullopt;
        return identity;
    } catch (const Vorsk::BaseException&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t split = 1 + (size - 1) * data[0] / 256;
    // Copies of their own, so that a read past either end is seen.
    const std::string first(reinterpret_cast<const char*>(data + 1), split - 1);
    const std::string second(reinterpret_cast<const char*>(data + split), size - split);
    const VorskBTree::Record a{reinterpret_cast<const std::uint8_t*>(first.data()),
                               static_cast<std::uint32_t>(first.size()), nullptr, 0};
    const VorskBTree::Record b{reinterpret_cast<const std::uint8_t*>(second.data()),
                               static_cast<std::uint32_t>(second.size()), nullptr, 0};
    CheckStrictOrder<Tolvan::SecurityCacheNetworkIDSort>(a, b);
    CheckStrictOrder<Tolvan::SecurityCacheGroupSIDSort>(a, b);
    CheckStrictOrder<Tolvan::SecurityCacheUserSIDSort>(a, b);

    const auto x = WholeIdentity(first);
    const auto y = WholeIdentity(second);
    if (x && y) {
        bool expected = false;
        try {
            expected = *x < *y;
        } catch (const Vorsk::BaseException&) {
            // Equal bytes that form no valid SID: the identities refuse to
            // compare, the stored order calls them equivalent.
            return 0;
        }
        if (Tolvan::SecurityCacheNetworkIDSort()(a, b) != expected)
            std::abort();
    }
    return 0;
}
