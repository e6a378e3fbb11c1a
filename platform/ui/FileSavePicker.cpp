#include "platform/ui/FileSavePicker.h"

#include "platform/ui/FileDialogAnswer.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

namespace mq::platform {

namespace {

FileSavePicker::Answerer& TestAnswerer() {
    static FileSavePicker::Answerer answerer;
    return answerer;
}

using Choice = std::pair<QString, QStringList>;

// The choices with their plain extensions only (".mq"): a pattern character
// would widen what the filter shows. Choices left without one are dropped.
QList<Choice> PlainChoices(const QList<Choice>& choices) {
    static const QRegularExpression notPlain(QStringLiteral("[^\\w-]"));
    QList<Choice> plain;
    for (const auto& [name, extensions] : choices) {
        QStringList kept;
        for (QString extension : extensions) {
            extension = extension.trimmed();
            if (extension.startsWith(QLatin1Char('.')))
                extension.remove(0, 1);
            if (extension.isEmpty() || extension.contains(notPlain))
                continue;
            extension.prepend(QLatin1Char('.'));
            if (!kept.contains(extension, Qt::CaseInsensitive))
                kept.append(extension);
        }
        if (!kept.isEmpty())
            plain.append({name.trimmed(), kept});
    }
    return plain;
}

QStringList Filters(const QList<Choice>& plain) {
    QStringList filters;
    for (const auto& [name, extensions] : plain) {
        QStringList patterns;
        for (const QString& extension : extensions)
            patterns.append(QLatin1Char('*') + extension);
        filters.append(QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

// Document names differ only in letter case on some systems: ".MQ" counts as ".mq".
QString AppendExtension(const QString& path, const QList<Choice>& plain, int choiceIndex) {
    if (choiceIndex < 0 || choiceIndex >= plain.size() || QFileInfo(path).fileName().isEmpty())
        return path;
    const QStringList& extensions = plain.at(choiceIndex).second;
    for (const QString& extension : extensions) {
        if (path.endsWith(extension, Qt::CaseInsensitive) && path.size() > extension.size())
            return path;
    }
    return path + extensions.first();
}

// A save dialog that gives a typed name its extension before the dialog
// checks for an existing file, so the replace question is about the file that
// will actually be written.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget* parent, QList<Choice> plain) : QFileDialog(parent), _plain(std::move(plain)) {}

    int ChoiceIndex() const { return static_cast<int>(Filters(_plain).indexOf(selectedNameFilter())); }
    QString Completed(const QString& path) const { return AppendExtension(path, _plain, ChoiceIndex()); }

    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString completed = Completed(files.first());
            if (completed != files.first())
                selectFile(completed);
        }
        QFileDialog::accept();
    }

private:
    QList<Choice> _plain;
};

std::optional<StorageFile> ToFile(const std::optional<QString>& path) {
    std::optional<StorageFile> file;
    if (path && !QFileInfo(*path).fileName().isEmpty())
        file.emplace(*path);
    return file;
}

} // namespace

void FileSavePicker::SetAnswererForTesting(Answerer answerer) {
    TestAnswerer() = std::move(answerer);
}

QString FileSavePicker::StartFolder() const {
    FileOpenPicker locations;
    locations.SuggestedStartLocation = SuggestedStartLocation;
    return locations.StartFolder();
}

QStringList FileSavePicker::NameFilters() const {
    return Filters(PlainChoices(FileTypeChoices));
}

QString FileSavePicker::WithExtension(const QString& path, int choiceIndex) const {
    return AppendExtension(path, PlainChoices(FileTypeChoices), choiceIndex);
}

QCoro::Task<std::optional<StorageFile>> FileSavePicker::PickSaveFileAsync() {
    if (const Answerer& answerer = TestAnswerer()) {
        std::optional<QString> path = answerer(*this);
        if (path && !path->isEmpty())
            path = WithExtension(*path, 0);
        std::optional<StorageFile> file = ToFile(path);
        co_return file;
    }

    // Everything the dialog needs is taken now: the picker may be gone once it answers.
    auto* dialog = new SaveDialog(_parent ? _parent->window() : nullptr, PlainChoices(FileTypeChoices));
    dialog->setWindowModality(_parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters();
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    dialog->setDirectory(StartFolder());
    // Only a name is suggested: a name read from a document must not move the dialog elsewhere.
    const QString name = SuggestedFileName.section(QLatin1Char('/'), -1).trimmed();
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
        dialog->selectFile(QDir(StartFolder()).filePath(name));

    // A native dialog does not pass through SaveDialog::accept.
    const auto complete = [dialog](const QString& chosen) { return dialog->Completed(chosen); };
    const std::optional<QString> path = co_await AwaitChosenPath(dialog, complete);
    std::optional<StorageFile> file = ToFile(path);
    co_return file;
}

} // namespace mq::platform
