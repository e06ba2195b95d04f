/*
 * Builds the document-carrying part of a command and stamps the document with the current time as
 * its retrieval date; a null document is accepted.
 */
#include <CommandDispatcher/CommandWithDocument.h>

namespace Tolvan {

CommandWithDocument::CommandWithDocument(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                         const Vorsk::SmartPtr<Document>& document, const LogEntryPtr& entry)
    : Command(key, uri, isCaseSensitive, entry), m_Document(document)
{
    if (m_Document)
        m_Document->RetrievedDate(Vorsk::DateTime::GetCurrentDateTime());
}

} // namespace Tolvan
