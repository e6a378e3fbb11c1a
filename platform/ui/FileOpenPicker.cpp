/*
 * Asks for one existing file and turns the answer into a StorageFile. The settings are read when
 * picking starts: the location becomes a start folder, the extensions a name filter, and both go
 * to a new QFileDialog that AwaitChosenPath opens and waits for. An installed test answerer takes
 * the dialog's place entirely, and an empty path counts as no file on either route.
 */
#include "platform/ui/FileOpenPicker.h"

#include "platform/ui/FileDialogAnswer.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>

namespace mq::platform {

namespace {

// Holds the one answerer shared by all pickers; while it is empty, picking shows the real dialog.
FileOpenPicker::Answerer& TestAnswerer() {
    static FileOpenPicker::Answerer answerer;
    return answerer;
}

// ComputerFolder has no value here because StartFolder answers it with the root path before
// asking.
std::optional<QStandardPaths::StandardLocation> StandardLocation(PickerLocationId location) {
    switch (location) {
    case PickerLocationId::DocumentsLibrary:
        return QStandardPaths::DocumentsLocation;
    case PickerLocationId::Desktop:
        return QStandardPaths::DesktopLocation;
    case PickerLocationId::Downloads:
        return QStandardPaths::DownloadLocation;
    case PickerLocationId::MusicLibrary:
        return QStandardPaths::MusicLocation;
    case PickerLocationId::PicturesLibrary:
        return QStandardPaths::PicturesLocation;
    case PickerLocationId::VideosLibrary:
        return QStandardPaths::MoviesLocation;
    case PickerLocationId::ComputerFolder:
    case PickerLocationId::Unspecified:
        break;
    }
    return std::nullopt;
}

} // namespace

void FileOpenPicker::SetAnswererForTesting(Answerer answerer) {
    TestAnswerer() = std::move(answerer);
}

QString FileOpenPicker::StartFolder() const {
    if (SuggestedStartLocation == PickerLocationId::ComputerFolder)
        return QDir::rootPath();
    if (const auto location = StandardLocation(SuggestedStartLocation)) {
        const QString folder = QStandardPaths::writableLocation(*location);
        // writableLocation may return an empty string or name a folder that was not created yet;
        // both fall through to the home folder.
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    }
    return QDir::homePath();
}

// For example, " .jpg", "png" and ".tar.gz" give "*.jpg *.png": the first is trimmed, the second
// needs no dot, and the third is skipped for its inner dot. Duplicates are compared with case, so
// ".JPG" beside ".jpg" stays as a second pattern.
QString FileOpenPicker::NameFilter() const {
    QStringList patterns;
    for (QString type : FileTypeFilter) {
        type = type.trimmed();
        // A lone star outweighs the rest of the list, wherever it stands in it.
        if (type == QLatin1String("*"))
            return QStringLiteral("*");
        // Only plain extensions: a pattern character would widen what is offered.
        if (type.startsWith(QLatin1Char('.')))
            type.remove(0, 1);
        if (type.isEmpty() || type.contains(QRegularExpression(QStringLiteral("[^\\w-]"))))
            continue;
        const QString pattern = QStringLiteral("*.") + type;
        if (!patterns.contains(pattern))
            patterns.append(pattern);
    }
    return patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
}

QCoro::Task<std::optional<StorageFile>> FileOpenPicker::PickSingleFileAsync() {
    if (const Answerer& answerer = TestAnswerer()) {
        const std::optional<QString> path = answerer(*this);
        std::optional<StorageFile> file;
        if (path && !path->isEmpty())
            file.emplace(*path);
        co_return file;
    }

    // Everything the dialog needs is taken now: the picker may be gone once it answers.
    auto* dialog = new QFileDialog(_parent ? _parent->window() : nullptr);
    // Window modality needs a parent window to block, so a picker without one blocks the whole
    // application instead.
    dialog->setWindowModality(_parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setViewMode(ViewMode == PickerViewMode::Thumbnail ? QFileDialog::List : QFileDialog::Detail);
    dialog->setDirectory(StartFolder());
    dialog->setNameFilter(NameFilter());

    // The picker's members must not be read from here on; only locals of the coroutine survive the
    // wait for certain.
    const std::optional<QString> path = co_await AwaitChosenPath(dialog);
    std::optional<StorageFile> file;
    if (path && !path->isEmpty())
        file.emplace(*path);
    co_return file;
}

} // namespace mq::platform
