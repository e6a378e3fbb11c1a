#pragma once

#include "platform/storage/StorageItems.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>

namespace mq {

// What a crash can leave in the application's local folder, and what the
// working folder holds that no document may carry. Every name the sweep
// removes or the export leaves out is matched here and nowhere else.
namespace WorkingFolderLeftovers {

// An import unpacks beside "WorkBook" into ImportFolderPrefix + six letters
// or digits, and, where folders cannot be exchanged in one step, moves the
// previous working folder to PreviousFolderPrefix + six letters or digits.
inline const QString ImportFolderPrefix = QStringLiteral(".WorkBook.import-");
inline const QString PreviousFolderPrefix = QStringLiteral(".WorkBook.previous-");
// An atomic write fills "." + the target's name (cut to fit) + WriteTemporaryInfix
// + six letters or digits beside its target, then renames it over the target.
inline const QString WriteTemporaryInfix = QStringLiteral(".tmp-");

bool IsImportFolder(QStringView name);
bool IsPreviousFolder(QStringView name);
bool IsWriteTemporary(QStringView name);
// Ink that could not be read, kept beside its page for the person to recover
// (named as DrawingPersistence sets it aside): it stays in the working folder
// but never travels with a document.
bool IsSetAsideInk(QStringView name);
// A file of the working folder that a document leaves out.
bool IsKeptOutOfDocument(QStringView name);

// Tidies local after a crash. Import staging folders are deleted; when
// "WorkBook" is missing because a crash came between moving it aside and
// moving the import in, the previous working folder is put back instead.
// Temporaries of interrupted writes anywhere inside "WorkBook" are deleted.
// Nothing else is touched, set-aside ink least of all. Never throws: what
// cannot be tidied is logged and left.
void SweepNow(const platform::StorageFolder& local);
// SweepNow on the application's local folder, through the working folder's
// write queue. Call once the single-instance lock is held, before the book loads.
QCoro::Task<void> Sweep();

} // namespace WorkingFolderLeftovers

} // namespace mq
