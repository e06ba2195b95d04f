#pragma once
// Which local file an external entity may be read from.

#include <optional>
#include <string>
#include <string_view>

namespace VorskXML::Detail {

// The folder a base URL names the document in: the folder part of a
// "file://" URI (empty or "localhost" host, percent-escapes decoded) or of
// an absolute path, with its links resolved. Nothing for an empty, relative
// or non-file base, or a folder that does not exist.
std::optional<std::string> DocumentFolder(const std::u16string& baseURL);

// The file a system id names inside `folder` (as DocumentFolder gives it),
// links resolved: only a relative reference without a scheme (or with
// "file:" and a relative path), without a ".." step, whose file, links
// followed, is a regular file inside the folder. Nothing otherwise.
std::optional<std::string> EntityFile(const std::string& folder, std::string_view systemId);

} // namespace VorskXML::Detail
