/*
 * Clears away the folders and files that an interrupted import or write leaves in the local
 * folder, after first making sure that the book itself is in place. A sweep lists the folders
 * directly inside the local one and sorts them by name into staging folders and set-aside working
 * folders. If "WorkBook" is missing, the newest set-aside folder is renamed back before anything
 * is deleted, and a failed rename ends the sweep. The name tests work on text alone, so the
 * document export can share them.
 */
#include "book/WorkingFolderLeftovers.h"

#include "book/DrawingPersistence.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLeftovers, "mq.leftovers")

namespace mq::WorkingFolderLeftovers {

using platform::StorageFolder;

namespace {

constexpr qsizetype SuffixLength = 6;

// Compares ASCII ranges, since QChar::isLetterOrNumber would also accept letters and digits of
// other scripts.
bool IsSuffix(QStringView suffix) {
    if (suffix.size() != SuffixLength)
        return false;
    for (const QChar c : suffix) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool IsPrefixAndSuffix(QStringView name, const QString& prefix) {
    return name.startsWith(prefix) && IsSuffix(name.mid(prefix.size()));
}

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A folder of that name, never a link or a file.
std::optional<struct stat> FolderAt(const QString& path) {
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR.
    if (::lstat(Encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return st;
}

// True for whatever has that name, even a dangling link, because a rename to it would collide.
bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(Encoded(path).constData(), &st) == 0;
}

// Failures end here, so one folder that cannot be removed does not keep the next from being tried.
void DeleteFolder(const StorageFolder& folder, const char* what) {
    try {
        folder.Delete();
        qCInfo(lcLeftovers) << "removed" << what << "left by an interrupted import:" << folder.Path();
    } catch (...) {
        qCWarning(lcLeftovers) << "could not remove" << folder.Path() << platform::CurrentExceptionText();
    }
}

void SweepWrites(const StorageFolder& folder) {
    for (const platform::StorageFile& file : folder.GetFiles()) {
        if (!IsWriteTemporary(file.Name()))
            continue;
        if (::unlink(Encoded(file.Path()).constData()) == 0)
            qCInfo(lcLeftovers) << "removed the temporary file of an interrupted write:" << file.Path();
        else
            qCWarning(lcLeftovers) << "could not remove" << file.Path() << qt_error_string(errno);
    }
    for (const StorageFolder& sub : folder.GetFolders())
        SweepWrites(sub);
}

} // namespace

bool IsImportFolder(QStringView name) {
    return IsPrefixAndSuffix(name, ImportFolderPrefix);
}

bool IsPreviousFolder(QStringView name) {
    return IsPrefixAndSuffix(name, PreviousFolderPrefix);
}

bool IsWriteTemporary(QStringView name) {
    // Where the infix must start: ".a.tmp-Ab12Cd" has 13 characters, so 13 - 6 - 5 = 2. A name too
    // short gives a negative number, which the first test below rejects before mid() uses it.
    const qsizetype infix = name.size() - SuffixLength - WriteTemporaryInfix.size();
    // At least one character of the target's name between the dot and the infix.
    return infix >= 2 && name.startsWith(u'.') && name.mid(infix).startsWith(WriteTemporaryInfix) &&
           IsSuffix(name.mid(infix + WriteTemporaryInfix.size()));
}

bool IsSetAsideInk(QStringView name) {
    return DrawingPersistence::IsUnreadableInkFileName(name.toString());
}

bool IsKeptOutOfDocument(QStringView name) {
    return IsWriteTemporary(name) || IsSetAsideInk(name);
}

void SweepNow(const StorageFolder& local) {
    try {
        const QString workBook = local.Path() + u'/' + DrawingPersistence::WorkBookFolderName;
        QList<StorageFolder> imports;
        QList<std::pair<StorageFolder, struct stat>> previous;
        for (const StorageFolder& folder : local.GetFolders()) {
            if (IsImportFolder(folder.Name()))
                imports.append(folder);
            else if (IsPreviousFolder(folder.Name()))
                if (const auto st = FolderAt(folder.Path()))
                    previous.append({folder, *st});
        }

        // Without a working folder the last one set aside is the book; an
        // import that had not been moved in may be incomplete.
        if (!Exists(workBook) && !previous.isEmpty()) {
            // The latest change time wins, with nanoseconds deciding within one second: 100 s 9 ns
            // beats 100 s 5 ns. On a full tie the folder listed first stays.
            qsizetype newest = 0;
            for (qsizetype i = 1; i < previous.size(); ++i) {
                const struct stat& a = previous[i].second;
                const struct stat& b = previous[newest].second;
                if (a.st_ctim.tv_sec > b.st_ctim.tv_sec ||
                    (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec > b.st_ctim.tv_nsec))
                    newest = i;
            }
            const QString from = previous[newest].first.Path();
            // RENAME_NOREPLACE fails if "WorkBook" has appeared since the check. EINVAL or ENOSYS
            // means that the file system or kernel lacks the flag; only then is plain rename used,
            // after another check, because it would replace an empty folder.
            if (::renameat2(AT_FDCWD, Encoded(from).constData(), AT_FDCWD, Encoded(workBook).constData(),
                            RENAME_NOREPLACE) == 0 ||
                ((errno == EINVAL || errno == ENOSYS) && !Exists(workBook) &&
                 ::rename(Encoded(from).constData(), Encoded(workBook).constData()) == 0)) {
                platform::SyncFolder(local.Path());
                qCWarning(lcLeftovers) << "put back the working folder that an interrupted import had set aside:"
                                       << from;
                // Off the list, so the deletion loop below gets only the older ones.
                previous.removeAt(newest);
            } else {
                qCWarning(lcLeftovers) << "could not put back the working folder" << from << qt_error_string(errno);
                return; // nothing is deleted while the book lies elsewhere
            }
        }
        // Reached only when "WorkBook" exists, was just put back, or had no set-aside folder to
        // replace it.
        for (const StorageFolder& folder : imports)
            DeleteFolder(folder, "the staging folder");
        for (const auto& [folder, st] : previous)
            DeleteFolder(folder, "the previous working folder");

        // Looked up afresh, since the folder may have been put back above; a link named "WorkBook"
        // is not entered.
        if (FolderAt(workBook))
            SweepWrites(StorageFolder(workBook));
    } catch (...) {
        qCWarning(lcLeftovers) << "could not tidy the local folder:" << platform::CurrentExceptionText();
    }
}

QCoro::Task<void> Sweep() {
    auto job = [] { SweepNow(platform::ApplicationData::LocalFolder()); };
    try {
        co_await DrawingPersistence::Queue().Run(std::move(job));
    } catch (...) {
        // SweepNow handles its own exceptions; this covers finding the local folder and running
        // the job on the queue.
        qCWarning(lcLeftovers) << "could not tidy the local folder:" << platform::CurrentExceptionText();
    }
}

} // namespace mq::WorkingFolderLeftovers
