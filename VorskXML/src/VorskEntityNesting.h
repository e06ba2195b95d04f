#pragma once
// The depth of the entity reference chains a document declares.
//
// Expat expands an entity inside another by recursion, so a document that
// declares a long chain of entities, each referring to the next, would
// exhaust the stack when it uses the first. This record follows every
// declaration and tells when a chain grows past a limit, before any
// expansion can reach that depth: a depth only ever grows as declarations
// arrive, and every entity an expansion meets is declared by then.
//
// The depth of an entity is 1 plus the deepest entity its replacement text
// refers to (general entities by "&name;", parameter entities by
// "%name;"); an entity not declared yet counts 0 until its declaration
// raises the depths that depend on it. A cycle keeps raising its depths
// and so fails too. Work per declaration is bounded by the limit times the
// references that point at the entities whose depth rises.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace VorskXML::Detail {

class EntityNesting {
public:
    explicit EntityNesting(std::uint32_t limit) : m_Limit(limit) {}

    // Records a declaration; false when some chain is now deeper than the
    // limit. A second declaration of a name is ignored (the first binds).
    bool Declare(bool parameter, std::string_view name, std::string_view value);

private:
    struct Entity {
        bool declared = false;
        std::uint32_t depth = 0;
        // The entities whose replacement text refers to this one.
        std::vector<std::uint32_t> referencedBy;
    };

    std::uint32_t Intern(bool parameter, std::string_view name);

    std::uint32_t m_Limit;
    std::unordered_map<std::string, std::uint32_t> m_Index;
    std::vector<Entity> m_Entities;
};

} // namespace VorskXML::Detail
