// The section names of an instance's configuration.

#include <KytoInstance/ConfigHelpers.h>

namespace Tolvan {

const char* const ConfigHelpers::MESSAGE_CONTEXT = "Instance\\src\\ConfigHelpers";
const char* const ConfigHelpers::INSTANCE_MODULE = "INSTANCE";

const std::u16string ConfigHelpers::SECTION_SEPARATOR = u"/";
const std::u16string ConfigHelpers::SECTION_TYPE_FIXEDRESULTS = u"FixedResults";
const std::u16string ConfigHelpers::SECTION_TYPE_FIXEDRESULT = u"FixedResult";
const std::u16string ConfigHelpers::SECTION_TYPE_FIXEDRESULTURI = u"URI";
const std::u16string ConfigHelpers::SECTION_TYPE_COLLECTIONS = u"Collections";
const std::u16string ConfigHelpers::SECTION_TYPE_COLLECTION = u"Collection";
const std::u16string ConfigHelpers::SECTION_TYPE_MIRRORS = u"Mirrors";
const std::u16string ConfigHelpers::SECTION_TYPE_MIRROR = u"Mirror";
const std::u16string ConfigHelpers::SECTION_TYPE_SOURCES = u"Sources";
const std::u16string ConfigHelpers::SECTION_TYPE_SOURCE = u"Source";
const std::u16string ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES = u"StartingAddresses";
const std::u16string ConfigHelpers::SECTION_TYPE_STARTING_ADDRESS = u"StartingAddress";
const std::u16string ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERNS = u"AddressPatterns";
const std::u16string ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN = u"AddressPattern";
const std::u16string ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPES = u"DocumentTypes";
const std::u16string ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPE = u"DocumentType";
const std::u16string ConfigHelpers::SECTION_TYPE_EXTENSION = u"Extension";
const std::u16string ConfigHelpers::SECTION_TYPE_CONTENT_TYPE = u"ContentType";
const std::u16string ConfigHelpers::SECTION_TYPE_FIELDS = u"Fields";
const std::u16string ConfigHelpers::SECTION_TYPE_FIELD = u"Field";
const std::u16string ConfigHelpers::SECTION_TYPE_CONVERTER = u"Converter";
const std::u16string ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX = u"PhysicalIndex";
const std::u16string ConfigHelpers::SECTION_TYPE_SLICES = u"Slices";
const std::u16string ConfigHelpers::SECTION_TYPE_SLICE = u"Slice";
const std::u16string ConfigHelpers::SECTION_TYPE_FIELD_ALIASES = u"FieldAliases";
const std::u16string ConfigHelpers::SECTION_TYPE_FIELD_ALIAS = u"FieldAlias";
const std::u16string ConfigHelpers::SECTION_TYPE_QUERIES = u"Queries";
const std::u16string ConfigHelpers::SECTION_TYPE_QUERY = u"Query";
const std::u16string ConfigHelpers::SECTION_TYPE_RESULTS = u"Results";
const std::u16string ConfigHelpers::SECTION_TYPE_RESULT = u"Result";
const std::u16string ConfigHelpers::SECTION_TYPE_XML_INDEXING = u"XMLIndexing";
const std::u16string ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITIONS = u"XMLDocumentDefinitions";
const std::u16string ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITION = u"XMLDocumentDefinition";
const std::u16string ConfigHelpers::SECTION_TYPE_RECORD_DEFINITIONS = u"RecordDefinitions";
const std::u16string ConfigHelpers::SECTION_TYPE_RECORD_DEFINITION = u"RecordDefinition";
const std::u16string ConfigHelpers::SECTION_TYPE_META_FIELDS = u"MetaFields";
const std::u16string ConfigHelpers::SECTION_TYPE_META_FIELD = u"MetaField";
const std::u16string ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPINGS = u"URIToFileMappings";
const std::u16string ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPING = u"URIToFileMapping";
const std::u16string ConfigHelpers::SECTION_TYPE_FORM_AUTHENTICATION = u"FormAuthentication";
const std::u16string ConfigHelpers::SECTION_TYPE_TASK_REFERENCES = u"TaskReferences";
const std::u16string ConfigHelpers::SECTION_TYPE_TASK_REFERENCE = u"TaskReference";
const std::u16string ConfigHelpers::SECTION_TYPE_DETAILED_TASKS = u"DetailedTasks";
const std::u16string ConfigHelpers::SECTION_TYPE_DETAILED_TASK = u"DetailedTask";
const std::u16string ConfigHelpers::SECTION_TYPE_SCHEDULES = u"Schedules";
const std::u16string ConfigHelpers::SECTION_TYPE_SCHEDULE = u"Schedule";
const std::u16string ConfigHelpers::SECTION_TYPE_SOURCE_TASKS = u"SourceTasks";
const std::u16string ConfigHelpers::SECTION_TYPE_CRAWLER_TASKS = u"CrawlerTasks";
const std::u16string ConfigHelpers::SECTION_TYPE_INDEX_TASKS = u"IndexTasks";
const std::u16string ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTERS = u"CustomConverters";
const std::u16string ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTER = u"CustomConverter";
const std::u16string ConfigHelpers::SECTION_GLOBAL = u"/Kyto/Global";
const std::u16string ConfigHelpers::SECTION_CONVERTERS = u"/Kyto/Converters";
const std::u16string ConfigHelpers::SECTION_PHYSICAL_INDEXES = u"/Kyto/PhysicalIndexes";
const std::u16string ConfigHelpers::SECTION_NAME_GLOBAL = u"Global";
const std::u16string ConfigHelpers::SECTION_NAME_CONVERTERS = u"Converters";
const std::u16string ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES = u"PhysicalIndexes";
const std::u16string ConfigHelpers::SECTION_QUERY_HIGHLIGHTER = u"QueryHighlighter";

} // namespace Tolvan
