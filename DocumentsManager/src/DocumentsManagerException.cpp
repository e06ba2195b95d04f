#include <DocumentsManager/DocumentsManagerException.h>

#include "DocumentsManagerErrors.h"

namespace DocumentsManagerNS {

VORSK_DEFINE_EXCEPTION(DocumentsManagerException)

void ThrowFileDamaged(const std::string& fileName, const std::u16string& reason)
{
    DOCUMENTS_MANAGER_THROW(Messages::FILE_DAMAGED, fileName, reason);
}

} // namespace DocumentsManagerNS
