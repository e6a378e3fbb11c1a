#include "book/PageData.h"
#include "book/RecordXml.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "platform/ui/FileSavePicker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QDir>
#include <QWindow>
#include <optional>

namespace mq::testing {
namespace {

// The moments the displayed page is written while a note is still being edited.
enum class Moment { TimedWrite, DocumentSave, TakeOverForExport };

void PrintTo(Moment moment, std::ostream* os) {
    switch (moment) {
    case Moment::TimedWrite:
        *os << "TimedWrite";
        return;
    case Moment::DocumentSave:
        *os << "DocumentSave";
        return;
    case Moment::TakeOverForExport:
        *os << "TakeOverForExport";
        return;
    }
}

// A note placed with the page's button and typed into with real keys; the
// editing goes on when the moment comes.
class NoteTextTest : public MainPageTest, public ::testing::WithParamInterface<Moment> {
protected:
    void TearDown() override {
        platform::FileSavePicker::SetAnswererForTesting(nullptr);
        MainPageTest::TearDown();
    }

    ImageLayerItem* PlaceNoteAndType(const QString& text) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A click as the window system delivers it, to the window first.
        QWindow* handle = window->windowHandle();
        const QPoint at = page->AddStickyNoteButton->mapTo(window.get(), page->AddStickyNoteButton->rect().center());
        QTest::mouseMove(handle, at);
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        const bool editing = QTest::qWaitFor(
            [this] {
                const QList<ImageLayerItem*> items = page->ImageEditor->GetAllCanvasImages();
                return items.size() == 1 && items.first()->IsEditing;
            },
            5000);
        EXPECT_TRUE(editing) << "the new note never started its editing";
        if (!editing)
            return nullptr;
        // The new note's text is selected: typing replaces it.
        QTest::keyClicks(View(), text);
        Settle();
        return page->ImageEditor->GetAllCanvasImages().first();
    }

    // The note's text in the page's item record in the working folder.
    static std::optional<QString> TextOnDisk(const QString& pageId, const QString& noteId) {
        const QString path = QDir(DataDir()).filePath(
            QStringLiteral("local/%1/%2/%3")
                .arg(DrawingPersistence::WorkBookFolderName, pageId, DrawingPersistence::PageDataFileName));
        const std::optional<PageData> record = RecordXml::ReadPageData(ReadFile(path));
        if (!record)
            return std::nullopt;
        for (const std::optional<PageImageData>& item : record->pageImageData) {
            if (item && item->Id == noteId)
                return item->NoteText;
        }
        return std::nullopt;
    }

    void Reach(Moment moment) {
        switch (moment) {
        case Moment::TimedWrite:
            Await(page->WriteDisplayedPage());
            break;
        case Moment::DocumentSave: {
            const QString target = DataDir() + QStringLiteral("/Notes.mq");
            platform::FileSavePicker::SetAnswererForTesting(
                [target](const platform::FileSavePicker&) { return target; });
            ASSERT_TRUE(Await(page->SaveDrawingBook()));
            break;
        }
        case Moment::TakeOverForExport:
            Await(page->SaveCurrentPage(PageSaveTarget::Complete));
            Await(page->SaveDrawingPageToFile(page->CurrentPage->Id));
            break;
        }
        Idle();
    }
};

TEST_P(NoteTextTest, TextTypedIntoANoteBeingEditedIsWrittenAndTheEditingGoesOn) {
    ImageLayerItem* note = PlaceNoteAndType(QStringLiteral("Buy milk"));
    ASSERT_NE(note, nullptr);
    const QString noteId = note->Id();
    const QString pageId = page->CurrentPage->Id;

    Reach(GetParam());

    EXPECT_EQ(TextOnDisk(pageId, noteId), QStringLiteral("Buy milk"));
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(noteId)->NoteText, QStringLiteral("Buy milk"));
    // A write the person did not ask for leaves the note in their hands.
    ASSERT_TRUE(note->IsEditing);
    QTest::keyClicks(View(), QStringLiteral(" and eggs"));
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({100, 100}));
    Idle();
    EXPECT_FALSE(note->IsEditing);
    Await(page->WriteDisplayedPage());
    Idle();
    EXPECT_EQ(TextOnDisk(pageId, noteId), QStringLiteral("Buy milk and eggs"));
}

INSTANTIATE_TEST_SUITE_P(Moments, NoteTextTest,
                         ::testing::Values(Moment::TimedWrite, Moment::DocumentSave, Moment::TakeOverForExport),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace mq::testing
