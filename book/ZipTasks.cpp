#include "book/ZipTasks.h"

#include "book/DrawingPersistence.h"
#include "book/WorkingFolderLeftovers.h"
#include "platform/core/Failure.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/storage/SafeName.h"
#include "shell/Global.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace mq {

using platform::CreationCollisionOption;
using platform::Failure;
using platform::StorageFile;
using platform::StorageFolder;

namespace {

constexpr qsizetype ChunkBytes = 256 * 1024;
// zlib's default level; libzip's own default (0) means its slowest, level 9.
constexpr zip_uint32_t DeflateLevel = 6;

std::mutex testingMutex;
std::optional<ZipLimits> limitsOverride;
std::function<bool(ZipTasks::Fault, const QString&)> faultHook;

// The result of zip_fclose is dropped here, so code that needs the close error must release the
// handle and close it itself, as the unpacking loop's end does.
struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, FileClose>;

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Serves the places where only a bare libzip code is at hand, such as a failed zip_open. The text
// is copied into the QString before zip_error_fini frees what it points to.
QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Names from an archive may hold anything; a message shows control characters as escapes.
QString Shown(const QString& name) {
    QString shown;
    for (const QChar c : name) {
        // Two hex digits, padded with zero: a line feed (10) becomes \x0a and DEL becomes \x7f.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString RandomSuffix() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix;
    // sizeof alphabet is 63 because it counts the closing NUL, so the bound is 62 and the highest
    // index drawn is 61, the last digit.
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return suffix;
}

bool SyncDescriptor(int fd) {
    int result;
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Some file systems cannot sync folders (EINVAL); that is not a failure.
bool SyncFolder(const QString& folder) {
    const int fd = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = SyncDescriptor(fd) || errno == EINVAL;
    ::close(fd);
    return synced;
}

// write may take fewer bytes than offered, so the pointer and the remaining size advance by what
// was taken: if 100000 of 262144 bytes go out, the next call offers 162144. A size of zero
// succeeds at once.
bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes is no system error and sets no errno, so EIO is stored for the
            // caller's message.
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Closes and removes a file unless it was kept.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // The descriptor and the path are independent: after SyncAndClose there is nothing left to
    // close, but the file is still removed unless Keep has cleared the path.
    ~PendingFile() {
        if (_fd >= 0)
            ::close(_fd);
        if (!_path.isEmpty())
            ::unlink(_path.constData());
    }

    // errno is set when it fails.
    bool Create(const QString& path) {
        // O_EXCL makes a name that already exists fail with EEXIST. The path is stored only after
        // success, so a failed Create leaves the destructor nothing to unlink.
        _fd = ::open(Encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (_fd < 0)
            return false;
        _path = Encoded(path);
        return true;
    }
    int Descriptor() const { return _fd; }
    // _fd is cleared before close, so the destructor cannot close the number a second time even if
    // close fails. The sync error is saved and put back because close may overwrite errno, and
    // EINTR from close counts as closed.
    bool SyncAndClose() {
        const bool synced = SyncDescriptor(_fd);
        const int error = errno;
        const int fd = _fd;
        _fd = -1;
        const bool closed = ::close(fd) == 0 || errno == EINTR;
        if (!synced)
            errno = error;
        return synced && closed;
    }
    void Keep() { _path.clear(); }

private:
    int _fd = -1;
    QByteArray _path;
};

// The name of an entry as a path inside the folder it is unpacked into, or
// the reason it cannot be one. "\" counts as "/", since archives written on
// Windows use it.
QString CheckedEntryPath(const QString& name, bool& isFolder, QString& reason) {
    // An empty result means refusal, and reason then continues a sentence that begins "its name".
    // An accepted path is never empty.
    if (name.isEmpty()) {
        reason = QStringLiteral("is empty");
        return {};
    }
    // Separators are unified first so that the checks below see one kind: "a\..\b" splits into
    // three parts and is refused for the middle one.
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/')) {
        reason = QStringLiteral("is an absolute path");
        return {};
    }
    if (path.size() >= 2 && path[1] == u':' && path[0].unicode() < 0x80 && path[0].isLetter()) {
        reason = QStringLiteral("starts with a drive letter");
        return {};
    }
    // A trailing separator marks a folder. Just one is removed, so "a//" becomes "a/" and is
    // refused for its empty part.
    isFolder = path.endsWith(u'/');
    if (isFolder)
        path.chop(1);
    for (const QStringView part : QStringView(path).split(u'/')) {
        if (part.isEmpty()) {
            reason = QStringLiteral("has an empty part");
            return {};
        }
        if (part == u"." || part == u"..") {
            reason = QStringLiteral("has a \".\" or \"..\" part");
            return {};
        }
        if (!platform::SafeName(part)) {
            reason = QStringLiteral("has a part that is not a valid file or folder name");
            return {};
        }
    }
    return path;
}

// The name as UTF-8 when it is valid UTF-8, else as the old DOS code page;
// never libzip's guess alone, which turns control characters into symbols.
QString EntryName(zip* archive, zip_uint64_t index, const char* raw) {
    // Stateless makes a sequence cut off at the end count as an error. The decoding happens when
    // the result is converted to QString, so with auto in the next line hasError would be asked
    // before anything was decoded.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(QByteArrayView(raw));
    if (!utf8.hasError())
        return name;
    const char* converted = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    return converted ? QString::fromUtf8(converted) : name;
}

// The last argument continues the sentence after the entry's name, as in "is encrypted". All three
// texts go into one arg call, so a "%1" inside a file name is not taken for a placeholder.
[[noreturn]] void RefuseEntry(const QString& document, const QString& name, const QString& why) {
    throw Failure(
        QStringLiteral("The document \"%1\" cannot be opened: its entry \"%2\" %3.").arg(document, Shown(name), why));
}

// Whole paths of files and folders seen so far, so that two entries for one
// file, or a file where a folder must be, are refused before anything is unpacked.
class EntryPaths {
public:
    // Empty, or why the entry conflicts with an earlier one.
    QString Add(const QString& path, bool isFolder) {
        QString parent;
        const QStringList parts = path.split(u'/');
        // Walks the parents only: for "a/b/c.txt" it visits "a", then "a/b". Each must not be a
        // known file and is noted as a folder; the last part is judged after the loop.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            parent += (i ? QStringLiteral("/") : QString()) + parts[i];
            if (_files.contains(parent))
                return QStringLiteral("lies inside \"%1\", which is a file").arg(parent);
            _folders.insert(parent);
        }
        if (isFolder) {
            if (_files.contains(path))
                return QStringLiteral("names a folder where another entry is a file");
            _folders.insert(path);
            return {};
        }
        if (_files.contains(path))
            return QStringLiteral("names the same file as another entry");
        // Covers the order in which the folder came first, "a/b" and then "a"; the loop above
        // covers "a" and then "a/b".
        if (_folders.contains(path))
            return QStringLiteral("names a file where other entries make a folder");
        _files.insert(path);
        return {};
    }

private:
    QSet<QString> _files;
    QSet<QString> _folders;
};

// One file of the folder as its archive entry will hold it: read whole and
// deflated into a raw stream, with the CRC and the size of what was read.
struct DeflatedFile {
    QByteArray Data;
    quint64 Size = 0;
    quint32 Crc = 0;
    QString Failure; // why the file could not be read; empty when it was
};

// Reads the file and deflates it at zlib's level, chunk by chunk, so memory
// holds only what it compresses to. Reads are counted, so a file that grows
// past the limit fails the write.
DeflatedFile DeflateFile(const QString& path, qint64 maxBytes) {
    DeflatedFile result;
    QString reason;
    const auto fail = [&](int systemError) {
        if (reason.isEmpty())
            reason = qt_error_string(systemError);
        result.Failure = QStringLiteral("The file \"%1\" could not be read into the document (%2).").arg(path, reason);
        result.Data.clear();
        return result;
    };
    if (ZipTasks::Faulted(ZipTasks::Fault::ReadFile, path))
        return fail(errno);
    // Not blocking, so a file replaced by a pipe since it was listed cannot stall the write.
    const int fd = ::open(Encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return fail(errno);
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode)) {
        reason = QStringLiteral("it is no longer a regular file");
        return fail(0);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    z_stream stream{};
    // Negative window bits: a raw stream, as a zip entry holds it.
    if (deflateInit2(&stream, int(DeflateLevel), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        reason = QStringLiteral("out of memory");
        return fail(0);
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ender(&stream, deflateEnd);
    result.Data.reserve(qsizetype(deflateBound(&stream, uLong(std::min<qint64>(st.st_size, maxBytes)))));
    const std::unique_ptr<char[]> buffer(new char[ChunkBytes]);
    uLong crc = crc32(0, nullptr, 0);
    qint64 read = 0;
    for (bool end = false; !end;) {
        const ssize_t got = ::read(fd, buffer.get(), ChunkBytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno);
        read += got;
        if (read > maxBytes) {
            reason = QStringLiteral("it is larger than the %1 bytes a document entry may hold").arg(maxBytes);
            return fail(0);
        }
        end = got == 0;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.get()), uInt(got));
        stream.next_in = reinterpret_cast<Bytef*>(buffer.get());
        stream.avail_in = uInt(got);
        do {
            if (result.Data.capacity() - result.Data.size() < ChunkBytes / 4)
                result.Data.reserve(result.Data.size() + std::max<qsizetype>(result.Data.size() / 2, ChunkBytes));
            const qsizetype before = result.Data.size();
            const qsizetype room = result.Data.capacity() - before;
            result.Data.resize(result.Data.capacity());
            stream.next_out = reinterpret_cast<Bytef*>(result.Data.data() + before);
            stream.avail_out = uInt(room);
            const int status = deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH);
            result.Data.resize(before + room - qsizetype(stream.avail_out));
            if (status == Z_STREAM_ERROR || (end && stream.avail_out != 0 && status != Z_STREAM_END)) {
                reason = QStringLiteral("compressing it failed");
                return fail(0);
            }
        } while (stream.avail_out == 0);
    }
    result.Size = quint64(read);
    result.Crc = quint32(crc);
    return result;
}

