#include "platform/browsers/browser_table.h"

#include <algorithm>

namespace twk::host::browsers {

const std::vector<KnownBrowser> &knownBrowsers()
{
    // Chromium-family builds share the executable name "chrome"/"msedge"/"brave",
    // so their channels are told apart by install directory.
    static const std::vector<KnownBrowser> table = {
        {"com.google.Chrome", "Google Chrome", {"/opt/google/chrome/chrome"}, {"google-chrome.desktop"}},
        {"com.google.Chrome.beta", "Google Chrome Beta", {"/opt/google/chrome-beta/chrome"},
            {"google-chrome-beta.desktop"}},
        {"com.google.Chrome.dev", "Google Chrome Dev", {"/opt/google/chrome-unstable/chrome"},
            {"google-chrome-unstable.desktop"}},
        {"com.google.Chrome.canary", "Google Chrome Canary", {"/opt/google/chrome-canary/chrome"},
            {"google-chrome-canary.desktop"}},
        {"com.microsoft.edgemac", "Microsoft Edge", {"/opt/microsoft/msedge/msedge"}, {"microsoft-edge.desktop"}},
        {"com.microsoft.edgemac.Beta", "Microsoft Edge Beta", {"/opt/microsoft/msedge-beta/msedge"},
            {"microsoft-edge-beta.desktop"}},
        {"com.microsoft.edgemac.Dev", "Microsoft Edge Dev", {"/opt/microsoft/msedge-dev/msedge"},
            {"microsoft-edge-dev.desktop"}},
        {"com.microsoft.edgemac.Canary", "Microsoft Edge Canary", {}, {}},
        {"com.brave.Browser", "Brave Browser", {"/opt/brave.com/brave/brave"},
            {"brave-browser.desktop", "brave_brave.desktop", "com.brave.Browser.desktop"}},
        {"com.brave.Browser.beta", "Brave Browser Beta", {"/opt/brave.com/brave-beta/brave"},
            {"brave-browser-beta.desktop"}},
        {"com.brave.Browser.nightly", "Brave Browser Nightly", {"/opt/brave.com/brave-nightly/brave"},
            {"brave-browser-nightly.desktop"}},
        {"com.operasoftware.Opera", "Opera", {"opera"}, {"opera.desktop", "opera_opera.desktop"}},
        {"com.operasoftware.OperaGX", "Opera GX", {}, {}},
        {"com.vivaldi.Vivaldi", "Vivaldi", {"vivaldi-bin"},
            {"vivaldi-stable.desktop", "vivaldi_vivaldi-stable.desktop"}},
        {"company.thebrowser.Browser", "Arc", {}, {}},
        {"com.thebrowser.dia", "Dia", {}, {}},
        {"com.naver.Whale", "Naver Whale", {"/opt/naver/whale/whale"}, {"naver-whale.desktop"}},
        {"org.mozilla.firefox", "Firefox", {"firefox", "firefox-bin", "firefox-esr"},
            {"firefox.desktop", "firefox-esr.desktop", "firefox_firefox.desktop", "org.mozilla.firefox.desktop"}},
        {"org.mozilla.firefoxdeveloperedition", "Firefox Developer Edition",
            {"/opt/firefox-developer-edition/firefox", "/usr/lib/firefox-developer-edition/firefox"},
            {"firefox-developer-edition.desktop"}},
        {"org.mozilla.nightly", "Firefox Nightly", {"/opt/firefox-nightly/firefox", "/usr/lib/firefox-nightly/firefox"},
            {"firefox-nightly.desktop", "org.mozilla.firefox.nightly.desktop"}},
        {"io.gitlab.librewolf-community", "LibreWolf", {"librewolf"},
            {"librewolf.desktop", "io.gitlab.librewolf-community.desktop"}},
        {"net.waterfox.waterfox", "Waterfox", {"waterfox", "waterfox-bin"},
            {"waterfox.desktop", "net.waterfox.waterfox.desktop"}},
        // One Linux build answers for the three Zen identifiers; it is listed under the first.
        {"app.zen-browser.zen", "Zen Browser", {"zen", "zen-bin"}, {"zen.desktop", "app.zen_browser.zen.desktop"}},
        {"io.zen-browser.app", "Zen Browser", {}, {}},
        {"org.mozilla.com.zen.browser", "Zen Browser", {}, {}},
        {"com.apple.Safari", "Safari", {}, {}},
        {"com.apple.SafariTechnologyPreview", "Safari Technology Preview", {}, {}},
        {"com.tor.torbrowser", "Tor Browser", {}, {}},
        // Tor Browser's launcher script runs the Gecko binary as "firefox.real".
        {"org.torproject.torbrowser", "Tor Browser", {"firefox.real", "/tor-browser/Browser/firefox"},
            {"torbrowser.desktop", "start-tor-browser.desktop", "org.torproject.torbrowser-launcher.desktop"}},
    };
    return table;
}

const KnownBrowser *knownBrowser(const QString &bundleId)
{
    const auto &table = knownBrowsers();
    const auto it =
        std::find_if(table.begin(), table.end(), [&](const KnownBrowser &b) { return b.bundleId == bundleId; });
    return it == table.end() ? nullptr : &*it;
}

bool isKnownBrowserBundleId(const QString &bundleId)
{
    return knownBrowser(bundleId) != nullptr;
}

const std::vector<FirefoxFamilyBundle> &firefoxFamilyBundles()
{
    const QString flatpak = QStringLiteral("/var/lib/flatpak/app/%1/current/active/files/%2");
    const QString userFlatpak = QStringLiteral("~/.local/share/flatpak/app/%1/current/active/files/%2");
    auto flat = [&](const QString &appId, const QString &dir) {
        return QStringList {flatpak.arg(appId, dir), userFlatpak.arg(appId, dir)};
    };
    static const std::vector<FirefoxFamilyBundle> table = {
        {"org.mozilla.firefox", "firefox", "Firefox",
            QStringList {"/usr/lib/firefox", "/usr/lib/firefox-esr", "/usr/lib64/firefox", "/opt/firefox",
                "/snap/firefox/current/usr/lib/firefox"} +
                flat("org.mozilla.firefox", "lib/firefox"),
            // Newer releases keep their profiles under the XDG config folder.
            {"~/.mozilla/firefox", "~/.config/mozilla/firefox", "~/snap/firefox/common/.mozilla/firefox",
                "~/.var/app/org.mozilla.firefox/.mozilla/firefox"}},
        {"org.mozilla.firefoxdeveloperedition", "firefox", "Firefox Developer Edition",
            {"/opt/firefox-developer-edition", "/usr/lib/firefox-developer-edition"}, {"~/.mozilla/firefox"}},
        {"org.mozilla.nightly", "firefox", "Firefox Nightly",
            QStringList {"/opt/firefox-nightly", "/usr/lib/firefox-nightly"} +
                flat("org.mozilla.firefox.nightly", "lib/firefox"),
            {"~/.mozilla/firefox"}},
        {"io.gitlab.librewolf-community", "librewolf", "LibreWolf",
            QStringList {"/usr/share/librewolf", "/usr/lib/librewolf", "/opt/librewolf"} +
                flat("io.gitlab.librewolf-community", "lib/librewolf"),
            {"~/.librewolf", "~/.var/app/io.gitlab.librewolf-community/.librewolf"}},
        {"net.waterfox.waterfox", "waterfox", "Waterfox",
            QStringList {"/usr/lib/waterfox", "/opt/waterfox"} + flat("net.waterfox.waterfox", "waterfox"),
            {"~/.waterfox"}},
        {"app.zen-browser.zen", "zen", "Zen Browser",
            QStringList {"/opt/zen", "/opt/zen-browser", "/usr/lib/zen-browser"} + flat("app.zen_browser.zen", "zen"),
            {"~/.zen", "~/.var/app/app.zen_browser.zen/.zen"}},
        {"io.zen-browser.app", "zen", "Zen Browser", {"/opt/zen", "/opt/zen-browser", "/usr/lib/zen-browser"},
            {"~/.zen"}},
        {"org.mozilla.com.zen.browser", "zen", "Zen Browser", {"/opt/zen", "/opt/zen-browser", "/usr/lib/zen-browser"},
            {"~/.zen"}},
        {"org.torproject.torbrowser", "torBrowser", "Tor Browser",
            {"~/.local/share/torbrowser/tbb/x86_64/tor-browser/Browser", "~/tor-browser/Browser",
                "/opt/tor-browser/Browser"},
            {"~/.local/share/torbrowser/tbb/x86_64/tor-browser/Browser/TorBrowser/Data/Browser",
                "~/tor-browser/Browser/TorBrowser/Data/Browser"}},
        {"com.tor.torbrowser", "torBrowser", "Tor Browser",
            {"~/.local/share/torbrowser/tbb/x86_64/tor-browser/Browser", "~/tor-browser/Browser",
                "/opt/tor-browser/Browser"},
            {}},
        {"net.mullvad.MullvadBrowser", "mullvadBrowser", "Mullvad Browser",
            QStringList {"/usr/lib/mullvad-browser", "/opt/mullvad-browser/Browser", "~/mullvad-browser/Browser"} +
                flat("net.mullvad.MullvadBrowser", "lib/mullvad-browser"),
            {"~/.mullvad/mullvadbrowser"}},
        {"org.palemoon.palemoon", "paleMoon", "Pale Moon", {"/usr/lib/palemoon", "/opt/palemoon"},
            {"~/.moonchild productions/pale moon"}},
        {"org.basilisk-browser.basilisk", "basilisk", "Basilisk", {"/usr/lib/basilisk", "/opt/basilisk"},
            {"~/.moonchild productions/basilisk"}},
        {"org.mozilla.seamonkey", "seaMonkey", "SeaMonkey", {"/usr/lib/seamonkey", "/opt/seamonkey"},
            {"~/.mozilla/seamonkey"}},
        {"org.gnu.IceCat", "iceCat", "IceCat",
            QStringList {"/usr/lib/icecat", "/opt/icecat"} + flat("org.gnu.icecat", "lib/icecat"),
            {"~/.mozilla/icecat"}},
    };
    return table;
}

} // namespace twk::host::browsers
