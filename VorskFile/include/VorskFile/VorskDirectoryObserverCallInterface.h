#pragma once
// What a directory observer offers: attaching receivers of changes to
// directories.
//
// An implementation watches the attached directory (and the directories
// below it when asked to), hands each batch of changes it reads to the
// receiver's EventsOccurred from its own thread, and reports an attachment
// whose watching fails by calling the receiver's ErrorOccured directly,
// with the directory, the attachment's id and the system's text for the
// error. The old name of a renamed item is reported deleted and its new
// name created. Ids are distinct per attachment.

#include <VorskFile/VorskFileExport.h>
#include <VorskFile/VorskObserverCallInterface.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskFile {

class VORSKFILE_EXPORT DirectoryObserverCallInterface : public Vorsk::RefCounted {
public:
    ~DirectoryObserverCallInterface() override;

    // Starts watching `directory` for `observer`; returns the attachment's id.
    virtual std::int32_t AttachObserver(const std::u16string& directory, bool recursive,
                                        const Vorsk::SmartPtr<ObserverCallInterface>& observer) = 0;
    // Stops the attachment with that id.
    virtual void DetachObserver(std::int32_t id) = 0;

protected:
    DirectoryObserverCallInterface() = default;
    // Counts are never copied (RefCounted).
    DirectoryObserverCallInterface(const DirectoryObserverCallInterface&) = default;
    DirectoryObserverCallInterface& operator=(const DirectoryObserverCallInterface&) = default;
};

} // namespace VorskFile
