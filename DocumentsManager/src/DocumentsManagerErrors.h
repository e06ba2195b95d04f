#pragma once
// Raising the documents manager's errors (DocumentsManagerException with a
// message of the module "DOCUMENTSMANAGER").

#include <DocumentsManager/DocumentsManagerException.h>
#include <ZorvoDocumentsManager/ZorvoDocumentsManagerMessageIds.h>

#include <string>

namespace DocumentsManagerNS {

// The message `id` with its parameters.
#define DOCUMENTS_MANAGER_THROW(id, ...)                                                                  \
    throw ::DocumentsManagerNS::DocumentsManagerException(                                                \
        ::Vorsk::MakeMessage(::DocumentsManagerNS::Messages::MODULE, (id), __FILE__, __LINE__ __VA_OPT__(, ) \
                                 __VA_ARGS__))

// Id 5: the file `fileName` is damaged, for the reason given.
[[noreturn]] void ThrowFileDamaged(const std::string& fileName, const std::u16string& reason);

} // namespace DocumentsManagerNS
