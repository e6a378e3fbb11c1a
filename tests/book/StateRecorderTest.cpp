/*
 * Drives the undo and redo stacks of StateRecorder and checks what they hold, what subscribers are
 * handed and which stack StateManageable picks. The main test takes one recorder through a table
 * of steps: popping a record raises OnStateChange, the Applier notes it and records it back, and
 * it lands on the opposite stack. The steps share that recorder, so their order matters. Later
 * tests cover several subscribers, empty stacks and what the image and ink records store.
 */
#include "book/StateRecorder.h"

#include "book/StateManageable.h"
#include "platform/ink/InkStrokeBuilder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace mq {
namespace {

// Applies a record by recording it back for the other direction, as a
// service recording the state it replaces would, and notes what it applied.
class Applier : public StateManageable {
public:
    QStringList applied;
    std::map<const StateRecord*, QString>* names = nullptr;

    void StateChange(const StateChangeEventArgs& e) override {
        applied << (e.Type == StateRecordType::Undo ? "undo " : "redo ") + names->at(e.Record.get());
        // e.Type is the direction being applied, not the target stack: a record popped by Undo
        // goes to redo, and one popped by Redo goes back to undo.
        RecordFromStateChange(e.Record, e.Type);
    }
};

QStringList Names(const QList<StateRecordPtr>& stack, const std::map<const StateRecord*, QString>& names) {
    QStringList list;
    for (const StateRecordPtr& record : stack)
        list << names.at(record.get());
    return list;
}

enum class Op { Change, RecordRedo, Undo, Redo, RemovePage, Clear, Unsubscribe };

struct Step {
    Op op;
    // The record's name for Change and RecordRedo, the page for RemovePage.
    QString arg{};
    QString page{};
    // What the subscriber was handed, if anything.
    QString applied{};
    // Bottom to top.
    QStringList undo{};
    // A field that a step omits stays empty, which is an expectation as well: no .redo means the
    // redo stack must be empty after the step.
    QStringList redo{};
};

TEST(StateRecorder, StacksFollowEachOperation) {
    // Each row starts from the stacks the row before it left. RemovePage "A" finds undo a1, b2, a3
    // and redo a2, b1, and takes page A's records out of both, leaving b2 and b1. "C" matches no
    // record and "a" differs in case, so neither removes anything.
    const std::vector<Step> steps = {
        {.op = Op::Change, .arg = "a1", .page = "A", .undo = {"a1"}},
        {.op = Op::Change, .arg = "b1", .page = "B", .undo = {"a1", "b1"}},
        {.op = Op::Change, .arg = "a2", .page = "A", .undo = {"a1", "b1", "a2"}},
        {.op = Op::Undo, .applied = "undo a2", .undo = {"a1", "b1"}, .redo = {"a2"}},
        {.op = Op::Undo, .applied = "undo b1", .undo = {"a1"}, .redo = {"a2", "b1"}},
        // A new change after two undos leaves the redo records in place.
        {.op = Op::Change, .arg = "b2", .page = "B", .undo = {"a1", "b2"}, .redo = {"a2", "b1"}},
        {.op = Op::Redo, .applied = "redo b1", .undo = {"a1", "b2", "b1"}, .redo = {"a2"}},
        {.op = Op::Undo, .applied = "undo b1", .undo = {"a1", "b2"}, .redo = {"a2", "b1"}},
        {.op = Op::Change, .arg = "a3", .page = "A", .undo = {"a1", "b2", "a3"}, .redo = {"a2", "b1"}},
        {.op = Op::RemovePage, .arg = "C", .undo = {"a1", "b2", "a3"}, .redo = {"a2", "b1"}},
        {.op = Op::RemovePage, .arg = "a", .undo = {"a1", "b2", "a3"}, .redo = {"a2", "b1"}},
        {.op = Op::RemovePage, .arg = "A", .undo = {"b2"}, .redo = {"b1"}},
        {.op = Op::Redo, .applied = "redo b1", .undo = {"b2", "b1"}},
        {.op = Op::Redo, .undo = {"b2", "b1"}},
        {.op = Op::Undo, .applied = "undo b1", .undo = {"b2"}, .redo = {"b1"}},
        {.op = Op::Clear},
        {.op = Op::Undo},
        {.op = Op::Change, .arg = "a4", .page = "A", .undo = {"a4"}},
        {.op = Op::RecordRedo, .arg = "b3", .page = "B", .undo = {"a4"}, .redo = {"b3"}},
        // With nobody to apply them, popped records are gone.
        {.op = Op::Unsubscribe, .undo = {"a4"}, .redo = {"b3"}},
        {.op = Op::Undo, .redo = {"b3"}},
        {.op = Op::Redo},
    };

    StateRecorder recorder;
    // Keyed by address, which may be reused once a record has left both stacks. Assigning the
    // entry whenever a record is made replaces such a stale name.
    std::map<const StateRecord*, QString> names;
    std::map<QString, QString> pageOf;
    Applier applier;
    applier.Recorder = &recorder;
    applier.names = &names;
    // The receiver of the connection, so that Unsubscribe can cut it by naming this object.
    // Declared after the applier, it is destroyed first, which ends the connection while the
    // applier still exists.
    QObject context;
    QObject::connect(&recorder, &StateRecorder::OnStateChange, &context,
                     [&applier](const StateChangeEventArgs& e) { applier.StateChange(e); });

    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i + 1);
        applier.applied.clear();
        switch (step.op) {
        case Op::Change:
        case Op::RecordRedo: {
            auto record = std::make_shared<StateRecord>(StateRecorded::InkStroke, step.page);
            names[record.get()] = step.arg;
            pageOf[step.arg] = step.page;
            if (step.op == Op::Change)
                applier.RecordFromUserChange(record);
            else
                recorder.RecordState(record, StateRecordType::Redo);
            break;
        }
        case Op::Undo:
            recorder.Undo();
            break;
        case Op::Redo:
            recorder.Redo();
            break;
        case Op::RemovePage:
            recorder.RemoveForPageId(step.arg);
            break;
        case Op::Clear:
            recorder.Clear();
            break;
        case Op::Unsubscribe:
            // Null for the signal and the slot matches any, so this drops every connection from
            // the recorder to context.
            QObject::disconnect(&recorder, nullptr, &context, nullptr);
            break;
        }
        // No applied text must mean no call at all, so it becomes an empty list and not a list of
        // one empty string.
        EXPECT_EQ(applier.applied, step.applied.isEmpty() ? QStringList() : QStringList{step.applied});
        EXPECT_EQ(Names(recorder.UndoRecords(), names), step.undo);
        EXPECT_EQ(Names(recorder.RedoRecords(), names), step.redo);
        EXPECT_EQ(recorder.UndoCount(), step.undo.size());
        EXPECT_EQ(recorder.RedoCount(), step.redo.size());
        // The peeked page is that of the top record, the last in the list: with undo a1, b1, a2 it
        // is "A". Empty and null strings compare equal here, so a separate test tells them apart.
        EXPECT_EQ(recorder.PeekUndoPageId(), step.undo.isEmpty() ? "" : pageOf[step.undo.back()]);
        EXPECT_EQ(recorder.PeekRedoPageId(), step.redo.isEmpty() ? "" : pageOf[step.redo.back()]);
    }
}

