/*
 * Drives the selector through a real recorder and book, and checks that the element's picture, the
 * book's picture and the two history stacks change together. A choice enters through ToolSelected
 * or ToolSelectedAsync; an undo or redo arrives through the recorder's signal, which the fixture
 * passes on to StateChange. The BackgroundImageUpdated spy counts finished changes, and tests wait
 * on it where the blank picture arrives later.
 */
#include "canvas/Tools/BackgroundSelector.h"

#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "platform/ui/Image.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using platform::WriteableBitmap;
using testing::Await;

WriteableBitmap Filled(QColor color) {
    return platform::CreateBitmap(64, 36, color);
}

// A real one-page book in the test's data folder, the page's background
// element and a real recorder driving the selector's undo and redo.
class BackgroundSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both resets precede the creation, so a book left by an earlier test cannot be taken for
        // this one. The creation is awaited because the helpers below read ActivePage at once.
        DrawingPersistence::ResetForTesting();
        LoadedDrawingBook::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        selector.BackgroundImageElement = &element;
        selector.Recorder = &recorder;
        // Carries the recorder's Undo and Redo to the selector. With the selector as context
        // object, the connection ends when the selector is destroyed, before the recorder goes.
        QObject::connect(&recorder, &StateRecorder::OnStateChange, &selector,
                         [this](const StateChangeEventArgs& e) { selector.StateChange(e); });
        blank = Await(DrawingPersistence::GetEmptyPageImage());
    }

    void TearDown() override {
        DrawingPersistence::ResetForTesting();
        LoadedDrawingBook::ResetForTesting();
    }

    // The page as the main page shows it: the same picture on the element and in the book.
    void Show(const WriteableBitmap& picture) {
        // Goes past the selector, so it leaves no record and no signal, and a test's counts still
        // start from zero.
        element.SetSource(picture);
        LoadedDrawingBook::Book->ActivePage()->BackgroundImage = picture;
    }

    WriteableBitmap BookPicture() const { return LoadedDrawingBook::Book->ActivePage()->BackgroundImage; }
    QString PageId() const { return LoadedDrawingBook::Book->ActivePageId(); }

    // Null for an empty stack and also for a newest record of another kind.
    static std::shared_ptr<BackgroundRecord> Top(const QList<StateRecordPtr>& stack) {
        return stack.isEmpty() ? nullptr : std::dynamic_pointer_cast<BackgroundRecord>(stack.last());
    }

    // Lets whatever the selector started run to its end.
    static void Settle() {
        // Work run in one turn may post more, hence several turns. There is no signal to wait for,
        // since the tests using this expect none.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    platform::Image element;
    StateRecorder recorder;
    // Declared after the element and the recorder it points to, so it is destroyed before them;
    // the spy follows because its initialiser needs the selector.
    BackgroundSelector selector;
    QSignalSpy updated{&selector, &BackgroundSelector::BackgroundImageUpdated};
    WriteableBitmap blank;
    const WriteableBitmap red = Filled(Qt::red);
    const WriteableBitmap blue = Filled(Qt::blue);
};

TEST_F(BackgroundSelectorTest, ChoosingOnAPageShowingNoneRecordsTheBlankPicture) {
    ASSERT_TRUE(element.Source().isNull());
    selector.ToolSelected(Tools::BackgroundImage, PageBackgroundImageEvent(red));
    // The wait succeeds only on a signal emitted after ToolSelected has returned, so the change
    // must finish from the event loop.
    ASSERT_TRUE(updated.wait(5000));

    EXPECT_EQ(element.Source(), red);
    EXPECT_EQ(BookPicture(), red);
    ASSERT_EQ(recorder.UndoCount(), 1);
    const auto record = Top(recorder.UndoRecords());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind, StateRecorded::Background);
    EXPECT_EQ(record->PageId, PageId());
    EXPECT_EQ(record->Image, blank);
    EXPECT_EQ(updated.at(0).at(0).value<QObject*>(), &selector);

    // No wait here: the record carries its picture, so the change is complete when Undo returns.
    recorder.Undo();
    EXPECT_EQ(element.Source(), blank);
    EXPECT_EQ(BookPicture(), blank);
    EXPECT_EQ(updated.size(), 2);
}

