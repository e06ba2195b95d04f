// The routes of the configuration visitors: which visitor a recorded
// modification reaches, from the applying loop down to the visitor of its
// section. A record reaches every route of its visitor whose component it
// has, in the order of the table; the visitor itself hands it on only once
// its path goes deeper than the section it applies (a physical index below
// its three components, a mirror or a collection below five).

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <iterator>

namespace Tolvan {

const Instance::VisitorRoute Instance::VISITOR_ROUTES[] = {
    // The applying loop's top visitors, by the section below the root.
    {nullptr, 1, &ConfigHelpers::SECTION_NAME_CONVERTERS, &Instance::ConverterVisitor},
    {nullptr, 1, &ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES, &Instance::PhysicalIndexVisitor},
    {nullptr, 1, &ConfigHelpers::SECTION_NAME_GLOBAL, &Instance::GlobalVisitor},
    // Below a physical index.
    {&Instance::PhysicalIndexVisitor, 3, &ConfigHelpers::SECTION_TYPE_COLLECTIONS, &Instance::CollectionVisitor},
    {&Instance::PhysicalIndexVisitor, 3, &ConfigHelpers::SECTION_TYPE_FIELD_ALIASES, &Instance::FieldVisitor},
    {&Instance::PhysicalIndexVisitor, 3, &ConfigHelpers::SECTION_TYPE_MIRRORS, &Instance::MirrorVisitor},
    {&Instance::PhysicalIndexVisitor, 3, &ConfigHelpers::SECTION_TYPE_FIXEDRESULTS, &Instance::FixedResultsVisitor},
    // Below a mirror and below a collection.
    {&Instance::MirrorVisitor, 5, &ConfigHelpers::SECTION_TYPE_SLICES, &Instance::SliceVisitor},
    {&Instance::CollectionVisitor, 5, &ConfigHelpers::SECTION_TYPE_SOURCES, &Instance::SourceVisitor},
};

const std::size_t Instance::VISITOR_ROUTE_COUNT = std::size(VISITOR_ROUTES);

} // namespace Tolvan
