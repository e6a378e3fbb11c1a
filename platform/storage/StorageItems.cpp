/*
 * Creates, lists, reads, copies, moves and deletes files and folders through POSIX calls, and
 * turns errors into Failure with a readable text. The two classes hold only a normalized path, so
 * whether something exists is asked of the disk on every call. A name from a caller first goes
 * through ChildPath, then KindAt looks at what is there, the collision option decides, and only
 * then does the disk change. Entries inside a folder are judged without following links, while a
 * file given by its own path may be a link. A created or renamed entry is followed by SyncFolder
 * on the folder that holds it.
 */
#include "platform/storage/StorageItems.h"

#include "platform/core/Failure.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/storage/SafeName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mq::platform {

namespace {

enum class Kind { None, File, Folder, Other };

// The bytes live only until the end of the expression that asks for them, so callers use
// constData() inside the system call itself and never keep the pointer.
QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString ErrorText(int error) {
    return qt_error_string(error);
}

// What is at path itself; a symbolic link is Other, never what it points to.
Kind KindAt(const QString& path) {
    struct stat st {};
    // Any failure of lstat counts as None, so None means that nothing could be seen at path.
    if (::lstat(Encoded(path).constData(), &st) != 0)
        return Kind::None;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

// An empty path stays empty, because absoluteFilePath would turn it into the current folder and
// the later checks for a missing path would not fire. With the current folder "/work", "a/../b"
// becomes "/work/b". The result does not change when the current folder does, and having one
// spelling lets paths be compared as text.
QString Normalized(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The path of name inside folder; the only way names from callers become paths.
QString ChildPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        throw Failure(QStringLiteral("No folder was given."));
    if (!SafeName(name))
        throw Failure(QStringLiteral("\"%1\" is not a valid file or folder name.").arg(name));
    // A normalized path ends in a slash only when it is the root, where "/" and "a" must give
    // "/a", not "//a".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

[[noreturn]] void FailExists(const QString& path) {
    throw Failure(QStringLiteral("\"%1\" already exists.").arg(path));
}

// 0 or the errno; never opens what is already there.
int CreateEmptyFile(const QString& path) {
    // O_EXCL makes the check and the creation one step, and it also refuses a symbolic link at
    // that name. The process's umask takes its bits away from 0666.
    const int fd = ::open(Encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// Removes whatever is at path; a link goes itself and its target stays. An entry that is already
// gone (ENOENT) counts as removed, since the caller only needs the name to be free.
void RemoveEntry(const QString& path) {
    if (KindAt(path) == Kind::Folder) {
        QDir(path).removeRecursively();
        // The result is judged by what is left on disk, so a folder that something else removed in
        // the meantime is no failure.
        if (KindAt(path) != Kind::None)
            throw Failure(QStringLiteral("Could not delete the folder \"%1\" completely.").arg(path));
    } else if (::unlink(Encoded(path).constData()) != 0 && errno != ENOENT) {
        throw Failure(QStringLiteral("Could not delete \"%1\" (%2).").arg(path, ErrorText(errno)));
    }
}

// The file's status, following links: a file named by its path may be one.
struct stat RequireFile(const QString& path) {
    // CopyTo and MoveTo call this only for its exceptions, Size for the status it returns.
    if (path.isEmpty())
        throw Failure(QStringLiteral("No file was given."));
    struct stat st {};
    if (::stat(Encoded(path).constData(), &st) != 0)
        throw Failure(QStringLiteral("The file \"%1\" could not be found (%2).").arg(path, ErrorText(errno)));
    if (!S_ISREG(st.st_mode))
        throw Failure(QStringLiteral("\"%1\" is not a file.").arg(path));
    return st;
}

// Rename without replacing when asked to; falls back to a check first on
// file systems that do not offer the exclusive rename.
int RenameEntry(const QByteArray& from, const QByteArray& to, bool replace) {
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        // EINVAL is the answer of a file system without the flag and ENOSYS that of a kernel
        // without the call. Other errors are real results, among them EEXIST and EXDEV, which
        // MoveTo tells apart.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        struct stat st {};
        // lstat rather than stat, so that a link whose target is missing still counts as an
        // existing entry.
        if (::lstat(to.constData(), &st) == 0)
            return EEXIST;
    }
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Names on disk that a QString cannot name exactly, or that fail SafeName,
// are treated as missing.
std::vector<QByteArray> ListNames(const QString& folder, Kind wanted) {
    if (folder.isEmpty())
        throw Failure(QStringLiteral("No folder was given."));
    DIR* dir = ::opendir(Encoded(folder).constData());
    if (!dir)
        throw Failure(QStringLiteral("Could not list the folder \"%1\" (%2).").arg(folder, ErrorText(errno)));
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString decoded = QFile::decodeName(name);
        // Bytes that are not valid in the file name encoding do not survive decoding and encoding
        // again. A path built from such a name would point to a different entry, so the name is
        // left out.
        if (Encoded(decoded) != name || !SafeName(decoded))
            continue;
        Kind kind = entry->d_type == DT_REG ? Kind::File : entry->d_type == DT_DIR ? Kind::Folder : Kind::Other;
        // Some file systems do not report a type with the entry. The status is then asked for
        // relative to the open folder and without following links, so a link is Other here just as
        // it is by d_type.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            // The entry may have vanished since readdir returned it; it is skipped and the listing
            // goes on.
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            kind = S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
        }
        if (kind == wanted)
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no useful order. Sorting compares bytes, not words of a language: "B" comes
    // before "a", and "a10" before "a2".
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

StorageFile::StorageFile(QString path) : _path(Normalized(path)) {}

QString StorageFile::Name() const {
    return QFileInfo(_path).fileName();
}

// The text from the last dot on: ".tar.gz" gives ".gz", ".bashrc" gives
// ".bashrc", and a name ending in a dot has none.
QString StorageFile::FileType() const {
    const QString name = Name();
    const qsizetype dot = name.lastIndexOf(u'.');
    // In "notes." the dot is at 5 and the size is 6, so there is no extension. An empty name gives
    // -1 and ends here too.
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot);
}

// Follows links, so a link to a regular file exists and a link to nothing does not. TryGetFile is
// stricter and accepts no link at all.
bool StorageFile::Exists() const {
    struct stat st {};
    return !_path.isEmpty() && ::stat(Encoded(_path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 StorageFile::Size() const {
    return RequireFile(_path).st_size;
}

QByteArray StorageFile::ReadAll(qint64 maxBytes) const {
    if (_path.isEmpty())
        throw Failure(QStringLiteral("No file was given."));
    // The file is opened first and examined through the descriptor, so the checks below hold for
    // the very file that is read, even if the path is given to another file meanwhile.
    const int fd = ::open(Encoded(_path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(QStringLiteral("Could not read \"%1\" (%2).").arg(_path, ErrorText(errno)));
    // Closes the descriptor on every way out, including the exceptions below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Failure(QStringLiteral("Could not read \"%1\" (%2).").arg(_path, ErrorText(errno)));
    if (!S_ISREG(st.st_mode))
        throw Failure(QStringLiteral("\"%1\" is not a file.").arg(_path));
    const QString tooLarge = QStringLiteral("The file \"%1\" is larger than %2 bytes.").arg(_path).arg(maxBytes);
    if (st.st_size > maxBytes)
        throw Failure(tooLarge);

    // The size is only a hint: the file may grow while it is read, so the cap
    // is enforced on what arrives.
    QByteArray data;
    // The size has passed the cap by now, so no more than maxBytes is reserved.
    data.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any data arrived; nothing is lost by reading again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure(QStringLiteral("Could not read \"%1\" (%2).").arg(_path, ErrorText(errno)));
        if (got == 0)
            return data;
        // Tested before appending, so data never grows beyond the cap. With maxBytes 100 and 90
        // bytes held, 10 more are accepted and 20 more fail.
        if (data.size() + got > maxBytes)
            throw Failure(tooLarge);
        data.append(buffer, got);
    }
}

void StorageFile::Write(QByteArrayView data) const {
    if (_path.isEmpty())
        throw Failure(QStringLiteral("No file was given."));
    AtomicWrite(_path, data);
}

StorageFile StorageFile::CopyTo(const StorageFolder& folder, const QString& name, NameCollisionOption option) const {
    const QString target = ChildPath(folder.Path(), name);
    RequireFile(_path);
    const Kind existing = KindAt(target);
    if (existing != Kind::None && option == NameCollisionOption::FailIfExists)
        FailExists(target);
    if (existing == Kind::Folder)
        throw Failure(QStringLiteral("\"%1\" is a folder and cannot be replaced by a file.").arg(target));
    // Only ReplaceExisting gets here, since the file itself already counts as existing for
    // FailIfExists. Copying a file onto itself leaves nothing to do.
    if (target == _path)
        return *this;
    AtomicCopy(_path, target);
    return StorageFile(target);
}

StorageFile StorageFile::MoveTo(const StorageFolder& folder, const QString& name, NameCollisionOption option) const {
    const QString target = ChildPath(folder.Path(), name);
    RequireFile(_path);
    const bool replace = option == NameCollisionOption::ReplaceExisting;
    const Kind existing = KindAt(target);
    if (existing != Kind::None && !replace)
        FailExists(target);
    if (existing == Kind::Folder)
        throw Failure(QStringLiteral("\"%1\" is a folder and cannot be replaced by a file.").arg(target));
    if (target == _path)
        return *this;

    // The checks above give clear messages, but the target may appear after them. Without replace,
    // RenameEntry then reports EEXIST, which ends in the same message as an earlier find.
    const int error = RenameEntry(Encoded(_path), Encoded(target), replace);
    if (error == 0) {
        // A rename changes two folders, the one that gains the name and the one that loses it, so
        // both are synced.
        SyncFolder(folder.Path());
        SyncFolder(QFileInfo(_path).absolutePath());
        return StorageFile(target);
    }
    if (error == EEXIST)
        FailExists(target);
    // EXDEV alone is not final: a rename cannot cross file systems, but a copy can.
    if (error != EXDEV)
        throw Failure(QStringLiteral("Could not move \"%1\" to \"%2\" (%3).").arg(_path, target, ErrorText(error)));

    // Another file system: the copy is whole before the original goes.
    AtomicCopy(_path, target);
    // If this fails both files remain, and the message says so instead of reporting that the move
    // did not happen.
    if (::unlink(Encoded(_path).constData()) != 0)
        throw Failure(QStringLiteral("\"%1\" was copied to \"%2\", but the original could not be removed (%3).")
                          .arg(_path, target, ErrorText(errno)));
    return StorageFile(target);
}

void StorageFile::Delete() const {
    if (_path.isEmpty())
        throw Failure(QStringLiteral("No file was given."));
    // Removes a link itself, not its target. A missing file is a failure here, unlike in
    // RemoveEntry.
    if (KindAt(_path) == Kind::Folder)
        throw Failure(QStringLiteral("\"%1\" is not a file.").arg(_path));
    if (::unlink(Encoded(_path).constData()) != 0)
        throw Failure(QStringLiteral("Could not delete \"%1\" (%2).").arg(_path, ErrorText(errno)));
}

StorageFolder::StorageFolder(QString path) : _path(Normalized(path)) {}

// Empty for the root folder, as nothing follows its slash.
QString StorageFolder::Name() const {
    return QFileInfo(_path).fileName();
}

// A link to a folder counts as existing, although Delete refuses it.
bool StorageFolder::Exists() const {
    struct stat st {};
    return !_path.isEmpty() && ::stat(Encoded(_path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

StorageFolder StorageFolder::CreateFolder(const QString& name, CreationCollisionOption option) const {
    const QString path = ChildPath(_path, name);
    const Kind existing = KindAt(path);
    if (existing != Kind::None) {
        if (option == CreationCollisionOption::FailIfExists)
            FailExists(path);
        if (option == CreationCollisionOption::OpenIfExists) {
            // Only a real folder is opened; a link to one is Kind::Other and fails below.
            if (existing == Kind::Folder)
                return StorageFolder(path);
            throw Failure(QStringLiteral("\"%1\" exists and is not a folder.").arg(path));
        }
        // Only ReplaceExisting is left here. The old entry goes with all its content before the
        // new folder is made.
        RemoveEntry(path);
    }
    if (::mkdir(Encoded(path).constData(), 0777) != 0) {
        // Saved at once, because the calls made by KindAt below can overwrite errno.
        const int error = errno;
        // Something else made the folder after KindAt looked. For OpenIfExists that is as good as
        // having found it.
        if (error == EEXIST && option == CreationCollisionOption::OpenIfExists && KindAt(path) == Kind::Folder)
            return StorageFolder(path);
        if (error == EEXIST)
            FailExists(path);
        throw Failure(QStringLiteral("Could not create the folder \"%1\" (%2).").arg(path, ErrorText(error)));
    }
    SyncFolder(_path);
    return StorageFolder(path);
}

StorageFile StorageFolder::CreateFile(const QString& name, CreationCollisionOption option) const {
    const QString path = ChildPath(_path, name);
    const Kind existing = KindAt(path);
    // FailIfExists is left out so that a folder in the way gets the "already exists" message
    // further down.
    if (existing == Kind::Folder && option != CreationCollisionOption::FailIfExists)
        throw Failure(QStringLiteral("\"%1\" is a folder and cannot be replaced by a file.").arg(path));
    if (option == CreationCollisionOption::ReplaceExisting) {
        // Atomic, so the old content stays until the empty file is in place.
        AtomicWrite(path, {});
        return StorageFile(path);
    }
    if (existing == Kind::File && option == CreationCollisionOption::OpenIfExists)
        return StorageFile(path);
    if (existing != Kind::None && option == CreationCollisionOption::FailIfExists)
        FailExists(path);
    // What remains is OpenIfExists meeting a link, a device or the like, which is neither opened
    // nor replaced.
    if (existing == Kind::Other)
        throw Failure(QStringLiteral("\"%1\" exists and is not a file.").arg(path));

    const int error = CreateEmptyFile(path);
    // The file appeared between the check and the creation; OpenIfExists takes it as found.
    if (error == EEXIST && option == CreationCollisionOption::OpenIfExists && KindAt(path) == Kind::File)
        return StorageFile(path);
    if (error == EEXIST)
        FailExists(path);
    if (error != 0)
        throw Failure(QStringLiteral("Could not create the file \"%1\" (%2).").arg(path, ErrorText(error)));
    SyncFolder(_path);
    return StorageFile(path);
}

// Nothing is returned both for a missing entry and for one of another kind, such as a link. A name
// that fails SafeName throws instead.
std::optional<StorageFolder> StorageFolder::TryGetFolder(const QString& name) const {
    const QString path = ChildPath(_path, name);
    if (KindAt(path) != Kind::Folder)
        return std::nullopt;
    return StorageFolder(path);
}

std::optional<StorageFile> StorageFolder::TryGetFile(const QString& name) const {
    const QString path = ChildPath(_path, name);
    if (KindAt(path) != Kind::File)
        return std::nullopt;
    return StorageFile(path);
}

// Also true for links and special files, for which TryGetFolder and TryGetFile both return
// nothing.
bool StorageFolder::ContainsItem(const QString& name) const {
    return KindAt(ChildPath(_path, name)) != Kind::None;
}

QList<StorageFile> StorageFolder::GetFiles() const {
    QList<StorageFile> files;
    // ListNames has kept only names that decode exactly and pass SafeName, so ChildPath accepts
    // each one and the path leads back to the same entry.
    for (const QByteArray& name : ListNames(_path, Kind::File))
        files.append(StorageFile(ChildPath(_path, QFile::decodeName(name))));
    return files;
}

QList<StorageFolder> StorageFolder::GetFolders() const {
    QList<StorageFolder> folders;
    for (const QByteArray& name : ListNames(_path, Kind::Folder))
        folders.append(StorageFolder(ChildPath(_path, QFile::decodeName(name))));
    return folders;
}

void StorageFolder::Delete() const {
    if (_path.isEmpty())
        throw Failure(QStringLiteral("No folder was given."));
    // Comparing with "/" is enough, because the constructor has already reduced forms such as
    // "/a/.." to it.
    if (_path == u"/")
        throw Failure(QStringLiteral("The folder \"/\" cannot be deleted."));
    const Kind kind = KindAt(_path);
    // RemoveEntry would let a missing folder pass, so it is reported before the call.
    if (kind == Kind::None)
        throw Failure(QStringLiteral("The folder \"%1\" could not be found.").arg(_path));
    // A link is never followed: deleting it must not empty the folder it points to.
    if (kind != Kind::Folder)
        throw Failure(QStringLiteral("\"%1\" is not a folder.").arg(_path));
    RemoveEntry(_path);
}

} // namespace mq::platform
