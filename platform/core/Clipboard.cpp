/*
 * Carries text, pictures, files and named properties between the system clipboard and the
 * application's own package types. SetContent builds one QMimeData from a DataPackage and hands it
 * over; GetContent copies what it can use into a DataPackageView, whose getters then work without
 * the clipboard. Encoded data is read under size limits, and what is too large or malformed is
 * left out, with at most a debug message, instead of raising an error. Only the encoding of a
 * decoded picture runs on another thread.
 */
#include "platform/core/Clipboard.h"

#include "platform/imaging/Codecs.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>
#include <memory>
#include <sys/stat.h>

namespace mq::platform {

namespace {
Q_LOGGING_CATEGORY(lcClipboard, "mq.clipboard")

// Constant-initialised: PropertyMimeType may be called during static initialisation.
constexpr QLatin1StringView PropertyPrefix("application/x-marqueboard-property-");
const QString PlainText = QStringLiteral("text/plain");
const QString Utf8Text = QStringLiteral("text/plain;charset=utf-8");
const QString UriList = QStringLiteral("text/uri-list");
const QString Png = QStringLiteral("image/png");
// The format under which QMimeData lists a picture it holds as a decoded image and not as encoded
// bytes.
const QString QtImage = QStringLiteral("application/x-qt-image");
// The resolution a picture without one is encoded with.
constexpr double DefaultDpi = 96;

// Null when there is no application object or it is not a GUI one, as in a console test. Callers
// take null to mean that there is no clipboard.
QClipboard* SystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The name becomes the tail of a MIME type, so only a small ASCII set is allowed. Writing and
// reading share this test, so a name that SetContent accepts is also recognised by ReadProperties.
bool ValidPropertyName(const QString& name) {
    if (name.isEmpty() || name.size() > Clipboard::MaxPropertyNameLength)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// The bytes of a format, or nothing when they are over the limit.
std::optional<QByteArray> Capped(const QMimeData& data, const QString& format, qsizetype limit) {
    QByteArray bytes = data.data(format);
    // Exactly limit bytes still pass. An empty format gives an empty array, not nothing, so a
    // caller to whom that matters has to test for it, as ReadBitmap does.
    if (bytes.size() > limit) {
        qCDebug(lcClipboard) << "ignoring" << format << "on the clipboard:" << bytes.size() << "bytes";
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> ReadText(const QMimeData& data, const QStringList& formats) {
    // The order of this list decides, not the order on the clipboard. Only the first format
    // present is tried: if it is over the limit there is no text at all, even when the other one
    // would fit.
    for (const QString& format : {Utf8Text, PlainText}) {
        if (!formats.contains(format))
            continue;
        if (const auto bytes = Capped(data, format, Clipboard::MaxTextBytes))
            return QString::fromUtf8(*bytes);
        return std::nullopt;
    }
    return std::nullopt;
}

// A local path of a file URL: no other scheme, no other host.
std::optional<QString> LocalPath(const QByteArray& line) {
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    return path;
}

// Regular files and folders, links followed; anything else (a device, a
// pipe, a socket, a missing path) is dropped, so nothing reading a pasted
// file can block on it.
std::optional<StorageItem> ItemAt(const QString& path) {
    // stat judges the target of a link and does not open it, so a link to a pipe is dropped like
    // the pipe itself, and a dangling link fails here.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    if (S_ISREG(st.st_mode))
        return StorageFile(path);
    if (S_ISDIR(st.st_mode))
        return StorageFolder(path);
    return std::nullopt;
}

QList<StorageItem> ReadStorageItems(const QMimeData& data, const QStringList& formats) {
    QList<StorageItem> items;
    if (!formats.contains(UriList))
        return items;
    const auto bytes = Capped(data, UriList, Clipboard::MaxUriListBytes);
    if (!bytes)
        return items;
    for (QByteArray line : bytes->split('\n')) {
        // Lines of a URI list end in CR LF; splitting at the newline leaves the CR, which trimming
        // removes. Lines starting with # are comments in that format.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto path = LocalPath(line);
        const auto item = path ? ItemAt(*path) : std::nullopt;
        if (!item)
            continue;
        // Tested only once a further usable item has turned up, so skipped lines do not count and
        // a list of exactly the maximum is taken whole without the message.
        if (items.size() == Clipboard::MaxStorageItems) {
            qCDebug(lcClipboard) << "the clipboard lists more than" << Clipboard::MaxStorageItems << "items";
            break;
        }
        items.append(*item);
    }
    return items;
}

bool AcceptableImage(const QImage& image) {
    return !image.isNull() && image.width() <= Clipboard::MaxBitmapSide && image.height() <= Clipboard::MaxBitmapSide;
}

// Encoded bytes when there are any (PNG first); otherwise a picture of this
// process that only exists decoded.
void ReadBitmap(const QMimeData& data, const QStringList& formats, QByteArray& bitmap, QImage& image) {
    // PNG goes first wherever it stands in the list. Other image formats follow in clipboard
    // order, and only those for which Qt has a reader.
    QStringList candidates;
    if (formats.contains(Png))
        candidates.append(Png);
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& format : formats)
        if (format != Png && format.startsWith(QLatin1String("image/")) && readable.contains(format.toLatin1()))
            candidates.append(format);
    // An empty or oversized candidate is passed over and the next one tried, so a PNG above the
    // limit can still be replaced by, say, a smaller JPEG.
    for (const QString& format : candidates) {
        const auto bytes = Capped(data, format, Clipboard::MaxBitmapBytes);
        if (bytes && !bytes->isEmpty()) {
            bitmap = *bytes;
            return;
        }
    }
    // The decoded picture is considered only when no encoded format was offered. If there were
    // candidates and none was usable, both results stay empty; at most one of them is ever filled.
    if (candidates.isEmpty() && formats.contains(QtImage)) {
        const QImage decoded = qvariant_cast<QImage>(data.imageData());
        if (AcceptableImage(decoded))
            image = decoded;
        else if (!decoded.isNull())
            qCDebug(lcClipboard) << "ignoring a picture of" << decoded.size() << "on the clipboard";
    }
}

QMap<QString, QString> ReadProperties(const QMimeData& data, const QStringList& formats) {
    QMap<QString, QString> properties;
    for (const QString& format : formats) {
        if (!format.startsWith(PropertyPrefix))
            continue;
        const QString name = format.mid(PropertyPrefix.size());
        // Runs before the count is checked, so bad and repeated names do not use up the limit. Of
        // two formats with the same name, the first one stored is kept.
        if (!ValidPropertyName(name) || properties.contains(name))
            continue;
        if (properties.size() == Clipboard::MaxProperties) {
            qCDebug(lcClipboard) << "the clipboard holds more than" << Clipboard::MaxProperties << "properties";
            break;
        }
        if (const auto bytes = Capped(data, format, Clipboard::MaxPropertyBytes))
            properties.insert(name, QString::fromUtf8(*bytes));
    }
    return properties;
}

QString PathOf(const StorageItem& item) {
    if (const auto* file = std::get_if<StorageFile>(&item))
        return file->Path();
    // Whatever is not a StorageFile is taken to be a StorageFolder; std::get would throw for a
    // further alternative, so adding one means changing this function too.
    return std::get<StorageFolder>(item).Path();
}

} // namespace

bool DataPackageView::Contains(StandardDataFormats format) const {
    switch (format) {
    case StandardDataFormats::Text:
        // Text that is present but empty counts as present. GetTextAsync answers with an empty
        // string in both cases, so this is the way to tell them apart.
        return _text.has_value();
    case StandardDataFormats::Bitmap:
        return !_bitmap.isEmpty() || !_image.isNull();
    case StandardDataFormats::StorageItems:
        return !_storageItems.isEmpty();
    }
    return false;
}

QCoro::Task<QString> DataPackageView::GetTextAsync() const {
    co_return _text.value_or(QString());
}

// Encoded bytes are returned as they came, in whatever image format the clipboard offered; only a
// decoded picture is turned into PNG. An empty array means there is no picture.
QCoro::Task<QByteArray> DataPackageView::GetBitmapAsync() const {
    if (!_bitmap.isEmpty())
        co_return QByteArray(_bitmap);
    if (_image.isNull())
        co_return QByteArray();
    // A copy shares the pixels; the view may be gone when the encoder ends.
    const QImage image = _image;
    // Captures its own QImage and uses no member, so the work on the pool thread does not depend
    // on the view. Encoding there keeps a large picture from holding up the caller's thread.
    auto encode = [image] { return EncodeImage(image, ImageFormat::Png, DefaultDpi); };
    co_return co_await QtConcurrent::run(std::move(encode));
}

// Applies the clipboard's limits and path checks to any other QMimeData, so both sources accept
// the same items.
QList<StorageItem> Clipboard::StorageItemsIn(const QMimeData& data) {
    return ReadStorageItems(data, data.formats());
}

QCoro::Task<QList<StorageItem>> DataPackageView::GetStorageItemsAsync() const {
    co_return QList<StorageItem>(_storageItems);
}

// Counting starts with the first call, which makes the connection; earlier changes are not
// included. The number is therefore useful only for comparison with one from a previous call. The
// counter has no lock, so call this on the GUI thread.
quint64 Clipboard::ContentVersion() {
    static quint64 version = 0;
    static QPointer<QClipboard> watched;
    QClipboard* clipboard = SystemClipboard();
    // The QPointer turns null when the clipboard object is destroyed, so a new one gets its own
    // connection, while the old connection ends with its object. The version carries on from its
    // last value.
    if (clipboard && watched != clipboard) {
        watched = clipboard;
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { ++version; });
    }
    return version;
}

// Does not check the name; SetContent does so before calling it.
QString Clipboard::PropertyMimeType(const QString& name) {
    return QString(PropertyPrefix) + name;
}

void Clipboard::SetContent(const DataPackage& package) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard)
        return;
    auto data = std::make_unique<QMimeData>();
    if (package._text)
        data->setText(*package._text);
    if (!package._bitmap.isEmpty())
        data->setData(Png, package._bitmap);
    if (!package._storageItems.isEmpty()) {
        QList<QUrl> urls;
        for (const StorageItem& item : package._storageItems)
            urls.append(QUrl::fromLocalFile(PathOf(item)));
        // Stored as text/uri-list, the format ReadStorageItems looks for when the content is read
        // back.
        data->setUrls(urls);
    }
    for (auto it = package._properties.cbegin(); it != package._properties.cend(); ++it) {
        // One unusable name costs only that property; the rest of the package still reaches the
        // clipboard.
        if (!ValidPropertyName(it.key())) {
            qCDebug(lcClipboard) << "property not put on the clipboard, its name is unusable:" << it.key();
            continue;
        }
        data->setData(PropertyMimeType(it.key()), it.value().toUtf8());
    }
    // The clipboard takes ownership.
    clipboard->setMimeData(data.release());
}

DataPackageView Clipboard::GetContent() {
    DataPackageView view;
    QClipboard* clipboard = SystemClipboard();
    // The data belongs to the clipboard and may be replaced once control returns to the event
    // loop, so what is needed is copied out within this call.
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return view;
    const QStringList formats = data->formats();
    // Has to come before the text, which is read only if no usable file or folder was found.
    // Picture and properties are read in either case.
    view._storageItems = ReadStorageItems(*data, formats);
    // A file manager's file list often comes with the paths as plain text too.
    if (view._storageItems.isEmpty())
        view._text = ReadText(*data, formats);
    ReadBitmap(*data, formats, view._bitmap, view._image);
    view._properties = ReadProperties(*data, formats);
    return view;
}

} // namespace mq::platform
