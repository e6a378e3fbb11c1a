#pragma once

#include <QString>

namespace mq::platform {

// One setting: its key in the settings file ("Group/Name") and the
// environment variable that overrides it.
struct SettingKey {
    QString Name;
    const char* EnvironmentVariable = nullptr;
};

// The application's settings file, read anew on every call. Nothing here
// writes it or logs a value: some settings are secrets.
class Settings {
public:
    // marqueboard/marqueboard.conf under the user's configuration folder
    // ($XDG_CONFIG_HOME, or ~/.config when that is not set).
    static QString FilePath();

    // The environment variable's value when it is set and not blank, else the
    // file's value; trimmed, and empty when neither has one.
    static QString Value(const SettingKey& key);
};

} // namespace mq::platform
