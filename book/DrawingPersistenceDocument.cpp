// The document file of DrawingPersistence: the working folder as a zip archive.
#include "book/DrawingPersistence.h"
#include "book/RecordXml.h"
#include "book/WorkingFolderLeftovers.h"
#include "book/ZipTasks.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDocument, "mq.document")

namespace mq {

using platform::Failure;
using platform::StorageFile;
using platform::StorageFolder;

namespace {

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool ItemExists(const QString& path) {
    struct stat st {};
    return ::lstat(Encoded(path).constData(), &st) == 0;
}

// 0 or the errno; never replaces what is at to.
int RenameNoReplace(const QString& from, const QString& to) {
    if (::renameat2(AT_FDCWD, Encoded(from).constData(), AT_FDCWD, Encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (ItemExists(to))
        return EEXIST;
    return ::rename(Encoded(from).constData(), Encoded(to).constData()) == 0 ? 0 : errno;
}

QString UnusedName(const StorageFolder& parent, const QString& prefix) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QString name = prefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
        if (!ItemExists(parent.Path() + u'/' + name))
            return name;
    }
}

// The folder a document is unpacked into, beside the working folder so that
// it can take its place by a rename. Whatever it holds when it goes out of
// scope is deleted: a failed import's files, or after the swap the previous
// working folder.
class ImportFolder {
public:
    explicit ImportFolder(const StorageFolder& local) {
        for (int attempt = 0;; ++attempt) {
            try {
                _folder = local.CreateFolder(UnusedName(local, WorkingFolderLeftovers::ImportFolderPrefix),
                                             platform::CreationCollisionOption::FailIfExists);
                return;
            } catch (const Failure&) {
                if (attempt == 10)
                    throw;
            }
        }
    }
    ~ImportFolder() {
        if (!ItemExists(_folder.Path()))
            return;
        try {
            _folder.Delete();
        } catch (...) {
            qCWarning(lcDocument) << "could not remove" << _folder.Path() << platform::CurrentExceptionText();
        }
    }
    ImportFolder(const ImportFolder&) = delete;
    ImportFolder& operator=(const ImportFolder&) = delete;

    const StorageFolder& Folder() const { return _folder; }

private:
    StorageFolder _folder;
};

// An empty record is what a new book leaves, and the loader starts a new book
// from it; a record that is there but cannot be read is refused.
void CheckBookRecord(const StorageFolder& unpacked, const QString& document) {
    const auto record = unpacked.TryGetFile(DrawingPersistence::DrawingBookDataFileName);
    if (!record)
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened: it holds no book record (%2).")
                          .arg(document, DrawingPersistence::DrawingBookDataFileName));
    QString fault;
    qsizetype pages = 0;
    try {
        const QByteArray xml = record->ReadAll(RecordXml::MaxRecordBytes);
        if (!xml.isEmpty())
            if (const auto read = RecordXml::ReadDrawingBookData(xml))
                pages = read->PageOrder.size();
    } catch (const Failure& failure) {
        fault = failure.Message();
    }
    if (!fault.isEmpty())
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened. %2").arg(document, fault));
    // Loading makes a folder and files for every page listed, present or not.
    if (pages > DrawingBook::MaxPages)
        throw Failure(QStringLiteral("The document \"%1\" cannot be opened: its book lists %2 pages, more than the "
                                     "%3 a book can hold.")
                          .arg(document)
                          .arg(pages)
                          .arg(DrawingBook::MaxPages));
}

// Puts the unpacked folder in place of the working folder. The previous one
// is moved into the import folder's place, which deletes it on the way out.
void SwapIn(const StorageFolder& local, const ImportFolder& imported) {
    const QString workBook = local.Path() + u'/' + DrawingPersistence::WorkBookFolderName;
    const QString staged = imported.Folder().Path();
    const auto fail = [](int error) {
        return Failure(
            QStringLiteral("The document could not replace the working folder (%1).").arg(qt_error_string(error)));
    };

    if (!ItemExists(workBook)) {
        if (ZipTasks::Faulted(ZipTasks::Fault::MoveInImport, workBook))
            throw fail(errno);
        if (const int error = RenameNoReplace(staged, workBook))
            throw fail(error);
        platform::SyncFolder(local.Path());
        return;
    }

    // One exchange leaves no moment without a working folder, even after a crash.
    if (!ZipTasks::Faulted(ZipTasks::Fault::ExchangeFolders, workBook) &&
        ::renameat2(AT_FDCWD, Encoded(staged).constData(), AT_FDCWD, Encoded(workBook).constData(), RENAME_EXCHANGE) ==
            0) {
        platform::SyncFolder(local.Path());
        return;
    }

    // Without the exchange: the previous folder steps aside, and comes back
    // when the new one cannot take its name.
    const QString backup = local.Path() + u'/' + UnusedName(local, WorkingFolderLeftovers::PreviousFolderPrefix);
    if (ZipTasks::Faulted(ZipTasks::Fault::MoveAsideWorkBook, workBook))
        throw fail(errno);
    if (const int error = RenameNoReplace(workBook, backup))
        throw fail(error);
    int error = ZipTasks::Faulted(ZipTasks::Fault::MoveInImport, workBook) ? errno : RenameNoReplace(staged, workBook);
    if (error != 0) {
        if (RenameNoReplace(backup, workBook) != 0)
            throw Failure(QStringLiteral("The document could not replace the working folder (%1); the previous "
                                         "working folder is kept as \"%2\".")
                              .arg(qt_error_string(error), backup));
        throw fail(error);
    }
    platform::SyncFolder(local.Path());
    try {
        StorageFolder(backup).Delete();
    } catch (...) {
        qCWarning(lcDocument) << "the previous working folder stays as" << backup << platform::CurrentExceptionText();
    }
}

void ImportDocument(const StorageFile& file) {
    // Checked and read through before anything changes.
    const ZipReader archive = ZipTasks::OpenZipArchive(file);
    const StorageFolder local = platform::ApplicationData::LocalFolder();
    const ImportFolder imported(local);
    ZipTasks::UnZipFileHelper(archive, imported.Folder());
    CheckBookRecord(imported.Folder(), archive.Path());
    SwapIn(local, imported);
}

} // namespace

QCoro::Task<void> DrawingPersistence::ExportDrawingBook(StorageFile file) {
    co_await Queue().Drain();
    const StorageFolder workBook = co_await GetWorkBookFolder();
    co_await ZipTasks::ZipFolder(workBook, file);
}

QCoro::Task<void> DrawingPersistence::ImportDrawingbook(StorageFile file) {
    co_await Queue().Drain();
    auto job = [file] { ImportDocument(file); };
    co_await Queue().Run(std::move(job));
}

} // namespace mq