TEST_F(BackgroundSelectorTest, UndoRestoresThePreviousPictureAndRedoBringsTheChosenOneBack) {
    Show(blue);
    WriteableBitmap chosen = red;
    Await(selector.ToolSelectedAsync(Tools::BackgroundImage, PageBackgroundImageEvent(chosen)));
    ASSERT_EQ(updated.size(), 1);
    // The element and the book hold their own copies: the picker's picture may change later.
    chosen.fill(Qt::green);
    EXPECT_EQ(element.Source(), red);
    EXPECT_EQ(BookPicture(), red);
    // Equality compares contents, so only differing buffer addresses show that the two pictures do
    // not share memory.
    EXPECT_NE(element.Source().constBits(), BookPicture().constBits());

    recorder.Undo();
    EXPECT_EQ(element.Source(), blue);
    EXPECT_EQ(BookPicture(), blue);
    EXPECT_EQ(updated.size(), 2);
    EXPECT_EQ(recorder.UndoCount(), 0);
    ASSERT_EQ(recorder.RedoCount(), 1);
    EXPECT_EQ(Top(recorder.RedoRecords())->Image, red);
    EXPECT_EQ(Top(recorder.RedoRecords())->PageId, PageId());

    recorder.Redo();
    EXPECT_EQ(element.Source(), red);
    EXPECT_EQ(BookPicture(), red);
    EXPECT_EQ(updated.size(), 3);
    ASSERT_EQ(recorder.UndoCount(), 1);
    EXPECT_EQ(Top(recorder.UndoRecords())->Image, blue);
    EXPECT_EQ(recorder.RedoCount(), 0);
}

TEST_F(BackgroundSelectorTest, OtherRequestsLeaveThePictureAndTheHistoryAlone) {
    Show(blue);
    // Walks the ids by number, so a tool numbered above PageManipulationMode would not be covered.
    for (int id = 0; id <= static_cast<int>(Tools::PageManipulationMode); ++id) {
        const auto tool = static_cast<Tools>(id);
        if (tool == Tools::BackgroundImage)
            continue;
        selector.ToolSelected(tool, PageBackgroundImageEvent(red));
        Await(selector.ToolSelectedAsync(tool, PageBackgroundImageEvent(red)));
    }
    // The right id without a picture to show is no request either.
    for (const ToolParam& param : {ToolParam(), ToolParam(true), ToolParam(PenSettingsEventArgs{}),
                                   ToolParam(PageBackgroundImageEvent(WriteableBitmap()))})
        Await(selector.ToolSelectedAsync(Tools::BackgroundImage, param));
    // The ToolSelected calls were not awaited. Without these turns the checks below could pass
    // merely because the work had not run yet.
    Settle();

    EXPECT_EQ(element.Source(), blue);
    EXPECT_EQ(BookPicture(), blue);
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(updated.size(), 0);
}

TEST_F(BackgroundSelectorTest, AnEmptyPictureIsNotChosenOnAPageShowingNone) {
    // A valid choice from this state would record the blank picture, so the count of 0 shows that
    // the refusal leaves no such record behind.
    Await(selector.ToolSelectedAsync(Tools::BackgroundImage, PageBackgroundImageEvent(WriteableBitmap())));
    EXPECT_TRUE(element.Source().isNull());
    EXPECT_EQ(recorder.UndoCount(), 0);
    EXPECT_EQ(updated.size(), 0);
}

TEST_F(BackgroundSelectorTest, ARecordWithoutAPictureRestoresTheBlankPage) {
    Show(blue);
    recorder.RecordState(std::make_shared<BackgroundRecord>(PageId(), WriteableBitmap()), StateRecordType::Undo);
    recorder.Undo();
    // The state it replaces is kept at once, for redo.
    ASSERT_EQ(recorder.RedoCount(), 1);
    EXPECT_EQ(Top(recorder.RedoRecords())->Image, blue);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(element.Source(), blank);
    EXPECT_EQ(BookPicture(), blank);
}

TEST_F(BackgroundSelectorTest, UndoOnAnEmptyElementGivesARedoThatShowsTheBlankPage) {
    recorder.RecordState(std::make_shared<BackgroundRecord>(PageId(), red), StateRecordType::Undo);
    recorder.Undo();
    EXPECT_EQ(element.Source(), red);
    // The element was empty when Undo ran, so the redo record has no picture to give back. Redo
    // therefore finishes later, with the blank page.
    recorder.Redo();
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(element.Source(), blank);
    EXPECT_EQ(BookPicture(), blank);
    EXPECT_EQ(Top(recorder.UndoRecords())->Image, red);
}

TEST_F(BackgroundSelectorTest, RecordsOfOtherKindsAreLeftToTheirServices) {
    Show(blue);
    recorder.RecordState(std::make_shared<InkStrokeRecord>(QList<platform::InkStrokePtr>{}, PageId()),
                         StateRecordType::Undo);
    recorder.Undo();
    Settle();
    EXPECT_EQ(element.Source(), blue);
    // Only the selector listens here, so the 0 also shows that the recorder does not fill the redo
    // stack itself: whoever handles a record pushes its opposite.
    EXPECT_EQ(recorder.RedoCount(), 0);
    EXPECT_EQ(updated.size(), 0);
}

} // namespace
} // namespace mq
