#pragma once
// The nodes of a decoded ASN.1 tree.
//
// A constructed value (SEQUENCE, SET, a constructed string, an implicitly
// tagged constructed value) becomes a ConstructedASNNode with its ordered
// children; its universal tag number is not kept, so a SEQUENCE and a SET
// look alike. A primitive value becomes a PrimitiveASNNode of the value
// type that its tag number selects, recognised by its type code: callers
// compare GetType() with the ASNType values and cast the node to the
// matching PrimitiveASNNode instance to read it (the aliases below name
// them). Every node also carries the number of the context-specific tag
// that wrapped it, or -1.
//
// Nodes are counted objects held through Vorsk::SmartPtr; a node lives
// while the tree, a parent or a caller holds it. Finished nodes may be read
// from several threads; a node is built by one thread.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskParser/VorskASNVLongInt.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskParser {

// The type codes of primitive nodes. The numbers are part of the interface:
// callers compare them by value.
enum ASNType : std::int32_t {
    ASN_BIG_INTEGER = 1,       // ASNVLongInt: an integer of more than 8 content octets
    ASN_INTEGER = 2,           // long long: an integer of 1 to 8 content octets
    ASN_NULL = 3,              // long long 0: NULL, or an integer without content
    ASN_WIDE_STRING = 4,       // UTF-16 text: every character string type
    ASN_BOOLEAN = 5,           // bool
    ASN_BIT_STRING = 6,        // Vorsk::BitVector
    ASN_OCTET_STRING = 7,      // the octets: OCTET STRING, implicitly tagged primitives
    ASN_REAL = 8,              // double
    ASN_DATE_TIME = 9,         // Vorsk::DateTime: UTCTime, GeneralizedTime
    ASN_OBJECT_IDENTIFIER = 10 // the arcs
};

class VORSKPARSER_EXPORT BaseASNNode : public Vorsk::RefCounted {
public:
    ~BaseASNNode() override;

    virtual bool IsPrimitive() const = 0;
    // The number of the context-specific tag that wrapped the value; -1 for
    // a value that was not wrapped.
    virtual std::int32_t Tag() const { return m_ContextTag; }
    // The type code of a primitive node.
    virtual ASNType GetType() const;
    // The children of a constructed node; GetChild checks the index.
    virtual bool HasChildren() const;
    virtual std::uint32_t NumberOfChildren() const;
    virtual Vorsk::SmartPtr<BaseASNNode> GetChild(std::uint32_t index) const;
    virtual void AddChild(const Vorsk::SmartPtr<BaseASNNode>& node);

    // The decoder sets the context tag once it knows the wrapper held
    // exactly this value.
    void SetTag(std::int32_t contextTag) { m_ContextTag = contextTag; }

protected:
    explicit BaseASNNode(std::int32_t contextTag) : m_ContextTag(contextTag) {}

    // The operations of the other kind of node raise
    // ASNWrongNodeTypeException ("Function called on wrong node type!").
    [[noreturn]] static void WrongNodeType();

private:
    std::int32_t m_ContextTag;
};

class VORSKPARSER_EXPORT ConstructedASNNode : public BaseASNNode {
public:
    explicit ConstructedASNNode(std::int32_t contextTag = -1) : BaseASNNode(contextTag) {}
    ~ConstructedASNNode() override;

    bool IsPrimitive() const override { return false; }
    bool HasChildren() const override { return !m_Children.empty(); }
    std::uint32_t NumberOfChildren() const override { return static_cast<std::uint32_t>(m_Children.size()); }
    // Raises ASNIndexOutOfRangeException for an index not below
    // NumberOfChildren().
    Vorsk::SmartPtr<BaseASNNode> GetChild(std::uint32_t index) const override;
    void AddChild(const Vorsk::SmartPtr<BaseASNNode>& node) override { m_Children.push_back(node); }

private:
    Vorsk::RefCountVector<BaseASNNode> m_Children;
};

template <class T>
class PrimitiveASNNode : public BaseASNNode {
public:
    PrimitiveASNNode(T value, ASNType type, std::int32_t contextTag = -1)
        : BaseASNNode(contextTag), m_Value(std::move(value)), m_Type(type)
    {
    }
    ~PrimitiveASNNode() override = default;

    bool IsPrimitive() const override { return true; }
    ASNType GetType() const override { return m_Type; }
    // A copy of the value.
    virtual T GetValue() const { return m_Value; }

private:
    T m_Value;
    ASNType m_Type;
};

extern template class VORSKPARSER_EXPORT PrimitiveASNNode<long long>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<ASNVLongInt>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<std::u16string>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<bool>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<Vorsk::BitVector>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<std::string>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<double>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<Vorsk::DateTime>;
extern template class VORSKPARSER_EXPORT PrimitiveASNNode<std::vector<std::int32_t>>;

using ASNIntegerNode = PrimitiveASNNode<long long>;
using ASNBigIntegerNode = PrimitiveASNNode<ASNVLongInt>;
using ASNWideStringNode = PrimitiveASNNode<std::u16string>;
using ASNBooleanNode = PrimitiveASNNode<bool>;
using ASNBitStringNode = PrimitiveASNNode<Vorsk::BitVector>;
using ASNOctetStringNode = PrimitiveASNNode<std::string>;
using ASNRealNode = PrimitiveASNNode<double>;
using ASNDateTimeNode = PrimitiveASNNode<Vorsk::DateTime>;
using ASNObjectIdentifierNode = PrimitiveASNNode<std::vector<std::int32_t>>;

// The node the decoder makes for UTCTime and GeneralizedTime. GetValue
// gives the time as a Vorsk::DateTime, which holds 1970 to 2038 only: a
// time before 1970 gives 0, a time after 2038-01-19 03:14:07 UTC gives that
// last second. GetSeconds gives the exact time.
class VORSKPARSER_EXPORT ASNTimeNode : public ASNDateTimeNode {
public:
    explicit ASNTimeNode(std::int64_t seconds, std::int32_t contextTag = -1);
    ~ASNTimeNode() override;

    // Seconds since 1970-01-01 00:00:00 UTC, negative before it.
    std::int64_t GetSeconds() const { return m_Seconds; }

private:
    std::int64_t m_Seconds;
};

} // namespace VorskParser