// Deflates the files of an archive being written on every core, a bounded
// stretch ahead of the entry libzip writes, so the archive keeps its order
// and memory holds only the compressed stretch.
class ParallelDeflater {
public:
    struct File {
        QString Path;
        qint64 ListedSize = 0;
        time_t Mtime = 0;
        QFuture<DeflatedFile> Result;
        std::optional<DeflatedFile> Taken;
    };

    explicit ParallelDeflater(qint64 maxEntryBytes) : _maxEntryBytes(maxEntryBytes) {
        _pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    }
    ~ParallelDeflater() { _pool.waitForDone(); }

    qsizetype Add(const QString& path, qint64 size, time_t mtime) {
        _files.push_back({path, size, mtime, {}, std::nullopt});
        return qsizetype(_files.size()) - 1;
    }
    const File& At(qsizetype index) const { return _files[std::size_t(index)]; }

    // The file at index, deflated; starts the next ones meanwhile.
    const DeflatedFile& Get(qsizetype index) {
        File& file = _files[std::size_t(index)];
        if (!file.Taken) {
            StartThrough(index);
            file.Taken = file.Result.result();
            file.Result = {};
        }
        return *file.Taken;
    }

    // libzip has written the entry: its bytes are no longer needed.
    void Release(qsizetype index) {
        File& file = _files[std::size_t(index)];
        if (file.Taken) {
            _bytesAhead -= file.ListedSize;
            file.Taken.reset();
        }
    }

private:
    void StartThrough(qsizetype index) {
        const qsizetype threads = _pool.maxThreadCount();
        while (_started < qsizetype(_files.size()) &&
               (_started <= index || (_started - index < 2 * threads && _bytesAhead < MaxBytesAhead))) {
            File& file = _files[std::size_t(_started++)];
            _bytesAhead += file.ListedSize;
            file.Result = QtConcurrent::run(&_pool, DeflateFile, file.Path, _maxEntryBytes);
        }
    }

