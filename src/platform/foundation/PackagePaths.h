#pragma once
// Where a path inside a package really leads. A package (a composition, a recording) may come
// from someone else, so a link in it is only followed while it stays inside; one that leaves counts
// as missing, and nothing outside is read or copied through it. Free functions; no state.

#include <filesystem>
#include <optional>

namespace vtl {

// Whether `path` lies inside `folder`, comparing canonical path components (never string prefixes,
// so "/a/pack" does not contain "/a/package2/x"). A path equal to the folder is not inside it.
bool pathIsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);

// The real path of `path` (links followed) when it is a plain file or folder that lies inside
// `folder`'s real path; nothing when it leaves it, is not there, or is a fifo, socket or device
// (opening one could wait for ever).
std::optional<std::filesystem::path> resolvedInsideFolder(const std::filesystem::path& path,
                                                          const std::filesystem::path& folder);

} // namespace vtl
