#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace twk {

// Writes a new file beside `target` and renames it over the target, so the
// target is always whole and a link planted at its path is replaced, never
// followed.
std::error_code writeFileAtomically(const std::filesystem::path& target, const std::string& content,
                                    std::filesystem::perms mode);

std::error_code readWholeFile(const std::filesystem::path& path, std::string& out);

}  // namespace twk