    static constexpr qint64 MaxBytesAhead = qint64(256) << 20;
    qint64 _maxEntryBytes;
    std::vector<File> _files;
    qsizetype _started = 0;
    qint64 _bytesAhead = 0;
    QThreadPool _pool;
};

// An entry's already deflated bytes, handed to libzip as they are: a source
// that states its compression method, CRC and sizes is copied, not recompressed.
class DeflatedSource {
public:
    DeflatedSource(ParallelDeflater& deflater, qsizetype index, QString& failure)
        : _deflater(deflater), _index(index), _failure(failure) {
        zip_error_init(&_error);
    }
    ~DeflatedSource() {
        _deflater.Release(_index);
        zip_error_fini(&_error);
    }

    static zip_int64_t Callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* source = static_cast<DeflatedSource*>(userdata);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            source->_offset = 0;
            return source->Deflated() ? 0 : -1;
        case ZIP_SOURCE_READ: {
            const DeflatedFile* file = source->Deflated();
            if (!file)
                return -1;
            const qsizetype count =
                qsizetype(std::min<zip_uint64_t>(length, zip_uint64_t(file->Data.size() - source->_offset)));
            std::memcpy(data, file->Data.constData() + source->_offset, size_t(count));
            source->_offset += count;
            return count;
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->_error);
            if (!st)
                return -1;
            const DeflatedFile* file = source->Deflated();
            if (!file)
                return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
            st->size = file->Size;
            st->comp_size = zip_uint64_t(file->Data.size());
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = file->Crc;
            st->mtime = source->_deflater.At(source->_index).Mtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->_error, data, length);
        case ZIP_SOURCE_FREE:
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&source->_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    // Null, with the failure kept, when the file could not be read.
    const DeflatedFile* Deflated() {
        const DeflatedFile& file = _deflater.Get(_index);
        if (file.Failure.isEmpty())
            return &file;
        // The first failure is the one the user is told about.
        if (_failure.isEmpty())
            _failure = file.Failure;
        zip_error_set(&_error, ZIP_ER_READ, 0);
        return nullptr;
    }

    ParallelDeflater& _deflater;
    qsizetype _index;
    QString& _failure;
    zip_error_t _error;
    qsizetype _offset = 0;
};

