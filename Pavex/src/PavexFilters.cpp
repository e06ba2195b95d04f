#include <Pavex/PavexClassRepository.h>
#include <Pavex/PavexFilters.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexProperties.h>

namespace Pavex {

PAVEX_DEFINE_CLASS_PROPERTIES(TFilterItem,
                              Published::Bool<&TFilterItem::Persistent, &TFilterItem::SetPersistent>(
                                  "Persistent", Pavex::PropOptions().Default(1)))
PAVEX_DEFINE_CLASS_PROPERTIES(TCompositeFilter,
                              Published::Integer<&TCompositeFilter::SubFilterCount>("SubFilterCount"))
PAVEX_DEFINE_CLASS(TAndFilter)
PAVEX_DEFINE_CLASS(TOrFilter)
PAVEX_DEFINE_CLASS(TNotFilter)
PAVEX_DEFINE_CLASS_PROPERTIES(TSubclassOfFilter,
                              Published::String<&TSubclassOfFilter::FilteredClassName,
                                                &TSubclassOfFilter::SetFilteredClassName>("FilteredClassName"))

namespace {

// Stored filters are made again by class name.
const bool s_FiltersRegistered = [] {
    RegisterClasses({TFilterItem::StaticClass(), TCompositeFilter::StaticClass(), TAndFilter::StaticClass(),
                     TOrFilter::StaticClass(), TNotFilter::StaticClass(), TSubclassOfFilter::StaticClass()});
    return true;
}();

} // namespace

// ---- TFilterItem ----------------------------------------------------------------

TFilterItem::~TFilterItem() = default;

void TFilterItem::Assign(const TPersistent* source)
{
    const auto* filter = dynamic_cast<const TFilterItem*>(source);
    if (filter != nullptr && (filter->InheritsFrom(ClassType()) || InheritsFrom(filter->ClassType()))) {
        AssignFilterItem(*filter);
        return;
    }
    TPersistentEx::Assign(source);
}

// ---- TCompositeFilter --------------------------------------------------------------

TCompositeFilter::TCompositeFilter()
{
    (void)s_FiltersRegistered;
}

TCompositeFilter::~TCompositeFilter() = default;

void TCompositeFilter::AddFilter(TFilterItem* filter)
{
    PAVEX_PRE(filter != nullptr, "Assigned(AFilter)");
    m_Filters.emplace_back(filter);
}

void TCompositeFilter::ClearFilters()
{
    m_Filters.clear();
}

TFilterItem* TCompositeFilter::Filters(std::int32_t index) const
{
    if (index < 0 || index >= FilterCount())
        TList::IndexError(index);
    return m_Filters[static_cast<std::size_t>(index)].get();
}

void TCompositeFilter::Assign(const TPersistent* source)
{
    if (const auto* composite = dynamic_cast<const TCompositeFilter*>(source)) {
        if (composite == this)
            return;
        AssignFilterItem(*composite);
        std::vector<std::unique_ptr<TFilterItem>> copies;
        for (const auto& filter : composite->m_Filters) {
            std::unique_ptr<TObject> made(filter->ClassType()->Create());
            auto* copy = dynamic_cast<TFilterItem*>(made.get());
            if (copy == nullptr)
                throw EConvertError(Format("Cannot create an instance of %s", filter->ClassName().c_str()));
            made.release();
            copies.emplace_back(copy);
            copy->Assign(filter.get());
        }
        m_Filters = std::move(copies);
        return;
    }
    TFilterItem::Assign(source);
}

void TCompositeFilter::DefineProperties(TFiler& filer)
{
    TFilterItem::DefineProperties(filer);
    filer.DefineProperty(
        "SubFilters", [this](TReader& reader) { ReadSubFilters(reader); },
        [this](TWriter& writer) { WriteSubFilters(writer); }, !m_Filters.empty());
}

void TCompositeFilter::WriteSubFilters(TWriter& writer)
{
    for (const auto& filter : m_Filters) {
        writer.WriteString(filter->ClassName());
        writer.WriteObject(filter.get());
    }
    writer.WriteListEnd();
}

void TCompositeFilter::ReadSubFilters(TReader& reader)
{
    m_Filters.clear();
    while (!reader.EndOfList()) {
        const TClass* filterClass = ClassRepository().FindClass(reader.ReadString());
        std::unique_ptr<TObject> made(filterClass->Create());
        auto* filter = dynamic_cast<TFilterItem*>(made.get());
        if (filter == nullptr)
            throw EReadError(Format("%s is not a filter", filterClass->ClassName()));
        reader.ReadObject(filter);
        made.release();
        m_Filters.emplace_back(filter);
    }
    reader.ReadListEnd();
}

// ---- And, or, not ------------------------------------------------------------------------

TAndFilter::~TAndFilter() = default;

bool TAndFilter::Matches(const TObject* object)
{
    PAVEX_PRE(object != nullptr, "Assigned(AObj)");
    for (std::int32_t i = 0; i < FilterCount(); ++i)
        if (!Filters(i)->Accepts(object))
            return false;
    return true;
}

TOrFilter::~TOrFilter() = default;

bool TOrFilter::Matches(const TObject* object)
{
    PAVEX_PRE(object != nullptr, "Assigned(AObj)");
    if (FilterCount() == 0)
        return true;
    for (std::int32_t i = 0; i < FilterCount(); ++i)
        if (Filters(i)->Accepts(object))
            return true;
    return false;
}

TNotFilter::TNotFilter(TFilterItem* filter)
{
    AddFilter(filter);
}

TNotFilter::~TNotFilter() = default;

bool TNotFilter::Matches(const TObject* object)
{
    PAVEX_PRE(object != nullptr, "Assigned(AObj)");
    PAVEX_PRE(FilterCount() == 1, "Filters.Count = 1");
    return !Filters(0)->Accepts(object);
}

// ---- TSubclassOfFilter -----------------------------------------------------------------

TSubclassOfFilter::TSubclassOfFilter(const TClass* filteredClass) : m_Class(filteredClass)
{
    RegisterClass(filteredClass);
}

TSubclassOfFilter::~TSubclassOfFilter() = default;

bool TSubclassOfFilter::Matches(const TObject* object)
{
    PAVEX_PRE(object != nullptr, "Assigned(AObj)");
    try {
        return m_Class != nullptr && object->InheritsFrom(m_Class);
    } catch (...) {
        return false;
    }
}

std::string TSubclassOfFilter::FilteredClassName() const
{
    PAVEX_PRE(m_Class != nullptr, "Assigned(FClass)");
    return m_Class->ClassName();
}

void TSubclassOfFilter::SetFilteredClassName(const std::string& name)
{
    m_Class = ClassRepository().FindClass(name);
}

void TSubclassOfFilter::Assign(const TPersistent* source)
{
    if (const auto* filter = dynamic_cast<const TSubclassOfFilter*>(source)) {
        m_Class = filter->m_Class;
        AssignFilterItem(*filter);
        return;
    }
    TFilterItem::Assign(source);
}

} // namespace Pavex
