#include "book/ColorUtils.h"
#include "book/ContentTypeUtils.h"
#include "book/FileUtils.h"
#include "book/ImageUtils.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/Clipboard.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/imaging/Codecs.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/SafeName.h"
#include "shell/Global.h"

#include <QCoroFuture>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringList>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcItemClipboard, "mq.canvas.clipboard")

using platform::Clipboard;
using platform::CompositeTransform;
using platform::DataPackage;
using platform::DataPackageView;
using platform::StandardDataFormats;
using platform::StorageFile;
using platform::StorageFolder;
using platform::WriteableBitmap;

const QString ImageProperty = QStringLiteral("TavrelImage");
const QString NoteProperty = QStringLiteral("TavrelNote");
const QString AvProperty = QStringLiteral("TavrelAv");
// Under the local cache: one folder per copied media file.
const QString StagingFolderName = QStringLiteral("Clipboard");
constexpr double PngDpi = 96;
constexpr float MaxScale = 20;
constexpr int MaxNoteWidth = 7680;
constexpr int MaxNoteHeight = 4320;

// Every copy takes the next number. A copy that completes later puts its
// package on the clipboard only while no later copy was started and nothing
// else changed the clipboard meanwhile, so the last copy the user made, here
// or in another application, is the one that stays.
quint64 lastCopy = 0;

struct CopyTicket {
    quint64 Copy = ++lastCopy;
    quint64 ClipboardVersion = Clipboard::ContentVersion();

    bool StillLatest() const { return Copy == lastCopy && ClipboardVersion == Clipboard::ContentVersion(); }
};

ImageLayerContentType TypeOf(const ImageLayerItem* item) {
    return item && item->MyData ? item->MyData->LayerContentType : ImageLayerContentType::Unknown;
}

// The current locale without group separators, so a field never holds a
// separator of its own and "1920" stays one number.
QLocale NumberLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

