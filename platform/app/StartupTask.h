#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace mq::platform {

enum class StartupTaskState {
    Disabled = 0,
    DisabledByUser = 1,
    Enabled = 2,
    DisabledByPolicy = 3,
    EnabledByPolicy = 4
};

// Starting the application at login, as an XDG autostart entry of the
// application's own desktop file name ("marqueboard.desktop"). The user's
// entry lives in $XDG_CONFIG_HOME/autostart (~/.config/autostart when that is
// not set) and wins over a system-wide one of the same name in the autostart
// folder of a $XDG_CONFIG_DIRS folder (/etc/xdg when that is not set):
//  - the user's entry, not Hidden: Enabled;
//  - the user's entry with Hidden=true (turned off in the desktop's settings): DisabledByUser;
//  - no user's entry, a system-wide one: EnabledByPolicy, or DisabledByPolicy when it is Hidden;
//  - no entry at all: Disabled.
// The application has one task; its id only names it.
class StartupTask {
public:
    // Larger entries are not read: no desktop entry of ours comes near it.
    static constexpr qint64 MaxEntryBytes = 64 * 1024;

    StartupTask() = default;

    // The task as the entries stand now. Throws Failure when an entry that is
    // there cannot be read.
    static QCoro::Task<StartupTask> GetAsync(QString taskId);

    const QString& TaskId() const { return _taskId; }
    StartupTaskState State() const { return _state; }

    // Disabled: writes the user's entry, whole or not at all, and answers
    // Enabled. Every other state is left as it is and answered. Throws
    // Failure when the entry cannot be written; no entry is left then.
    QCoro::Task<StartupTaskState> RequestEnableAsync();
    // Enabled: removes the user's entry; a system-wide entry stays, and is
    // what the state then follows. Other states: nothing. Throws Failure when
    // the entry cannot be removed.
    void Disable();

    // The entry's file name, the user's entry and the system-wide places looked at, most important first.
    static QString EntryFileName();
    static QString UserEntryPath();
    static QStringList SystemEntryPaths();
    // What the user's entry holds: it starts this program, with no arguments.
    // Throws Failure for a program path a desktop entry cannot carry.
    static QByteArray EntryText(const QString& program, const QString& name);

private:
    static StartupTaskState ReadState();

    QString _taskId;
    StartupTaskState _state = StartupTaskState::Disabled;
};

} // namespace mq::platform
