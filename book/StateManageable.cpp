/*
 * Forwards state records to the Recorder, if one is set: a user change is recorded as Undo, a
 * replayed change under the opposite type.
 */
#include "book/StateManageable.h"

namespace mq {

void StateManageable::StateChange(const StateChangeEventArgs&) {}

void StateManageable::RecordFromUserChange(std::shared_ptr<StateRecord> record) {
    if (Recorder)
        Recorder->RecordState(std::move(record), StateRecordType::Undo);
}

void StateManageable::RecordFromStateChange(std::shared_ptr<StateRecord> record, StateRecordType type) {
    if (!Recorder)
        return;
    // Undo becomes Redo, and any other type becomes Undo.
    const StateRecordType opposite = type == StateRecordType::Undo ? StateRecordType::Redo : StateRecordType::Undo;
    Recorder->RecordState(std::move(record), opposite);
}

} // namespace mq