QString Number(double value) {
    return NumberLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

QString Number(int value) {
    return NumberLocale().toString(value);
}

// Truncated towards zero; out of the integer range is the range's end.
int Truncated(double value) {
    if (!std::isfinite(value))
        return 0;
    value = std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    return static_cast<int>(value);
}

std::optional<float> FiniteFloat(const QString& field) {
    bool ok = false;
    const float value = NumberLocale().toFloat(field, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Values from other applications: a scale that is no positive number is the
// fallback, and none is larger than MaxScale.
float ScaleField(const QString& field, float fallback) {
    const auto value = FiniteFloat(field);
    if (!value || *value <= 0)
        return fallback;
    return std::min(*value, MaxScale);
}

float RotationField(const QString& field) {
    return FiniteFloat(field).value_or(0.0f);
}

int SizeField(const QString& field, int fallback, int max) {
    bool ok = false;
    const int value = NumberLocale().toInt(field, &ok);
    if (!ok || value <= 0)
        return fallback;
    return std::min(value, max);
}

// "#AARRGGBB" as ColorUtils reads it; anything it would turn into White is
// the plain note colour instead.
QColor ColorField(const QString& field) {
    QString digits = field;
    digits.remove(QLatin1Char('#'));
    const bool readable = digits.size() >= 8 && std::all_of(digits.cbegin(), digits.cbegin() + 8, [](QChar c) {
                              return c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.toLatin1()));
                          });
    return readable ? ColorUtils::ColorFromHex(field) : ColorUtils::NoteBackground(QStringLiteral("yellow"));
}

struct NoteFields {
    float Scale = 1;
    float Rotation = 0;
    int Width = Global::NewNoteWidth;
    int Height = Global::NewNoteHeight;
    QColor Color;
};

// None when the value has fewer than the five fields this system writes.
std::optional<NoteFields> ParseNote(const QString& value) {
    const QStringList fields = value.split(QLatin1Char(';'));
    if (fields.size() < 5)
        return std::nullopt;
    NoteFields note;
    note.Scale = ScaleField(fields[0], 1.0f);
    note.Rotation = RotationField(fields[1]);
    note.Width = SizeField(fields[2], Global::NewNoteWidth, MaxNoteWidth);
    note.Height = SizeField(fields[3], Global::NewNoteHeight, MaxNoteHeight);
    note.Color = ColorField(fields[4]);
    return note;
}

struct ImageFields {
    float Scale = 1;
    float Rotation = 0;
};

// None when the value has fewer than two fields; a bad scale is the one the
// paste would use without the property.
std::optional<ImageFields> ParseImage(const QString& value, float plainScale) {
    const QStringList fields = value.split(QLatin1Char(';'));
    if (fields.size() < 2)
        return std::nullopt;
    return ImageFields{ScaleField(fields[0], plainScale), RotationField(fields[1])};
}

struct Staged {
    StorageFolder Folder;
    StorageFile File;
    QString Error;
};

// Off the UI thread: a copy of the media file of its own, so the clipboard
// keeps working after the item, its file and its page are gone.
Staged StageMediaFile(const StorageFile& source, const QString& copyId) {
    try {
        const StorageFolder staging = platform::ApplicationData::LocalCacheFolder().CreateFolder(
            StagingFolderName, platform::CreationCollisionOption::OpenIfExists);
        const StorageFolder folder = staging.CreateFolder(copyId, platform::CreationCollisionOption::FailIfExists);
        return {folder, source.CopyTo(folder, source.Name(), platform::NameCollisionOption::FailIfExists), {}};
    } catch (...) {
        return {{}, {}, platform::CurrentExceptionText()};
    }
}

// The staged copies other than keep, listed now: a copy started later stages
// into a folder this list cannot hold.
QList<StorageFolder> StagedCopiesBut(const QString& keep) {
    QList<StorageFolder> others;
    try {
        const auto staging = platform::ApplicationData::LocalCacheFolder().TryGetFolder(StagingFolderName);
        if (!staging)
            return others;
        for (const StorageFolder& folder : staging->GetFolders())
            if (folder.Name() != keep)
                others.append(folder);
    } catch (...) {
        qCDebug(lcItemClipboard) << "staged media copies not listed:" << platform::CurrentExceptionText();
    }
    return others;
}

QCoro::Task<void> RemoveStaged(QList<StorageFolder> folders) {
    if (folders.isEmpty())
        co_return;
    auto remove = [folders] {
        for (const StorageFolder& folder : folders) {
            try {
                folder.Delete();
            } catch (...) {
                qCDebug(lcItemClipboard) << "staged media copy not removed:" << platform::CurrentExceptionText();
            }
        }
    };
    co_await QtConcurrent::run(std::move(remove));
}

// The copy of an image or a note, started by type; a media item is copied by its caller.
void StartCopy(ImageEditor& editor, ImageLayerItem* item) {
    switch (TypeOf(item)) {
    case ImageLayerContentType::Image:
        platform::FireAndForget(editor.CopyImage(item), "copying a picture");
        break;
    case ImageLayerContentType::Note:
        editor.CopyNote(item);
        break;
    case ImageLayerContentType::AV:
        platform::FireAndForget(editor.CopyAv(item), "copying a media item");
        break;
    case ImageLayerContentType::Unknown:
        break;
    }
}

// A media item's file is read before the deletion moves it away; an item
// whose copy failed stays on the page.
QCoro::Task<void> CutMediaItem(QPointer<ImageEditor> editor, QPointer<ImageLayerItem> item) {
    bool copied = false;
    try {
        co_await editor->CopyAv(item);
        copied = true;
    } catch (...) {
        qCWarning(lcItemClipboard) << "media item not cut, its copy failed:" << platform::CurrentExceptionText();
    }
    if (!copied || !editor || !item || !editor->GetAllCanvasImages().contains(item.data()))
        co_return;
    co_await editor->DeleteImage(item);
}

} // namespace

