#pragma once
// IP: the IPv4 address value passed between the network libraries.
//
// A value built from a host name keeps the name and which address of the
// name's lookup answer it holds (the index), so that a caller that cannot
// connect to the first address can step through the others with
// SetNextAddressByName. A value built from a number or by default has no
// name. Equality and order look at the address alone.
//
// Lookups go through DNS and raise its errors; a constructor from text that
// cannot be resolved throws, so no IP holds an unresolved name. A value must
// not be changed by one thread while another reads it.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace VorskNetwork {

class DNS;

class VORSKNETWORKHELPER_EXPORT IP {
public:
    // Address 0.0.0.0 (unset), index 0, no name.
    IP();
    // The first address of a host name or the address of dotted text. The
    // narrow text is UTF-8.
    explicit IP(const std::string& name);
    explicit IP(const std::u16string& name);
    // The address of a number in host byte order (0x7F000001 is 127.0.0.1).
    explicit IP(std::uint32_t address);

    IP(const IP&) = default;
    IP& operator=(const IP&) = default;
    ~IP();

    bool operator==(const IP& other) const { return m_Address.s_addr == other.m_Address.s_addr; }
    bool operator!=(const IP& other) const { return !(*this == other); }
    // Orders the address words as stored, read least significant byte
    // first: the last octet weighs most (2.0.0.1 sorts before 1.0.0.2).
    bool operator<(const IP& other) const;

    const in_addr& GetAddress() const { return m_Address; }
    // Which address of the name's lookup answer the value holds.
    std::uint32_t GetIndex() const { return m_Index; }
    // The host name the value was built from; empty for a number.
    const std::u16string& GetName() const { return m_Name; }
    // The address word exactly as stored (network byte order): 127.0.0.1
    // gives 0x0100007F on this little-endian platform.
    std::uint32_t ToLong() const { return m_Address.s_addr; }
    // "192.168.0.1": the four octets, first first, unsigned decimal.
    std::string ToString() const;
    std::u16string ToWString() const;

    // Moves to the next address of the host name. False, with the address
    // unchanged, when the value has no name or the lookup gives no further
    // address (or fails); the index keeps its new value all the same.
    bool SetNextAddressByName();

    // The machine's own address: the first address of its host name,
    // looked up by the first call that succeeds and fixed for the life of
    // the process. A failed lookup throws and the next call tries again.
    static const IP& GetMyIP();

private:
    friend class DNS;

    std::uint32_t m_Index = 0;
    in_addr m_Address{};
    std::u16string m_Name;
};

} // namespace VorskNetwork
