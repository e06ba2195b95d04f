#pragma once
// The base of the commands that carry a crawled document (the add
// commands). Built with a document, it stamps the document's retrieved date
// with the current date-time. Its record is the command head: the document
// travels beside the record when the spool file needs it.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/Command.h>
#include <KeywordIndexEngine/PreparedDocument.h>
#include <Tolvan/Document.h>

namespace Tolvan {

class COMMANDDISPATCHER_EXPORT CommandWithDocument : public Command {
public:
    bool HasDocument() const override { return true; }

    Vorsk::SmartPtr<Document>& GetDocument() { return m_Document; }
    Vorsk::SmartPtrToConst<Document> GetDocument() const { return Vorsk::SmartPtrToConst<Document>(m_Document); }
    void SetDocument(const Vorsk::SmartPtr<Document>& document)
    {
        m_Document = document;
        m_Prepared = Vorsk::SmartPtrToConst<PreparedDocument>();
    }

    // The index's form of the converted document, read on the thread that
    // converted it; null until then, and after the document changes again
    // (the index then reads the document itself).
    const Vorsk::SmartPtrToConst<PreparedDocument>& GetPrepared() const { return m_Prepared; }
    void SetPrepared(const Vorsk::SmartPtrToConst<PreparedDocument>& prepared) { m_Prepared = prepared; }

protected:
    CommandWithDocument(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                        const Vorsk::SmartPtr<Document>& document, const LogEntryPtr& entry);
    // Reads the head; the document stays null.
    CommandWithDocument(Vorsk::BinaryStream& stream, const LogEntryPtr& entry) : Command(stream, entry) {}

private:
    Vorsk::SmartPtr<Document> m_Document;
    Vorsk::SmartPtrToConst<PreparedDocument> m_Prepared;
};

} // namespace Tolvan
