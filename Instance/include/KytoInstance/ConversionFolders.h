#pragma once
// The folders that the conversion module and the converter hosts work in.
//
// A service that runs as root starts them under the converter account
// (Platform::ConverterAccountName()), so that no document parser runs as
// root. That account then needs each such folder as its own and a way
// through the folders above it, whoever made them: the service prepares
// them (Platform/AccountFolder.h) at first-time setup and at every start
// that will convert, and refuses to go on with a folder it cannot prepare,
// rather than lose its conversion module at the first document. A service
// that runs as another account starts them as itself: nothing to prepare.

#include <KytoInstance/KytoInstanceExport.h>

#include <string>

namespace Tolvan {

// Prepares `folder` (UTF-8) for the converter account when this process
// runs as root. An account that does not exist is left to the module's
// start, which reports it. Throws Instance::InstanceException with the
// CONVERSION_FOLDER_REFUSED message (the folder that failed, the account and
// the system's reason) when the folder cannot be prepared.
KYTOINSTANCE_EXPORT void PrepareConversionFolder(const std::string& folder);

} // namespace Tolvan
