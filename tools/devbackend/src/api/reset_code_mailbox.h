#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace twk::devbackend {

// Where reset codes go in place of e-mail: one line in the backend's log and a file
// `<dir>/<email key>.txt` (mode 0600, in a 0700 folder), named by the address's hash so that no
// path is ever built from the address itself. The code is the only secret either one holds.
class ResetCodeMailbox {
 public:
  // Without a folder the log line alone delivers; without a log, the file alone.
  ResetCodeMailbox(std::filesystem::path dir, std::ostream* log);

  // The file's path for an address key; empty without a folder.
  std::filesystem::path pathFor(std::string_view emailKey) const;

  // Never throws: a file that cannot be written is reported on the log.
  void deliver(std::string_view email, std::string_view emailKey, std::string_view code,
               int validMinutes) const;

 private:
  bool writeFile(const std::filesystem::path& path, std::string_view content) const;

  std::filesystem::path dir_;
  std::ostream* log_;
};

}  // namespace twk::devbackend