// Every folder of a tree, so that the names of the files unpacked into them
// survive a power cut before the tree is put in place.
void SyncTree(const StorageFolder& folder) {
    for (const StorageFolder& sub : folder.GetFolders())
        SyncTree(sub);
    if (!SyncFolder(folder.Path()))
        throw Failure(QStringLiteral("The folder \"%1\" could not be flushed to disk (%2).")
                          .arg(folder.Path(), qt_error_string(errno)));
}

void RequireFolder(const StorageFolder& folder) {
    if (folder.IsEmpty() || !folder.Exists())
        throw Failure(QStringLiteral("Invalid argument: the folder \"%1\" could not be found.").arg(folder.Path()));
}

// The archive with no entries: only the end of its central directory.
QByteArray EmptyArchive() {
    // Only the signature, "PK" followed by 5 and 6, is not zero; the entry counts, sizes, offset
    // and comment length of the 22-byte record are all 0.
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

void WriteZip(const StorageFolder& folder, const StorageFile& zipFile);

} // namespace

struct ZipOutput {
    explicit ZipOutput(ZipLimits limits) : Limits(limits), Deflater(limits.MaxEntryBytes) {}
    ZipLimits Limits;
    // Set by the first file that could not be read; it outlives the sources.
    QString ReadFailure;
    // Declared before the archive, whose sources use it until the archive is gone.
    ParallelDeflater Deflater;
    std::unique_ptr<zip, ZipDiscard> Archive;
    qint64 Entries = 0;
    qint64 Bytes = 0;
};

// Frees the handle without writing anything, so an exception while files are being collected
// simply abandons the archive. After a successful zip_close the pointer must be released instead,
// because zip_close has freed it.
void ZipDiscard::operator()(zip* archive) const {
    zip_discard(archive);
}

