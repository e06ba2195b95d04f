#pragma once
// Filters: small persistent objects that accept or reject an object,
// combined with and, or and not, and stored by class name (every filter
// class of this unit is registered with the class repository).
//
// A composite filter owns its sub-filters and stores them as its defined
// property "SubFilters": each sub-filter's class name and object layout,
// then vaNull (PavexFiler.h).

#include <Pavex/PavexPersistentList.h>

#include <memory>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT TFilterItem : public TPersistentEx {
    PAVEX_DECLARE_CLASS(TFilterItem, TPersistentEx)

public:
    TFilterItem() = default;
    ~TFilterItem() override;

    // Precondition: the object is assigned.
    virtual bool Matches(const TObject* object) = 0;
    bool Accepts(const TObject* object) { return Matches(object); }

    bool Persistent() const noexcept { return m_Persistent; }
    void SetPersistent(bool persistent) noexcept { m_Persistent = persistent; }

    // From a filter of the same class, an ancestor or a descendant.
    void Assign(const TPersistent* source) override;

protected:
    void AssignFilterItem(const TFilterItem& source) { m_Persistent = source.m_Persistent; }

private:
    bool m_Persistent = true;
};

class PAVEX_EXPORT TCompositeFilter : public TFilterItem {
    PAVEX_DECLARE_CLASS(TCompositeFilter, TFilterItem)

public:
    TCompositeFilter();
    ~TCompositeFilter() override;

    // Takes ownership.
    void AddFilter(TFilterItem* filter);
    void ClearFilters();
    std::int32_t FilterCount() const noexcept { return static_cast<std::int32_t>(m_Filters.size()); }
    TFilterItem* Filters(std::int32_t index) const;
    std::int32_t SubFilterCount() const noexcept { return FilterCount(); }

    // From another composite filter: its whole tree, copied.
    void Assign(const TPersistent* source) override;

protected:
    void DefineProperties(TFiler& filer) override;

private:
    void ReadSubFilters(TReader& reader);
    void WriteSubFilters(TWriter& writer);

    std::vector<std::unique_ptr<TFilterItem>> m_Filters;
};

// Accepts what every sub-filter accepts (everything without sub-filters).
class PAVEX_EXPORT TAndFilter : public TCompositeFilter {
    PAVEX_DECLARE_CLASS(TAndFilter, TCompositeFilter)

public:
    TAndFilter() = default;
    ~TAndFilter() override;
    bool Matches(const TObject* object) override;
};

// Accepts what any sub-filter accepts (everything without sub-filters).
class PAVEX_EXPORT TOrFilter : public TCompositeFilter {
    PAVEX_DECLARE_CLASS(TOrFilter, TCompositeFilter)

public:
    TOrFilter() = default;
    ~TOrFilter() override;
    bool Matches(const TObject* object) override;
};

// Accepts what its one sub-filter rejects.
class PAVEX_EXPORT TNotFilter : public TCompositeFilter {
    PAVEX_DECLARE_CLASS(TNotFilter, TCompositeFilter)

public:
    TNotFilter() = default;
    // Takes ownership of the filter.
    explicit TNotFilter(TFilterItem* filter);
    ~TNotFilter() override;
    bool Matches(const TObject* object) override;
};

// Accepts instances of a class and of the classes derived from it.
class PAVEX_EXPORT TSubclassOfFilter : public TFilterItem {
    PAVEX_DECLARE_CLASS(TSubclassOfFilter, TFilterItem)

public:
    TSubclassOfFilter() = default;
    // Registers the class with the class repository.
    explicit TSubclassOfFilter(const TClass* filteredClass);
    ~TSubclassOfFilter() override;
    bool Matches(const TObject* object) override;

    const TClass* FilteredClass() const noexcept { return m_Class; }
    std::string FilteredClassName() const;
    // Looks the name up with the class repository's raising lookup.
    void SetFilteredClassName(const std::string& name);

    void Assign(const TPersistent* source) override;

private:
    const TClass* m_Class = nullptr;
};

} // namespace Pavex
