#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace twk::testing {

// How the end-to-end tests run headless Chromium and Firefox ESR: one page
// load per run, a profile of its own, a screenshot kept. The caller adds how
// the browser reaches the web (its proxy flags, preferences) and runs it.

// Chromium's arguments for one load of `url`; its DOM goes to standard output
// (see domOf). `extra` comes before the URL: proxy and resolver flags.
std::vector<std::string> chromiumArguments(const std::filesystem::path& profile,
                                           const std::filesystem::path& screenshot,
                                           const std::string& url,
                                           const std::vector<std::string>& extra = {});

// The serialised DOM in what Chromium printed with --dump-dom.
std::string domOf(const std::string& chromiumOutput);

// Firefox ESR's arguments for one load of `url` in `profile`.
std::vector<std::string> firefoxArguments(const std::filesystem::path& profile,
                                          const std::filesystem::path& screenshot,
                                          const std::string& url);

// Preferences every test profile gets in its user.js: no first-run pages, no
// update or telemetry traffic.
std::string firefoxQuietPrefs();

// certutil commands that make an NSS database in `dir` trusting each root
// (nickname, PEM file) for TLS servers, as Chromium's ~/.pki/nssdb or a
// Firefox profile holds it.
std::vector<std::vector<std::string>> nssDatabaseCommands(
    const std::string& certutil, const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::filesystem::path>>& roots);

}  // namespace twk::testing