ZipLimits ZipTasks::Limits() {
    std::lock_guard lock(testingMutex);
    return limitsOverride.value_or(DefaultLimits);
}

void ZipTasks::SetLimitsForTesting(std::optional<ZipLimits> limits) {
    std::lock_guard lock(testingMutex);
    limitsOverride = limits;
}

void ZipTasks::SetFaultForTesting(std::function<bool(Fault, const QString&)> fault) {
    std::lock_guard lock(testingMutex);
    faultHook = std::move(fault);
}

bool ZipTasks::Faulted(Fault fault, const QString& path) {
    std::function<bool(Fault, const QString&)> hook;
    {
        std::lock_guard lock(testingMutex);
        // The hook is copied and then called without the lock, so it may itself call Limits or the
        // testing setters without a deadlock.
        hook = faultHook;
    }
    if (hook && hook(fault, path)) {
        // Callers build their message from errno, so a simulated fault sets it as a failing system
        // call would.
        errno = EIO;
        return true;
    }
    return false;
}

// Answers synchronously in spite of its name. An exception from the lookup counts as "not there",
// after which the unpacking loop tries CreateFolder.
bool ZipTasks::IfFolderExistsAsync(const StorageFolder& folder, const QString& name) {
    try {
        return folder.TryGetFolder(name).has_value();
    } catch (...) {
        return false;
    }
}

bool ZipTasks::IfPathContainDirectory(const QString& path) {
    return !path.isEmpty() && path.contains(u'/');
}

QCoro::Task<void> ZipTasks::ZipFolder(StorageFolder folder, StorageFile zipFile) {
    auto job = [folder, zipFile] { WriteZip(folder, zipFile); };
    co_await DrawingPersistence::Queue().Run(std::move(job));
}

bool ZipTasks::AddZipFolderToEntry(ZipOutput& archive, const StorageFolder& folder, const QString& prefix) {
    for (const StorageFile& file : folder.GetFiles()) {
        // A crashed write's temporary and ink set aside as unreadable belong to this machine only.
        if (WorkingFolderLeftovers::IsKeptOutOfDocument(file.Name()))
            continue;
        const QString name = prefix + file.Name();
        struct stat st {};
        if (::stat(Encoded(file.Path()).constData(), &st) != 0)
            throw Failure(QStringLiteral("The file \"%1\" could not be read into the document (%2).")
                              .arg(file.Path(), qt_error_string(errno)));
        // A document that could not be opened again is refused now, not when it is opened.
        if (++archive.Entries > archive.Limits.MaxEntries)
            throw Failure(QStringLiteral("The working folder holds more than the %1 files a document may hold.")
                              .arg(archive.Limits.MaxEntries));
        if (st.st_size > archive.Limits.MaxEntryBytes)
            throw Failure(QStringLiteral("The file \"%1\" is larger than the %2 bytes a document entry may hold.")
                              .arg(file.Path())
                              .arg(archive.Limits.MaxEntryBytes));
        archive.Bytes += st.st_size;
        if (archive.Bytes > archive.Limits.MaxTotalBytes)
            throw Failure(QStringLiteral("The working folder holds more than the %1 bytes a document may hold.")
                              .arg(archive.Limits.MaxTotalBytes));

        const qsizetype deflated = archive.Deflater.Add(file.Path(), st.st_size, st.st_mtime);
        auto source = std::make_unique<DeflatedSource>(archive.Deflater, deflated, archive.ReadFailure);
        zip_source_t* zipSource = zip_source_function(archive.Archive.get(), &DeflatedSource::Callback, source.get());
        if (!zipSource)
            throw Failure(QStringLiteral("The file \"%1\" could not be added to the document (%2).")
                              .arg(file.Path(), QString::fromUtf8(zip_strerror(archive.Archive.get()))));
        source.release(); // freed with zipSource from now on
        const zip_int64_t index =
            zip_file_add(archive.Archive.get(), name.toUtf8().constData(), zipSource, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(zipSource);
            throw Failure(QStringLiteral("The file \"%1\" could not be added to the document (%2).")
                              .arg(file.Path(), QString::fromUtf8(zip_strerror(archive.Archive.get()))));
        }
        if (zip_set_file_compression(archive.Archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, DeflateLevel) != 0)
            throw Failure(QStringLiteral("The file \"%1\" could not be added to the document (%2).")
                              .arg(file.Path(), QString::fromUtf8(zip_strerror(archive.Archive.get()))));
    }
    for (const StorageFolder& sub : folder.GetFolders())
        AddZipFolderToEntry(archive, sub, prefix + sub.Name() + u'/');
    return true;
}