void ImageEditor::CopySelectedImage() {
    StartCopy(*this, SelectedImage);
    SelectedImage = nullptr;
}

void ImageEditor::CutImage(ImageLayerItem* item) {
    if (!item)
        return;
    if (TypeOf(item) == ImageLayerContentType::AV) {
        platform::FireAndForget(CutMediaItem(this, item), "cutting a media item");
        return;
    }
    // A picture's copy has taken everything it needs before this deletion starts.
    StartCopy(*this, item);
    platform::FireAndForget(DeleteImage(item), "cutting an item");
}

QCoro::Task<void> ImageEditor::CopyImage(ImageLayerItem* item) {
    if (!item || !item->MyData)
        co_return;
    // Everything is read now: the control may be deleted while the picture is encoded.
    const CopyTicket ticket;
    const WriteableBitmap bitmap = item->MyData->Image;
    const CompositeTransform transform = item->MyTransform();
    const QString property = Number(transform.ScaleX) + u';' + Number(transform.Rotation);
    if (bitmap.isNull()) {
        qCDebug(lcItemClipboard) << "picture item without a picture not copied";
        co_return;
    }
    const QByteArray png = co_await ConvertWb(bitmap);
    if (png.isEmpty())
        throw platform::Failure(QStringLiteral("The picture could not be encoded for the clipboard."));
    if (!ticket.StillLatest())
        co_return;
    DataPackage package;
    package.SetBitmap(png);
    package.Properties().insert(ImageProperty, property);
    Clipboard::SetContent(package);
}

void ImageEditor::CopyNote(ImageLayerItem* item) {
    if (!item || !item->MyData)
        return;
    ++lastCopy;
    const ImageData& note = *item->MyData;
    const CompositeTransform transform = item->MyTransform();
    const QStringList fields{Number(transform.ScaleX), Number(transform.Rotation), Number(Truncated(note.Bounds.Width)),
                             Number(Truncated(note.Bounds.Height)), ColorUtils::ToHex(note.NoteBackgroundColor)};
    DataPackage package;
    package.SetText(note.NoteText);
    package.Properties().insert(NoteProperty, fields.join(u';'));
    Clipboard::SetContent(package);
}

QCoro::Task<void> ImageEditor::CopyAv(ImageLayerItem* item) {
    if (!item || !item->MyData)
        co_return;
    // Everything is read now: a cut deletes the control once this copy is done.
    const CopyTicket ticket;
    const QString pageId = ActivePageId();
    const QString fileName = item->MyData->AvFileName;
    const CompositeTransform transform = item->MyTransform();
    const QString property = Number(transform.ScaleX) + u';' + Number(transform.Rotation);
    if (!platform::SafeName(fileName))
        throw platform::Failure(QStringLiteral("The media file name \"%1\" cannot be used.").arg(fileName));

    const StorageFile source = co_await LoadedDrawingBook::GetAvStorageFile(pageId, fileName);
    const QString copyId = FileUtils::MakeUniqueId();
    auto stage = [source, copyId] { return StageMediaFile(source, copyId); };
    const Staged staged = co_await QtConcurrent::run(std::move(stage));
    if (!staged.Error.isEmpty())
        throw platform::Failure(staged.Error);
    if (!ticket.StillLatest()) {
        QList<StorageFolder> own;
        own.append(staged.Folder);
        co_await RemoveStaged(std::move(own));
        co_return;
    }
    DataPackage package;
    QList<platform::StorageItem> items;
    items.append(staged.File);
    package.SetStorageItems(std::move(items));
    package.Properties().insert(AvProperty, property);
    Clipboard::SetContent(package);
    // Older copies are on no clipboard any more.
    co_await RemoveStaged(StagedCopiesBut(copyId));
}

QCoro::Task<QByteArray> ImageEditor::ConvertWb(platform::WriteableBitmap bitmap) {
    if (bitmap.isNull())
        co_return QByteArray();
    auto encode = [bitmap] { return platform::EncodeImage(bitmap, platform::ImageFormat::Png, PngDpi); };
    co_return co_await QtConcurrent::run(std::move(encode));
}

