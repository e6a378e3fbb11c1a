#include "platform/storage/AtomicWrite.h"

#include "platform/core/Failure.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace mq::platform {

namespace {

std::mutex faultMutex;
std::function<bool(AtomicWriteStage, const QString&)> faultHook;
std::function<void(const QString&, const QByteArray&)> commitObserver;

// The observer is told what the rename is about to commit, read back from the
// finished temporary file so that a copy is hashed like a write.
void NotifyCommit(const QString& target, const QByteArray& tempPath) {
    std::function<void(const QString&, const QByteArray&)> observer;
    {
        std::lock_guard lock(faultMutex);
        observer = commitObserver;
    }
    if (!observer)
        return;
    QFile written(QFile::decodeName(tempPath));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (written.open(QIODevice::ReadOnly))
        hash.addData(&written);
    observer(target, hash.result());
}

// Asked before each stage; a fault stands in for the system refusing it.
bool Faulted(AtomicWriteStage stage, const QString& path) {
    std::function<bool(AtomicWriteStage, const QString&)> hook;
    {
        std::lock_guard lock(faultMutex);
        hook = faultHook;
    }
    if (hook && hook(stage, path)) {
        errno = EIO;
        return true;
    }
    return false;
}

[[noreturn]] void Fail(const QString& context, const QString& step, int error) {
    throw Failure(QStringLiteral("%1: %2 (%3).").arg(context, step, qt_error_string(error)));
}

// Leaves room for ".<name>.tmp-XXXXXX" within the 255-byte name limit,
// cutting only between UTF-8 characters so the temporary name stays readable.
QByteArray TemporaryPrefix(const QByteArray& folder, const QByteArray& name) {
    constexpr qsizetype budget = 255 - 1 - 5 - 6;
    qsizetype length = name.size();
    if (length > budget) {
        length = budget;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    return folder + "/." + name.left(length) + ".tmp-";
}

// The temporary file beside the target: closed and removed unless committed.
class TemporaryFile {
public:
    TemporaryFile(const QByteArray& folder, const QByteArray& name) {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray prefix = TemporaryPrefix(folder, name);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray candidate = prefix;
            for (int i = 0; i < 6; ++i)
                candidate += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)];
            // 0666 lets the umask decide, as for any file the user creates.
            _fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (_fd >= 0) {
                _path = candidate;
                return;
            }
            if (errno != EEXIST)
                return;
        }
    }
    ~TemporaryFile() {
        const int saved = errno;
        if (_fd >= 0)
            ::close(_fd);
        if (!_path.isEmpty())
            ::unlink(_path.constData());
        errno = saved;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return _fd >= 0; }
    int Descriptor() const { return _fd; }
    const QByteArray& Path() const { return _path; }

    bool Close() {
        const int fd = _fd;
        _fd = -1;
        // Linux releases the descriptor even when close reports EINTR.
        return ::close(fd) == 0 || errno == EINTR;
    }
    // After the rename the name belongs to the target.
    void Release() { _path.clear(); }

private:
    int _fd = -1;
    QByteArray _path;
};

bool WriteAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qsizetype>(size, qsizetype(1) << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool SyncDescriptor(int fd) {
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Fills a temporary file through fill(fd, readFailed), which returns false
// with errno set on failure, then makes it the target. context opens every
// failure text; readStep names a failure of fill's own source.
template <typename Fill> void Replace(const QString& path, const QString& context, const QString& readStep, Fill fill) {
    // A symbolic link at path is replaced, never followed: a write meant for a
    // folder cannot land outside it.
    const QFileInfo target(path);
    const QByteArray targetPath = QFile::encodeName(target.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray name = QFile::encodeName(target.fileName());
    if (name.isEmpty())
        Fail(context, QStringLiteral("the path names no file"), EINVAL);

    if (Faulted(AtomicWriteStage::Open, path))
        Fail(context, QStringLiteral("cannot create a temporary file beside it"), errno);
    TemporaryFile temp(folder, name);
    if (!temp.IsOpen())
        Fail(context, QStringLiteral("cannot create a temporary file beside it"), errno);
    struct stat existing {};
    if (::lstat(targetPath.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(temp.Descriptor(), existing.st_mode & 07777) != 0)
        Fail(context, QStringLiteral("cannot keep its permissions"), errno);

    if (Faulted(AtomicWriteStage::Write, path))
        Fail(context, QStringLiteral("writing failed"), errno);
    bool readFailed = false;
    if (!fill(temp.Descriptor(), readFailed))
        Fail(context, readFailed ? readStep : QStringLiteral("writing failed"), errno);

    if (Faulted(AtomicWriteStage::Sync, path) || !SyncDescriptor(temp.Descriptor()) || !temp.Close())
        Fail(context, QStringLiteral("flushing to disk failed"), errno);

    NotifyCommit(target.absoluteFilePath(), temp.Path());
    if (Faulted(AtomicWriteStage::Rename, path) || ::rename(temp.Path().constData(), targetPath.constData()) != 0)
        Fail(context, QStringLiteral("replacing the file failed"), errno);
    temp.Release();

    // Without this the rename itself may be lost in a power cut.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        Fail(context, QStringLiteral("the file was replaced, but its folder could not be flushed to disk"), errno);
    const bool synced = SyncDescriptor(dir) || errno == EINVAL; // some file systems cannot sync folders
    const int error = errno;
    ::close(dir);
    if (!synced)
        Fail(context, QStringLiteral("the file was replaced, but its folder could not be flushed to disk"), error);
}

} // namespace

void AtomicWrite(const QString& path, QByteArrayView data) {
    const QString context = QStringLiteral("Could not write \"%1\"").arg(path);
    Replace(path, context, QString(), [data](int fd, bool&) { return WriteAll(fd, data.data(), data.size()); });
}

void AtomicCopy(const QString& source, const QString& target) {
    const QString context = QStringLiteral("Could not copy \"%1\" to \"%2\"").arg(source, target);
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Fail(context, QStringLiteral("cannot open the original"), errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    Replace(target, context, QStringLiteral("reading the original failed"), [in](int out, bool& readFailed) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                readFailed = true;
                return false;
            }
            if (got == 0)
                return true;
            if (!WriteAll(out, buffer, got))
                return false;
        }
    });
}

void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    SyncDescriptor(fd);
    ::close(fd);
}

void SetAtomicWriteFaultForTesting(std::function<bool(AtomicWriteStage, const QString& path)> fault) {
    std::lock_guard lock(faultMutex);
    faultHook = std::move(fault);
}

void SetAtomicWriteCommitObserverForTesting(
    std::function<void(const QString& path, const QByteArray& sha256)> observer) {
    std::lock_guard lock(faultMutex);
    commitObserver = std::move(observer);
}

} // namespace mq::platform