namespace {

void WriteZip(const StorageFolder& folder, const StorageFile& zipFile) {
    if (zipFile.IsEmpty())
        throw Failure(QStringLiteral("Invalid argument: no document file was given."));
    RequireFolder(folder);
    const QString target = zipFile.Path();
    const QString targetFolder = QFileInfo(target).absolutePath();
    // It would be listed, and read, while it is being written.
    if (target.startsWith(folder.Path() + u'/'))
        throw Failure(
            QStringLiteral("Invalid argument: the document \"%1\" cannot be written inside the folder it holds.")
                .arg(target));
    const auto fail = [&target](const QString& why) {
        return Failure(QStringLiteral("The document \"%1\" could not be written (%2).").arg(target, why));
    };

    // The archive is made beside the document and takes its name only when whole.
    PendingFile temp;
    QString tempPath;
    for (int attempt = 0; attempt < 100 && tempPath.isEmpty(); ++attempt) {
        const QString candidate =
            targetFolder + QStringLiteral("/.mq-export-") + RandomSuffix() + QStringLiteral(".tmp");
        if (temp.Create(candidate))
            tempPath = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (tempPath.isEmpty())
        throw fail(QStringLiteral("no temporary file could be made beside it: %1").arg(qt_error_string(errno)));
    if (!temp.SyncAndClose())
        throw fail(qt_error_string(errno));

    {
        ZipOutput output(ZipTasks::Limits());
        int code = 0;
        output.Archive.reset(zip_open(Encoded(tempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
        if (!output.Archive)
            throw fail(ZipErrorText(code));
        ZipTasks::AddZipFolderToEntry(output, folder, QString());
        if (output.Entries == 0) {
            // libzip writes no file at all for an archive without entries.
            platform::AtomicWrite(tempPath, EmptyArchive());
        } else if (zip_close(output.Archive.get()) != 0) {
            if (!output.ReadFailure.isEmpty())
                throw Failure(output.ReadFailure);
            throw fail(QString::fromUtf8(zip_strerror(output.Archive.get())));
        } else {
            output.Archive.release(); // closed, and freed by zip_close
        }
    }

    // libzip renamed its own finished file to tempPath: flush that one.
    const int fd = ::open(Encoded(tempPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fail(qt_error_string(errno));
    struct stat existing {};
    bool ok = true;
    if (::stat(Encoded(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && SyncDescriptor(fd);
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw fail(QStringLiteral("flushing to disk failed: %1").arg(qt_error_string(error)));

    if (ZipTasks::Faulted(ZipTasks::Fault::ReplaceDocument, target) ||
        ::rename(Encoded(tempPath).constData(), Encoded(target).constData()) != 0)
        throw fail(QStringLiteral("replacing the file failed: %1").arg(qt_error_string(errno)));
    temp.Keep();
    if (!SyncFolder(targetFolder))
        throw fail(QStringLiteral("the file was replaced, but its folder could not be flushed to disk: %1")
                       .arg(qt_error_string(errno)));
}

} // namespace

QCoro::Task<void> ZipTasks::UnZipFileAsync(StorageFile file, StorageFolder folder) {
    auto job = [file, folder] {
        RequireFolder(folder);
        const ZipReader archive = OpenZipArchive(file);
        UnZipFileHelper(archive, folder);
    };
    co_await DrawingPersistence::Queue().Run(std::move(job));
}

// Opens the archive read-only and builds the checked list of entries that unpacking relies on; one
// refused entry refuses the whole document. The entries hold a plain pointer to the archive, so
// they can be unpacked only while the reader keeps it open.
ZipReader ZipTasks::OpenZipArchive(const StorageFile& file) {
    if (file.IsEmpty())
        throw Failure(QStringLiteral("Invalid argument: no document file was given."));
    const QString path = file.Path();
    if (file.FileType().compare(Global::FileExtension, Qt::CaseInsensitive) != 0)
        throw Failure(
            QStringLiteral("Invalid argument: \"%1\" is not a %2 document.").arg(path, Global::FileExtension));
    if (!file.Exists())
        throw Failure(QStringLiteral("Invalid argument: the document \"%1\" could not be found.").arg(path));

    ZipReader reader;
    reader._path = path;
    int code = 0;
    reader._archive.reset(zip_open(Encoded(path).constData(), ZIP_RDONLY, &code));
    if (!reader._archive)
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened: %2.").arg(path, ZipErrorText(code)));
    zip* archive = reader._archive.get();

    const ZipLimits limits = Limits();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened: %2.")
                          .arg(path, QString::fromUtf8(zip_strerror(archive))));
    if (count > limits.MaxEntries)
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened: it has more than %2 entries.")
                          .arg(path)
                          .arg(limits.MaxEntries));

    EntryPaths paths;
    qint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* rawName = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!rawName || zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            throw Failure(QStringLiteral("The document \"%1\" cannot be opened: %2.")
                              .arg(path, QString::fromUtf8(zip_strerror(archive))));
        ZipEntry entry;
        entry.Archive = archive;
        entry.Document = path;
        entry.Index = zip_uint64_t(i);
        entry.Name = EntryName(archive, entry.Index, rawName);
        QString reason;
        entry.Path = CheckedEntryPath(entry.Name, entry.IsFolder, reason);
        if (entry.Path.isEmpty())
            RefuseEntry(path, entry.Name, QStringLiteral("is refused: its name ") + reason);
        // st.valid tells which fields libzip filled in; a field without its bit holds no statement
        // of the archive and is not tested.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            RefuseEntry(path, entry.Name, QStringLiteral("is encrypted"));
        if (!entry.IsFolder) {
            if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
                RefuseEntry(path, entry.Name, QStringLiteral("is compressed in a way that is not supported"));
            if (st.valid & ZIP_STAT_SIZE) {
                // The stated size is unsigned 64-bit; capping it at LLONG_MAX keeps a huge value
                // from turning negative and so passing the limit test.
                entry.DeclaredSize = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(LLONG_MAX)));
                // Refused early when the archive admits it; the bytes that arrive are counted all the same.
                if (entry.DeclaredSize > limits.MaxEntryBytes)
                    RefuseEntry(
                        path, entry.Name,
                        QStringLiteral("is larger than the %1 bytes an entry may hold").arg(limits.MaxEntryBytes));
                // Tested after each addition: with a total limit of 100, entries that declare 60
                // and 50 bytes are refused at the second one, before anything is unpacked.
                declaredTotal += entry.DeclaredSize;
                if (declaredTotal > limits.MaxTotalBytes)
                    throw Failure(
                        QStringLiteral("The document \"%1\" cannot be opened: it unpacks to more than %2 bytes.")
                            .arg(path)
                            .arg(limits.MaxTotalBytes));
            }
        }
        const QString conflict = paths.Add(entry.Path, entry.IsFolder);
        if (!conflict.isEmpty())
            RefuseEntry(path, entry.Name, conflict);
        reader._entries.append(entry);
    }
    return reader;
}

// Unpacks in archive order with one byte counter for all entries, so MaxTotalBytes applies to the
// document as a whole. A failure ends the run and leaves the files finished before it in the
// folder.
void ZipTasks::UnZipFileHelper(const ZipReader& archive, const StorageFolder& folder) {
    qint64 unpacked = 0;
    for (const ZipEntry& entry : archive.Entries())
        UnzipZipArchiveEntryAsync(entry, entry.Path, folder, unpacked);
    SyncTree(folder);
}

void ZipTasks::UnzipZipArchiveEntryAsync(const ZipEntry& entry, const QString& path, const StorageFolder& folder,
                                         qint64& unpackedBytes) {
    QStringList parts = path.split(u'/');
    const QString fileName = entry.IsFolder ? QString() : parts.takeLast();
    StorageFolder target = folder;
    if (entry.IsFolder || IfPathContainDirectory(path)) {
        for (const QString& part : parts)
            target = IfFolderExistsAsync(target, part)
                         ? *target.TryGetFolder(part)
                         : target.CreateFolder(part, CreationCollisionOption::OpenIfExists);
    }
    if (entry.IsFolder)
        return;

    const auto fail = [&entry](const QString& why) {
        return Failure(
            QStringLiteral("The document \"%1\" cannot be opened: its entry \"%2\" could not be unpacked: %3.")
                .arg(entry.Document, Shown(entry.Name), why));
    };

    // Whatever is in the way is replaced, never written through: a link is removed, not followed.
    const QString filePath = target.Path() + u'/' + fileName;
    if (::unlink(Encoded(filePath).constData()) != 0 && errno != ENOENT)
        throw fail(QStringLiteral("\"%1\" cannot be replaced (%2)").arg(filePath, qt_error_string(errno)));
    PendingFile out;
    if (!out.Create(filePath))
        throw fail(QStringLiteral("\"%1\" cannot be created (%2)").arg(filePath, qt_error_string(errno)));

    ZipFileHandle in(zip_fopen_index(entry.Archive, entry.Index, 0));
    if (!in)
        throw fail(QString::fromUtf8(zip_strerror(entry.Archive)));
    const ZipLimits limits = Limits();
    const std::unique_ptr<char[]> buffer(new char[ChunkBytes]);
    qint64 written = 0;
    for (;;) {
        // libzip inflates past the size an entry declares and checks only the CRC at the end, so
        // never ask for more than one byte beyond it: a lying entry stops before it fills the disk.
        qint64 wanted = ChunkBytes;
        if (entry.DeclaredSize >= 0)
            wanted = std::min<qint64>(wanted, entry.DeclaredSize - written + 1);
        const zip_int64_t got = zip_fread(in.get(), buffer.get(), zip_uint64_t(wanted));
        if (got < 0)
            throw fail(QString::fromUtf8(zip_file_strerror(in.get())));
        if (got == 0)
            break;
        if (entry.DeclaredSize >= 0 && written + got > entry.DeclaredSize)
            throw fail(QStringLiteral("it is damaged: it holds more than the %1 bytes its header declares")
                           .arg(entry.DeclaredSize));
        written += got;
        unpackedBytes += got;
        if (written > limits.MaxEntryBytes)
            throw fail(QStringLiteral("it is larger than the %1 bytes an entry may hold").arg(limits.MaxEntryBytes));
        if (unpackedBytes > limits.MaxTotalBytes)
            throw fail(QStringLiteral("the document unpacks to more than %1 bytes").arg(limits.MaxTotalBytes));
        if (!WriteAll(out.Descriptor(), buffer.get(), got))
            throw fail(QStringLiteral("writing \"%1\" failed (%2)").arg(filePath, qt_error_string(errno)));
    }
    // libzip checks the CRC at the end of the data; closing reports what reading did not.
    const int closeError = zip_fclose(in.release());
    if (closeError != 0)
        throw fail(ZipErrorText(closeError));
    // libzip does not compare what it unpacked with the size the archive declares.
    if (entry.DeclaredSize >= 0 && written != entry.DeclaredSize)
        throw fail(QStringLiteral("it is damaged: it holds %1 bytes, not the %2 its header declares")
                       .arg(written)
                       .arg(entry.DeclaredSize));
    if (!out.SyncAndClose())
        throw fail(QStringLiteral("writing \"%1\" failed (%2)").arg(filePath, qt_error_string(errno)));
    out.Keep();
}

} // namespace mq