TEST(StateRecorder, SubscribersAreCalledInConnectionOrderWithTheSameArgs) {
    StateRecorder recorder;
    // Held here too, so the raw pointers compared below stay valid after the recorder has popped
    // its own references.
    const auto undone = std::make_shared<StateRecord>(StateRecorded::Background, "A");
    const auto redone = std::make_shared<ImageAddRecord>();
    recorder.RecordState(undone, StateRecordType::Undo);
    recorder.RecordState(redone, StateRecordType::Redo);
    std::vector<std::tuple<int, StateRecord*, StateRecordType>> calls;
    for (int subscriber = 0; subscriber < 3; ++subscriber) {
        QObject::connect(&recorder, &StateRecorder::OnStateChange, [&calls, subscriber](const StateChangeEventArgs& e) {
            calls.emplace_back(subscriber, e.Record.get(), e.Type);
        });
    }

    recorder.Undo();
    recorder.Redo();

    using Call = std::tuple<int, StateRecord*, StateRecordType>;
    // All three subscribers hear of the undo before the redo is raised, and each gets the same
    // record object.
    const std::vector<Call> expected{
        {0, undone.get(), StateRecordType::Undo}, {1, undone.get(), StateRecordType::Undo},
        {2, undone.get(), StateRecordType::Undo}, {0, redone.get(), StateRecordType::Redo},
        {1, redone.get(), StateRecordType::Redo}, {2, redone.get(), StateRecordType::Redo},
    };
    EXPECT_EQ(calls, expected);
}

TEST(StateRecorder, EmptyStacksRaiseNothingAndPeekEmptyNotNull) {
    StateRecorder recorder;
    QSignalSpy spy(&recorder, &StateRecorder::OnStateChange);
    recorder.Undo();
    recorder.Redo();
    EXPECT_EQ(spy.count(), 0);
    // isEmpty() holds for a null string as well, so only the second check shows that an empty
    // stack yields a string that is not null.
    for (const QString& peeked : {recorder.PeekUndoPageId(), recorder.PeekRedoPageId()}) {
        EXPECT_TRUE(peeked.isEmpty());
        EXPECT_FALSE(peeked.isNull());
    }
}

