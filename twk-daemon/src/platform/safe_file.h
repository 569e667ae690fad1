#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace twk::daemon {

// Writing goes through twk/common/safe_file.h.
std::error_code readWholeFile(const std::filesystem::path& path, std::string& out);

}  // namespace twk::daemon
