/*
 * Works out whether the application starts at login from the autostart entries on disk, and
 * creates or deletes the user's own entry. The path helpers combine the XDG variables with the
 * application's name into one user path and an ordered list of system paths, and ReadState lets
 * the first entry found there decide. RequestEnableAsync and Disable act on the state remembered
 * in the object, not on a fresh look at the disk, so a task should come from GetAsync: a
 * default-constructed one simply claims to be Disabled. File trouble is reported by throwing
 * Failure.
 */
#include "platform/app/StartupTask.h"

#include "platform/core/Failure.h"
#include "platform/storage/AtomicWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <optional>

namespace mq::platform {

namespace {

const QString AutostartFolder = QStringLiteral("autostart");

// Relative paths in the XDG variables are to be ignored.
QString ConfigHome() {
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return set;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Keeps the order of the variable, because ReadState stops at the first folder that has an entry.
// With "/a:rel:/b" the result is /a, /b; with only relative folders it is /etc/xdg, as if the
// variable were not set.
QStringList ConfigDirs() {
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    if (dirs.isEmpty())
        dirs.append(QStringLiteral("/etc/xdg"));
    return dirs;
}

struct Entry {
    bool Hidden = false;
};

// The entry at path; none when nothing is there. Only Hidden in the
// "Desktop Entry" group matters here.
std::optional<Entry> ReadEntry(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one. The second test keeps such a link
    // from passing as "no entry": it goes on to fail isFile() below and throws.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile file(path);
    // The type is checked before opening, since opening a pipe could block.
    if (!info.isFile() || info.size() > StartupTask::MaxEntryBytes || !file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("The start-at-login entry %1 could not be read.").arg(path));
    // Asks for one byte more than the limit, so a file that grew after the size check is refused
    // below instead of being cut short unnoticed.
    const QByteArray text = file.read(StartupTask::MaxEntryBytes + 1);
    if (text.size() > StartupTask::MaxEntryBytes)
        throw Failure(QStringLiteral("The start-at-login entry %1 could not be read.").arg(path));
    Entry entry;
    bool inMainGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Another group, such as "[Desktop Action New]", ends the main one, so a Hidden key
            // inside it is not counted.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0)
            continue;
        // "Hidden = true" splits at the equals sign into "Hidden " and " true", and trimming makes
        // both match. The value is compared exactly, so "True" or "1" means not hidden, and a
        // later Hidden line replaces an earlier one.
        if (line.left(equals).trimmed() == "Hidden")
            entry.Hidden = line.mid(equals + 1).trimmed() == "true";
    }
    return entry;
}

// The escapes of a string value: backslash, newline, tab, carriage return.
QString EscapeValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// One Exec argument, quoted whole: the quote, backtick, dollar and backslash
// escaped inside the quotes, a literal percent doubled.
QString QuoteArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A single percent sign starts a field code in an Exec line, so "50%" has to be written as
        // "50%%".
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace

QString StartupTask::EntryFileName() {
    QString name = QGuiApplication::desktopFileName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    // Cuts the 8 characters of ".desktop" before adding them again, so "marqueboard" and
    // "marqueboard.desktop" give the same file name.
    if (name.endsWith(QStringLiteral(".desktop")))
        name.chop(8);
    return name + QStringLiteral(".desktop");
}

QString StartupTask::UserEntryPath() {
    return ConfigHome() + u'/' + AutostartFolder + u'/' + EntryFileName();
}

QStringList StartupTask::SystemEntryPaths() {
    QStringList paths;
    for (const QString& dir : ConfigDirs())
        paths.append(dir + u'/' + AutostartFolder + u'/' + EntryFileName());
    return paths;
}

QByteArray StartupTask::EntryText(const QString& program, const QString& name) {
    // Newline and tab are control characters too, so a path with one is refused although
    // EscapeValue could write it.
    for (const QChar c : program)
        if (c.category() == QChar::Other_Control)
            throw Failure(QStringLiteral("The program %1 cannot be started at login.").arg(program));
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n");
    text += QStringLiteral("Name=") + EscapeValue(name) + u'\n';
    // Quoting comes first and value escaping second, because a reader undoes them in the opposite
    // order. The path /opt/a$b is quoted as "/opt/a\$b" and lands in the file as "/opt/a\\$b".
    text += QStringLiteral("Exec=") + EscapeValue(QuoteArgument(program)) + u'\n';
    text += QStringLiteral("Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

StartupTaskState StartupTask::ReadState() {
    if (const std::optional<Entry> user = ReadEntry(UserEntryPath()))
        return user->Hidden ? StartupTaskState::DisabledByUser : StartupTaskState::Enabled;
    // The first system entry found settles the state even when it is Hidden, and later folders are
    // not looked at. One that cannot be read throws instead of giving way to the next.
    for (const QString& path : SystemEntryPaths())
        if (const std::optional<Entry> system = ReadEntry(path))
            return system->Hidden ? StartupTaskState::DisabledByPolicy : StartupTaskState::EnabledByPolicy;
    return StartupTaskState::Disabled;
}

QCoro::Task<StartupTask> StartupTask::GetAsync(QString taskId) {
    StartupTask task;
    task._taskId = std::move(taskId);
    task._state = ReadState();
    co_return task;
}

QCoro::Task<StartupTaskState> StartupTask::RequestEnableAsync() {
    // DisabledByUser returns here as well, so an entry the user has turned off is not overwritten.
    if (_state != StartupTaskState::Disabled)
        co_return _state;
    const QString path = UserEntryPath();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        throw Failure(QStringLiteral("The folder %1 could not be made.").arg(folder));
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    // EntryText runs inside the try block, so a refused program path is also reported with the
    // entry's path in front. _state changes only after the write, so a failure leaves it Disabled.
    try {
        AtomicWrite(path, EntryText(QCoreApplication::applicationFilePath(), name));
    } catch (const Failure& failure) {
        throw Failure(
            QStringLiteral("The start-at-login entry %1 could not be written: %2").arg(path, failure.Message()));
    }
    _state = StartupTaskState::Enabled;
    co_return _state;
}

void StartupTask::Disable() {
    if (_state != StartupTaskState::Enabled)
        return;
    const QString path = UserEntryPath();
    QFile entry(path);
    // A failed remove counts as success when the file is already gone, since the wanted result has
    // been reached.
    if (!entry.remove() && QFileInfo::exists(path))
        throw Failure(
            QStringLiteral("The start-at-login entry %1 could not be removed: %2").arg(path, entry.errorString()));
    SyncFolder(QFileInfo(path).path());
    // The entry is gone; a system-wide one that cannot be read starts nothing here.
    try {
        // Without the user's entry a system-wide one may show through, so the new state can be
        // EnabledByPolicy or DisabledByPolicy and not just Disabled.
        _state = ReadState();
    } catch (const Failure&) {
        _state = StartupTaskState::Disabled;
    }
}

} // namespace mq::platform
