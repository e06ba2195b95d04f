#pragma once
// The folder of the service's own temporary files.
//
// The service spills what it holds of a document (its content on the way
// from a crawler, its attachments, its conversion's buffers, renderings of
// highlighted copies) into temporary files. Running as root over other
// accounts' files, it keeps them in a folder of its own that nobody else
// may enter or write: "spill" in the converter files folder, 0700 and the
// service's. The cache folder, which the conversion module's account owns,
// serves the module only: an account that owns a folder can rename, swap
// or fill what lies in it.

#include <KytoInstance/KytoInstanceExport.h>

#include <string>

namespace Tolvan {

// The folder below `converterFilesPath` (UTF-8), made 0700 when missing. It
// must be a folder (a link is never followed) that belongs to this process's
// account; one of this account's that others may enter is closed to them.
// Returns its path. Throws Instance::InstanceException with the
// SPILL_FOLDER_REFUSED message (the folder and the reason) when it cannot be
// made so.
KYTOINSTANCE_EXPORT std::string PrepareSpillFolder(const std::string& converterFilesPath);

} // namespace Tolvan
