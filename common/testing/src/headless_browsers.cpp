/*
 * Builds the argument lists, preference text and certutil commands for headless browser runs, and
 * picks the DOM out of Chromium's output. Nothing here starts a process or touches a file: the
 * caller runs the commands and writes the preferences.
 */
#include "twk/testing/headless_browsers.h"

namespace twk::testing {

std::vector<std::string> chromiumArguments(const std::filesystem::path& profile,
                                           const std::filesystem::path& screenshot,
                                           const std::string& url,
                                           const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--headless=new",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--user-data-dir=" + profile.string(),
                                   "--window-size=1280,800",
                                   "--screenshot=" + screenshot.string(),
                                   "--dump-dom"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  return args;
}

std::string domOf(const std::string& chromiumOutput) {
  const auto end = chromiumOutput.find("</html>");
  // Keeps everything up to and including the first closing tag, whose length is the 7:
  // "<html></html>" plus a newline gives the first 13 characters. Without the tag the result is
  // empty.
  return end == std::string::npos ? std::string() : chromiumOutput.substr(0, end + 7);
}

std::vector<std::string> firefoxArguments(const std::filesystem::path& profile,
                                          const std::filesystem::path& screenshot,
                                          const std::string& url) {
  // The profile and screenshot paths are arguments of their own, so each must directly follow its
  // flag, unlike Chromium's joined "--flag=value" form.
  return {
      "--headless",   "--no-remote",       "--profile", profile.string(), "--window-size=1280,800",
      "--screenshot", screenshot.string(), url};
}

std::string firefoxQuietPrefs() {
  // Each preference ends its line, so more can be appended directly.
  return "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
         "user_pref(\"app.update.enabled\", false);\n"
         "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n";
}

std::vector<std::vector<std::string>> nssDatabaseCommands(
    const std::string& certutil, const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::filesystem::path>>& roots) {
  // The prefix selects NSS's SQLite database format.
  const std::string db = "sql:" + dir.string();
  // -N creates the database that the -A commands add to, so the list must be run in order. With no
  // roots it holds this command alone.
  std::vector<std::vector<std::string>> commands = {{certutil, "-N", "--empty-password", "-d", db}};
  // In "C,," only the first trust field, the one for TLS, is set; those for e-mail and code
  // signing stay empty.
  for (const auto& [nickname, pem] : roots)
    commands.push_back({certutil, "-A", "-d", db, "-n", nickname, "-t", "C,,", "-i", pem.string()});
  return commands;
}

}  // namespace twk::testing
