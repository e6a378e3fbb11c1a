#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace mq::platform {

// Replaces the file at path with data so that a failure, a crash or a power
// cut at any moment leaves either the old file or the new one, whole: a
// temporary file beside the target is written, flushed and fsynced, renamed
// over the target, and the folder is fsynced. Throws Failure on any error;
// the temporary file is removed and the old file is untouched.
void AtomicWrite(const QString& path, QByteArrayView data);

// Replaces the file at target with a copy of the file at source, with the
// same guarantees: a failed copy never leaves a partial target behind.
void AtomicCopy(const QString& source, const QString& target);

// Makes a rename or a new entry in the folder survive a power cut. The change
// itself has already happened, so a folder that cannot be synced is no error.
void SyncFolder(const QString& folder);

enum class AtomicWriteStage { Open, Write, Sync, Rename };

// Tests only: a hook asked before each stage; returning true makes that
// stage fail as if the system had refused it. Pass an empty function to clear.
void SetAtomicWriteFaultForTesting(std::function<bool(AtomicWriteStage, const QString& path)> fault);

// Tests only: told just before each rename with the target's absolute path
// and the SHA-256 of the content about to replace it, so a crash test can
// tell the old file from the new one. It runs on the writing thread; a kill
// after it returns may still leave the old file. Pass an empty function to clear.
void SetAtomicWriteCommitObserverForTesting(
    std::function<void(const QString& path, const QByteArray& sha256)> observer);

} // namespace mq::platform