TEST(StateManageable, RecordsPushAsDocumentedAndNothingWithoutARecorder) {
    enum class Call { UserChange, StateChangeOfUndo, StateChangeOfRedo };
    struct Case {
        const char* name;
        Call call;
        int undoCount;
        int redoCount;
    };
    // The recorder starts with one record on each stack.
    const Case cases[] = {
        {"user change goes to undo, redo stays", Call::UserChange, 2, 1},
        {"state replaced by an undo goes to redo", Call::StateChangeOfUndo, 1, 2},
        {"state replaced by a redo goes to undo", Call::StateChangeOfRedo, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = std::make_shared<StateRecord>(StateRecorded::InkStroke, "P");
        const auto call = [&c, &record](StateManageable& manageable) {
            if (c.call == Call::UserChange)
                manageable.RecordFromUserChange(record);
            else
                manageable.RecordFromStateChange(record, c.call == Call::StateChangeOfUndo ? StateRecordType::Undo
                                                                                           : StateRecordType::Redo);
        };

        // Its Recorder is left unset, so the call must do nothing. A use count of 1 shows that no
        // copy of the shared pointer was kept.
        StateManageable detached;
        call(detached);
        EXPECT_EQ(record.use_count(), 1);

        StateRecorder recorder;
        // One record on each side lets the counts show both effects: the target stack grows from 1
        // to 2 while the other stays at 1.
        recorder.RecordState(std::make_shared<StateRecord>(StateRecorded::Background, "Q"), StateRecordType::Undo);
        recorder.RecordState(std::make_shared<StateRecord>(StateRecorded::Background, "Q"), StateRecordType::Redo);
        StateManageable manageable;
        manageable.Recorder = &recorder;
        call(manageable);
        EXPECT_EQ(recorder.UndoCount(), c.undoCount);
        EXPECT_EQ(recorder.RedoCount(), c.redoCount);
        const auto& grown = c.undoCount == 2 ? recorder.UndoRecords() : recorder.RedoRecords();
        EXPECT_EQ(grown.back(), record);
    }
}

TEST(StateRecord, ImageAlteredRecordKeepsIdDepthAndPlacement) {
    platform::CompositeTransform transform;
    transform.CenterX = 120;
    transform.CenterY = 80;
    transform.ScaleX = 1.5;
    transform.ScaleY = 1.5;
    transform.Rotation = 90;
    transform.TranslateX = -30;
    transform.TranslateY = 45.5;

    const ImageAlteredRecord record("page-1", "image-7", transform, 4);

    EXPECT_EQ(record.Kind, StateRecorded::ImageAltered);
    EXPECT_EQ(record.PageId, "page-1");
    // Fatal on failure, because the checks after it dereference ImageData.
    ASSERT_NE(record.ImageData, nullptr);
    EXPECT_EQ(record.ImageData->Id, "image-7");
    EXPECT_EQ(record.ImageData->Zindex, 4);
    EXPECT_EQ(record.ImageData->GetTransform(), transform);
}

// Copies are made twice: when the record is built, so later edits on the page don't reach it, and
// on each Strokes() call, so edits to the result don't either.
TEST(StateRecord, InkStrokeRecordActsAsAListOfCopies) {
    platform::InkStrokeBuilder builder;
    const QList<platform::InkStrokePtr> page{builder.CreateStroke({{1, 1}, {2, 2}}), builder.CreateStroke({{5, 5}})};
    const QTransform moved(1, 0, 0, 1, 10, 0);

    const InkStrokeRecord record(page, "A");
    page[0]->SetPointTransform(moved);

    QList<platform::InkStrokePtr> applied = record.Strokes();
    ASSERT_EQ(applied.size(), 2);
    // Different objects with equal points. Stroke 0 still matches although its original was moved,
    // as the transform is kept apart from the point data.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(applied[i], page[i]);
        EXPECT_EQ(applied[i]->PointData(), page[i]->PointData());
    }
    EXPECT_TRUE(applied[0]->PointTransform().isIdentity());

    // Whoever applies the record may change what it got.
    applied[1]->SetPointTransform(moved);
    const QList<platform::InkStrokePtr> again = record.Strokes();
    EXPECT_NE(again[1], applied[1]);
    EXPECT_TRUE(again[0]->PointTransform().isIdentity());
    EXPECT_TRUE(again[1]->PointTransform().isIdentity());
}

} // namespace
} // namespace mq
