#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace mq::platform {

enum class CreationCollisionOption { OpenIfExists, ReplaceExisting, FailIfExists };
enum class NameCollisionOption { FailIfExists, ReplaceExisting };

class StorageFolder;

// A file named by its absolute path. Operations are synchronous and throw
// Failure; the book runs them on its write queue, off the UI thread.
class StorageFile {
public:
    StorageFile() = default;
    explicit StorageFile(QString path);

    const QString& Path() const { return _path; }
    bool IsEmpty() const { return _path.isEmpty(); }
    QString Name() const;
    // The extension with its dot (".mp4"), or empty when the name has none.
    QString FileType() const;
    bool Exists() const;
    qint64 Size() const;

    // The whole content; fails when the file is larger than maxBytes.
    QByteArray ReadAll(qint64 maxBytes) const;
    // Replaces the content atomically (AtomicWrite).
    void Write(QByteArrayView data) const;

    StorageFile CopyTo(const StorageFolder& folder, const QString& name, NameCollisionOption option) const;
    StorageFile MoveTo(const StorageFolder& folder, const QString& name, NameCollisionOption option) const;
    void Delete() const;

    friend bool operator==(const StorageFile&, const StorageFile&) = default;

private:
    QString _path;
};

// A folder named by its absolute path. Names given to it must pass SafeName;
// any other name fails, so nothing outside the folder is ever touched.
class StorageFolder {
public:
    StorageFolder() = default;
    explicit StorageFolder(QString path);

    const QString& Path() const { return _path; }
    bool IsEmpty() const { return _path.isEmpty(); }
    QString Name() const;
    bool Exists() const;

    // OpenIfExists opens or creates; ReplaceExisting deletes an existing
    // folder (or file) of that name first; FailIfExists fails when it exists.
    StorageFolder CreateFolder(const QString& name, CreationCollisionOption option) const;
    // OpenIfExists opens or creates an empty file; ReplaceExisting leaves an
    // empty file in place of the old one; FailIfExists fails when it exists.
    StorageFile CreateFile(const QString& name, CreationCollisionOption option) const;
    // The folder or file of that name, when there is one (regular items only).
    std::optional<StorageFolder> TryGetFolder(const QString& name) const;
    std::optional<StorageFile> TryGetFile(const QString& name) const;
    bool ContainsItem(const QString& name) const;

    // Regular files and folders (no symbolic links), sorted by name.
    QList<StorageFile> GetFiles() const;
    QList<StorageFolder> GetFolders() const;

    // Deletes the folder with everything in it.
    void Delete() const;

    friend bool operator==(const StorageFolder&, const StorageFolder&) = default;

private:
    QString _path;
};

} // namespace mq::platform
