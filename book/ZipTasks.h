#pragma once

#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct zip;

namespace mq {

// What one document may hold. Counted on the bytes that actually arrive,
// never on the lengths the archive declares.
struct ZipLimits {
    qint64 MaxEntries = 10'000;
    qint64 MaxEntryBytes = qint64(512) << 20;
    qint64 MaxTotalBytes = qint64(2) << 30;
};

// One entry of an archive opened for unpacking, its name already checked.
struct ZipEntry {
    zip* Archive = nullptr; // owned by the ZipReader the entry came from
    QString Document;       // the path of the archive, for messages
    quint64 Index = 0;
    QString Name;             // as stored in the archive
    QString Path;             // relative, "/"-separated, every part a safe name
    bool IsFolder = false;    // the name ended in "/": the entry only makes its folder
    qint64 DeclaredSize = -1; // what the archive claims; -1 when it does not say
};

struct ZipDiscard {
    void operator()(zip* archive) const;
};

// A document opened read-only whose every entry passed the checks: names,
// count, declared sizes, encryption and compression method.
class ZipReader {
public:
    const QString& Path() const { return _path; }
    const QList<ZipEntry>& Entries() const { return _entries; }

private:
    friend class ZipTasks;
    QString _path;
    std::unique_ptr<zip, ZipDiscard> _archive;
    QList<ZipEntry> _entries;
};

// An archive being written; defined where it is written.
struct ZipOutput;

// The document file: a folder as a zip archive and back. One entry per
// regular file at any depth, named relative to the folder with "/", files of
// a folder before its subfolders, in listing order, deflated at zlib's
// default level; folders have no entries of their own, so an empty folder is
// not kept. The synchronous members do file I/O and run on the working
// folder's write queue.
class ZipTasks {
public:
    static constexpr ZipLimits DefaultLimits{};
    // The limits in force: DefaultLimits unless a test set others.
    static ZipLimits Limits();

    // Writes folder as an archive to zipFile, replacing it only once the
    // archive is whole: a failure leaves the previous file as it was. A file
    // of the folder that cannot be read fails the whole write, naming it.
    // Files WorkingFolderLeftovers keeps out of documents are left out.
    static QCoro::Task<void> ZipFolder(platform::StorageFolder folder, platform::StorageFile zipFile);
    // Adds the files of folder, then of its subfolders, under prefix ("" or
    // ending in "/"). Throws on failure; true otherwise.
    static bool AddZipFolderToEntry(ZipOutput& archive, const platform::StorageFolder& folder, const QString& prefix);

    // Unpacks the document file into folder; files of the same name there are
    // replaced. Nothing is unpacked unless every entry passes the checks; an
    // entry that fails while unpacking stops it with what was unpacked so far
    // left in folder, so callers that need all or nothing unpack into a new folder.
    static QCoro::Task<void> UnZipFileAsync(platform::StorageFile file, platform::StorageFolder folder);
    // Checks file (a ".mq" document, in any case) and opens it, refusing it
    // whole when any entry is not acceptable: an unsafe name ("\" counts as
    // "/"), two entries for one file, a file where a folder must be, too many
    // entries, too large a declared size, encryption, an unsupported
    // compression method. Changes nothing.
    static ZipReader OpenZipArchive(const platform::StorageFile& file);
    // Unpacks every entry of archive into folder and flushes it all to disk.
    static void UnZipFileHelper(const ZipReader& archive, const platform::StorageFolder& folder);
    // Unpacks one entry at path (relative to folder), creating its folders,
    // and adds what it unpacked to unpackedBytes, checked against the limits.
    // An entry that holds more than it declares is refused at the first byte
    // beyond, with no more than the declared size written.
    static void UnzipZipArchiveEntryAsync(const ZipEntry& entry, const QString& path,
                                          const platform::StorageFolder& folder, qint64& unpackedBytes);

    // Whether folder holds a folder of that name; false on any failure.
    static bool IfFolderExistsAsync(const platform::StorageFolder& folder, const QString& name);
    static bool IfPathContainDirectory(const QString& path);

    // Tests only: other limits, or nullopt for the defaults.
    static void SetLimitsForTesting(std::optional<ZipLimits> limits);

    // The steps a test can make fail as if the system had refused them.
    enum class Fault {
        ReadFile,          // opening a file of the folder being written, before the system opens it
        ReplaceDocument,   // renaming the finished archive over the document file
        ExchangeFolders,   // swapping an imported folder and the working folder in one step
        MoveAsideWorkBook, // renaming the working folder to its backup name
        MoveInImport,      // renaming the imported folder to the working folder's name
    };
    // Tests only: asked before each step; true makes it fail. Empty clears it.
    static void SetFaultForTesting(std::function<bool(Fault, const QString& path)> fault);
    // Whether the test hook fails this step; sets errno when it does.
    static bool Faulted(Fault fault, const QString& path);
};

} // namespace mq
