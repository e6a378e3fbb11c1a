#pragma once

#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace mq::platform {

enum class PickerViewMode { List, Thumbnail };

enum class PickerLocationId {
    Unspecified,
    DocumentsLibrary,
    ComputerFolder,
    Desktop,
    Downloads,
    MusicLibrary,
    PicturesLibrary,
    VideosLibrary,
};

// Lets the user choose one existing file. The dialog is window-modal over the
// parent's window and is awaited, never run in a nested event loop.
class FileOpenPicker {
public:
    // Stands in for the user in tests: sees the picker's settings and answers
    // with a path, or none for a cancelled dialog.
    using Answerer = std::function<std::optional<QString>(const FileOpenPicker&)>;

    explicit FileOpenPicker(QWidget* parent = nullptr) : _parent(parent) {}

    PickerViewMode ViewMode = PickerViewMode::List;
    PickerLocationId SuggestedStartLocation = PickerLocationId::Unspecified;
    // Extensions with their dot (".jpg"); "*" or an empty list offers every file.
    QStringList FileTypeFilter;

    // The folder the dialog opens in: the suggested location when it exists, else the home folder.
    QString StartFolder() const;
    // The dialog's name filter made from FileTypeFilter ("*.jpg *.png").
    QString NameFilter() const;

    // The chosen file; none when the user cancels or the dialog goes away.
    // The picker itself may be destroyed while the dialog is open.
    QCoro::Task<std::optional<StorageFile>> PickSingleFileAsync();

    // nullptr brings the real dialog back.
    static void SetAnswererForTesting(Answerer answerer);

private:
    QPointer<QWidget> _parent;
};

} // namespace mq::platform
