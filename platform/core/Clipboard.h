#pragma once

#include "platform/storage/StorageItems.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <variant>

class QMimeData;

namespace mq::platform {

enum class StandardDataFormats { Text, Bitmap, StorageItems };

// A file or a folder handed over through the clipboard.
using StorageItem = std::variant<StorageFile, StorageFolder>;

// What one copy puts on the clipboard: plain text, a picture, a list of
// files, and named text properties that only applications knowing the names
// read. Each property travels as a format of its own,
// PropertyMimeType(name), its value in UTF-8.
class DataPackage {
public:
    void SetText(const QString& text) { _text = text; }
    // The picture as encoded PNG bytes.
    void SetBitmap(QByteArray png) { _bitmap = std::move(png); }
    // Files become a text/uri-list of file URLs; folders are listed too.
    void SetStorageItems(QList<StorageItem> items) { _storageItems = std::move(items); }
    // Names are ASCII letters, digits, '.', '-' and '_', at most
    // MaxPropertyNameLength of them; other names are not put on the clipboard.
    QMap<QString, QString>& Properties() { return _properties; }
    const QMap<QString, QString>& Properties() const { return _properties; }

private:
    friend class Clipboard;

    std::optional<QString> _text;
    QByteArray _bitmap;
    QList<StorageItem> _storageItems;
    QMap<QString, QString> _properties;
};

// The clipboard's content as it was when Clipboard::GetContent took it. Data
// from other applications is capped and checked there: text, pictures and
// properties over their limits count as absent, only local regular files and
// folders count as storage items. A file list (text/uri-list) that names at
// least one of them counts as storage items and not as text, even when it
// comes with a plain-text copy of the paths, as file managers give it.
class DataPackageView {
public:
    bool Contains(StandardDataFormats format) const;
    // Empty when the view holds no text.
    QCoro::Task<QString> GetTextAsync() const;
    // The picture's encoded bytes (PNG, or any image format Qt reads); empty
    // when there is none. Decoding them is the caller's, with its own limits.
    QCoro::Task<QByteArray> GetBitmapAsync() const;
    // In the order listed; empty when there are none.
    QCoro::Task<QList<StorageItem>> GetStorageItemsAsync() const;
    const QMap<QString, QString>& Properties() const { return _properties; }

private:
    friend class Clipboard;

    std::optional<QString> _text;
    QByteArray _bitmap;
    // A picture another part of this process put on the clipboard decoded;
    // encoded on demand.
    QImage _image;
    QList<StorageItem> _storageItems;
    QMap<QString, QString> _properties;
};

// The system clipboard. UI thread only; without a QGuiApplication there is
// none, and SetContent puts nothing while GetContent gives an empty view.
class Clipboard {
public:
    static constexpr qsizetype MaxTextBytes = qsizetype(16) * 1024 * 1024;
    static constexpr qsizetype MaxBitmapBytes = qsizetype(256) * 1024 * 1024;
    static constexpr int MaxBitmapSide = 16384;
    static constexpr qsizetype MaxUriListBytes = qsizetype(1) * 1024 * 1024;
    static constexpr int MaxStorageItems = 1000;
    static constexpr qsizetype MaxPropertyBytes = 64 * 1024;
    static constexpr int MaxProperties = 64;
    static constexpr int MaxPropertyNameLength = 64;

    // Replaces everything on the clipboard with the package.
    static void SetContent(const DataPackage& package);
    static DataPackageView GetContent();
    // The storage items a file list in the data names, checked and capped as
    // GetContent checks the clipboard's: also what a drop carries.
    static QList<StorageItem> StorageItemsIn(const QMimeData& data);

    // Grows with every change of the clipboard's content, by this
    // application or another; changes before the first call are not counted.
    // A copy that completes later compares it with the value from its start,
    // so it never replaces content set after the copy was asked for.
    static quint64 ContentVersion();

    // The format a property of that name travels as.
    static QString PropertyMimeType(const QString& name);
};

} // namespace mq::platform
