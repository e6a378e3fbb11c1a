/*
 * Keeps two stacks of records, the newest at the back of each list, and hands one record at a time
 * to the subscribers of a signal. Nothing here moves a record from one stack to the other: a
 * subscriber that wants the step to be reversible has to record the replaced state itself while it
 * handles the signal.
 */
#include "book/StateRecorder.h"

#include <QMetaMethod>

namespace mq {

namespace {
QString PeekPageId(const QList<std::shared_ptr<StateRecord>>& stack) {
    // Empty but not null: callers compare it with page ids.
    return stack.isEmpty() ? QStringLiteral("") : stack.back()->PageId;
}
} // namespace

void StateRecorder::RecordState(std::shared_ptr<StateRecord> record, StateRecordType type) {
    if (!record)
        return;
    (type == StateRecordType::Undo ? _undo : _redo).push_back(std::move(record));
}

void StateRecorder::Undo() {
    Apply(_undo, StateRecordType::Undo);
}

void StateRecorder::Redo() {
    Apply(_redo, StateRecordType::Redo);
}

void StateRecorder::Apply(QList<std::shared_ptr<StateRecord>>& stack, StateRecordType type) {
    if (stack.isEmpty())
        return;
    StateChangeEventArgs args{stack.takeLast(), type};
    // Looked up once and shared by all recorders, since the signal belongs to the class.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&StateRecorder::OnStateChange);
    if (!isSignalConnected(signal))
        return;
    emit OnStateChange(args);
}

QString StateRecorder::PeekUndoPageId() const {
    return PeekPageId(_undo);
}

QString StateRecorder::PeekRedoPageId() const {
    return PeekPageId(_redo);
}

void StateRecorder::Clear() {
    _undo.clear();
    _redo.clear();
}

void StateRecorder::RemoveForPageId(const QString& pageId) {
    const auto samePage = [&pageId](const std::shared_ptr<StateRecord>& record) { return record->PageId == pageId; };
    _undo.removeIf(samePage);
    _redo.removeIf(samePage);
}

} // namespace mq
