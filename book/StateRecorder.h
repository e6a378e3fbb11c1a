#pragma once

#include "book/StateRecord.h"

#include <QList>
#include <QObject>
#include <QString>

namespace mq {

struct StateChangeEventArgs {
    std::shared_ptr<StateRecord> Record;
    StateRecordType Type = StateRecordType::Undo;
};

// The undo and redo stacks of the whole book. The recorder only keeps records
// and hands them over: it never looks up the page or the item a record names,
// so a record that outlives them is simply passed on like any other.
class StateRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void RecordState(std::shared_ptr<StateRecord> record, StateRecordType type);

    // Takes the top record off its stack and raises OnStateChange with it; the
    // record is popped first, so subscribers may record the state they replace.
    // With no subscriber the record is dropped. An empty stack does nothing.
    void Undo();
    void Redo();

    // The page of the top record; "" when the stack is empty.
    QString PeekUndoPageId() const;
    QString PeekRedoPageId() const;

    void Clear();
    // Drops every record of that page (exact match) from both stacks; the
    // others keep their order.
    void RemoveForPageId(const QString& pageId);

    int UndoCount() const { return static_cast<int>(_undo.size()); }
    int RedoCount() const { return static_cast<int>(_redo.size()); }
    // Bottom to top.
    const QList<std::shared_ptr<StateRecord>>& UndoRecords() const { return _undo; }
    const QList<std::shared_ptr<StateRecord>>& RedoRecords() const { return _redo; }

signals:
    void OnStateChange(const mq::StateChangeEventArgs& e);

private:
    void Apply(QList<std::shared_ptr<StateRecord>>& stack, StateRecordType type);

    QList<std::shared_ptr<StateRecord>> _undo;
    QList<std::shared_ptr<StateRecord>> _redo;
};

} // namespace mq
