#pragma once

#include "book/StateRecorder.h"

namespace mq {

// A service whose changes can be undone: it records the state a user change
// replaces, and puts recorded states back when the recorder hands them over
// (connect the recorder's OnStateChange to StateChange).
//
// Applying a record must be harmless when the page or the item it names no
// longer exists: a new change does not clear the redo stack, so redo records
// can outlive what they name. Such a record is dropped without a change.
// Nobody applies ImageMoved or TextChanged records; once popped they leave
// the history.
class StateManageable {
public:
    virtual ~StateManageable() = default;

    StateRecorder* Recorder = nullptr;

    virtual void StateChange(const StateChangeEventArgs& e);

    // The state before a user change: pushed for undo; the redo stack stays.
    void RecordFromUserChange(std::shared_ptr<StateRecord> record);
    // The state an undo (or redo) is about to replace: pushed for the opposite
    // direction, so the change can be done again (or undone again).
    void RecordFromStateChange(std::shared_ptr<StateRecord> record, StateRecordType type);
};

} // namespace mq
