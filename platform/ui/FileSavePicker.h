#pragma once

#include "platform/storage/StorageItems.h"
#include "platform/ui/FileOpenPicker.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

namespace mq::platform {

// Lets the user name a file to write. The dialog is window-modal over the
// parent's window and is awaited, never run in a nested event loop.
class FileSavePicker {
public:
    // Stands in for the user in tests: sees the picker's settings and answers
    // with a path, or none for a cancelled dialog. The answer gets its
    // extension as a typed name does, from the first choice.
    using Answerer = std::function<std::optional<QString>(const FileSavePicker&)>;

    explicit FileSavePicker(QWidget* parent = nullptr) : _parent(parent) {}

    PickerLocationId SuggestedStartLocation = PickerLocationId::Unspecified;
    // Display name and its extensions with their dot: {"Tavrel Marqueboard File", {".mq"}}.
    QList<std::pair<QString, QStringList>> FileTypeChoices;
    // Without extension; directory parts are not taken.
    QString SuggestedFileName;

    // The folder the dialog opens in: the suggested location when it exists, else the home folder.
    QString StartFolder() const;
    // One dialog filter per choice ("Tavrel Marqueboard File (*.mq)"); choices without a plain extension are left out.
    QStringList NameFilters() const;
    // The path with the first extension of the choice appended when it ends in none of them.
    QString WithExtension(const QString& path, int choiceIndex) const;

    // The file to write; none when the user cancels or the dialog goes away.
    // A chosen file that exists has been confirmed for replacing. The picker
    // itself may be destroyed while the dialog is open.
    QCoro::Task<std::optional<StorageFile>> PickSaveFileAsync();

    // nullptr brings the real dialog back.
    static void SetAnswererForTesting(Answerer answerer);

private:
    QPointer<QWidget> _parent;
};

} // namespace mq::platform
