#pragma once

#include <QString>
#include <QUrl>

namespace twk {

// Settings read once from the environment, each with the default a user gets.
struct AppConfig {
    QUrl apiBaseUrl; // TWK_API_BASE_URL
    QUrl sessionBaseUrl; // TWK_SESSION_BASE_URL, else apiBaseUrl
    QUrl daemonUrl; // the daemon's address: common::daemonWebSocketUrl()
    QString appDataDir; // TWK_APP_DATA_DIR, else AppDataLocation
    QString preferencesPath; // TWK_PREFERENCES_PATH, else <AppConfigLocation>/preferences.ini
    QString fontsDir; // TWK_FONTS_DIR, else <Contents>/Resources/fonts beside the host
    QString infoPlistPath; // TWK_INFO_PLIST, else <Contents>/Info.plist beside the host

    static AppConfig fromEnvironment();
    QString databasePath() const;
};

} // namespace twk