QCoro::Task<void> ImageEditor::AddItemsFromClipboard() {
    QPointer<ImageEditor> self(this);
    const DataPackageView view = Clipboard::GetContent();
    if (view.Contains(StandardDataFormats::Text)) {
        // A note being edited takes the paste into its text box itself.
        if (IsEditingItem())
            co_return;
        co_await AddNoteFromClipboardAsync();
        co_return;
    }
    if (view.Contains(StandardDataFormats::Bitmap)) {
        co_await AddImageFromClipboardAsync(false);
        co_return;
    }
    if (!view.Contains(StandardDataFormats::StorageItems))
        co_return;
    const QList<platform::StorageItem> items = co_await view.GetStorageItemsAsync();
    for (const platform::StorageItem& entry : items) {
        const auto* found = std::get_if<StorageFile>(&entry);
        if (!found || !self)
            continue;
        const StorageFile file = *found;
        const QString extension = file.FileType().mid(1).toLower();
        switch (ContentTypeUtils::GetTypeForExt(extension)) {
        case ImageLayerContentType::Image: {
            const WriteableBitmap bitmap = co_await ImageUtils::LoadWritableBitmapAsync(file);
            if (bitmap.isNull() || !self)
                break;
            co_await AddNewImageToPage(bitmap, ImageUtils::GetImageScale(bitmap.width(), bitmap.height()), 0);
            break;
        }
        case ImageLayerContentType::AV:
            co_await AddNewAvToPage(file);
            break;
        case ImageLayerContentType::Note:
        case ImageLayerContentType::Unknown:
            break;
        }
    }
}

QCoro::Task<void> ImageEditor::AddNoteFromClipboardAsync() {
    QPointer<ImageEditor> self(this);
    const DataPackageView view = Clipboard::GetContent();
    const QString text = co_await view.GetTextAsync();
    if (!self)
        co_return;
    const auto property = view.Properties().find(NoteProperty);
    const auto note = property != view.Properties().end() ? ParseNote(*property) : std::nullopt;
    // Awaited, so the paste is over when the note is on the page.
    if (note) {
        co_await PasteNoteAsync(text, note->Scale, note->Rotation, note->Width, note->Height, note->Color, false);
        co_return;
    }
    co_await PasteNoteAsync(text, 1.0f, 0.0f, Global::NewNoteWidth, Global::NewNoteHeight,
                            ColorUtils::NoteBackground(QStringLiteral("yellow")), true);
}

QCoro::Task<void> ImageEditor::AddImageFromClipboardAsync(bool useDisplayScale) {
    QPointer<ImageEditor> self(this);
    float scale = 1.0f;
    const DataPackageView view = Clipboard::GetContent();
    if (!view.Contains(StandardDataFormats::Bitmap))
        co_return;
    const QByteArray bytes = co_await view.GetBitmapAsync();
    if (bytes.isEmpty())
        co_return;
    // The decoder refuses oversized pictures from their header, before any pixel is read.
    auto decode = [bytes] { return platform::DecodeImage(bytes); };
    const WriteableBitmap bitmap = co_await QtConcurrent::run(std::move(decode));
    if (bitmap.isNull()) {
        qCDebug(lcItemClipboard) << "the picture on the clipboard cannot be read or is too large";
        co_return;
    }
    if (!self)
        co_return;
    if (useDisplayScale)
        scale = ImageUtils::GetDisplayScale();
    float rotation = 0;
    const auto property = view.Properties().find(ImageProperty);
    if (property != view.Properties().end()) {
        if (const auto image = ParseImage(*property, scale)) {
            scale = image->Scale;
            rotation = image->Rotation;
        }
    }
    co_await AddNewImageToPage(bitmap, scale, rotation);
}

} // namespace mq
