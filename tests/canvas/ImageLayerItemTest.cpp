/*
 * Checks how image layer items show, transform, store and release notes, pictures and media on a
 * shown page of a one-page book. The tests build an ImageData, append an item for it to the image
 * canvas, which loads it, and then read the item's parts, sizes and transform. Edits to notes are
 * looked up in two places: the item's own MyData and a separate copy in the page's list, found by
 * the id "item". The book and the Global state are static and outlive a test, so the fixture
 * resets both before and after it.
 */
#include "canvas/Controls/ImageLayerItem.h"

#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/NoteEditControl.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/Image.h"
#include "platform/ui/MediaElement.h"
#include "platform/ui/TextBox.h"
#include "shell/Global.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mq {
namespace {

using platform::Canvas;
using platform::Visibility;
using testing::Await;

// A shown page with an image canvas on a real one-page book.
class ImageLayerItemTest : public platform::testing::PageViewTest {
protected:
    void SetUp() override {
        PageViewTest::SetUp();
        // The resets come before the new book is made, so its active page is the one that PageId
        // and the stored copies refer to.
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        Await(LoadedDrawingBook::CreateNewDrawingBook());
        imageCanvas = Add<Canvas>(QStringLiteral("images"), {0, 0, 1920, 1080});
    }

    void TearDown() override {
        // The view goes first, so the items on it are torn down while the book and the Global
        // state still exist.
        view.reset();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
    }

    static QString PageId() { return LoadedDrawingBook::Book->ActivePageId(); }

    // A media file in the active page's folder and its address.
    static QUrl MediaFile(const QString& name) {
        // Only the file's presence and place matter here. The tests look at whether a player and a
        // source are set up, not at whether anything plays, so the bytes need not be a real film.
        testing::WriteFile(platform::ApplicationData::LocalFolder().Path() + QStringLiteral("/WorkBook/") + PageId() +
                               QLatin1Char('/') + name,
                           QByteArray("not really a film"));
        return DrawingPersistence::MakeAvUri(PageId(), name);
    }

    // With the default size the centre is (100, 60), and the translation (300, 200) puts it at
    // page point (400, 260), which the hit test and the transform test rely on. The id "item" is
    // what the lookups of the stored copy use.
    static ImageDataPtr Data(ImageLayerContentType type, QSizeF size = {200, 120}) {
        auto data = std::make_shared<ImageData>();
        data->Id = QStringLiteral("item");
        data->LayerContentType = type;
        data->Bounds = FloatRect::FromRectF(QRectF(QPointF(), size));
        data->TranslateX = 300;
        data->TranslateY = 200;
        data->ScaleCenterX = size.width() / 2;
        data->ScaleCenterY = size.height() / 2;
        return data;
    }

    // Shown as the editor shows an item: appended to the image canvas, which loads it.
    ImageLayerItem* Show(ImageDataPtr data) {
        // The canvas takes over the raw pointer on Append. After a Remove the caller owns it
        // again, as the media player test shows.
        auto* item = new ImageLayerItem(std::move(data));
        imageCanvas->Append(item);
        return item;
    }

    // With its own copy in the page's item list, so what is stored can be told from what is shown.
    ImageLayerItem* ShowOnPage(ImageDataPtr data) {
        // The duplicate is made before the data moves into the item, so the two are separate
        // objects and a change reaches the stored one only if the item writes it there.
        LoadedDrawingBook::Book->ActivePage()->Images.append(data->Duplicate());
        return Show(std::move(data));
    }

    // Whether the element at a page point belongs to the item.
    bool HitsItem(const ImageLayerItem* item, QPointF pagePoint) const {
        // The hit may land on an inner part, so the walk goes up through the parents until it
        // meets the item or runs out. HitTest wants viewport coordinates, hence the conversion
        // from the page point.
        for (platform::UIElement* e = view->HitTest(view->PageToViewport(pagePoint)); e; e = e->ParentElement()) {
            if (e == item)
                return true;
        }
        return false;
    }

    Canvas* imageCanvas = nullptr;
};

// One content type with the parts that should be visible for it. An empty type means the item gets
// a null data pointer, which differs from data whose type is Unknown.
struct ContentCase {
    const char* name;
    std::optional<ImageLayerContentType> type;
    bool note;
    bool picture;
    bool media;
};

class ItemContent : public ImageLayerItemTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ItemContent, ShowsOnlyThePartItsContentTypeNeeds) {
    const ContentCase& c = GetParam();
    ImageDataPtr data;
    if (c.type) {
        data = Data(*c.type);
        // Text, picture and media address are filled in whatever the type is, so a part that stays
        // hidden does so because of the type and not for want of content.
        data->NoteText = QStringLiteral("Call back");
        data->Image = platform::CreateBitmap(20, 12, Qt::red);
        data->AvUri = MediaFile(QStringLiteral("clip.mp4"));
    }
    ImageLayerItem* item = Show(data);

    EXPECT_EQ(item->NoteEditor()->Visibility() == Visibility::Visible, c.note);
    EXPECT_EQ(item->Picture()->Visibility() == Visibility::Visible, c.picture);
    EXPECT_EQ(item->MediaPlayer()->Visibility() == Visibility::Visible, c.media);
    // The address is set for the other types too, so this also checks that no player is created
    // for an item that does not show media.
    EXPECT_EQ(item->MediaPlayer()->Player() != nullptr, c.media);
    const bool shows = c.note || c.picture || c.media;
    // Page point (400, 260) is the item's centre: 300 + 100 and 200 + 60. With no part visible
    // there must be nothing to hit, so an Unknown or empty item does not catch input.
    EXPECT_EQ(HitsItem(item, {400, 260}), shows);
    if (!shows)
        return;
    EXPECT_EQ(item->RenderSize(), QSizeF(200, 120));
    if (c.note) {
        EXPECT_EQ(item->NoteEditor()->RenderSize(), QSizeF(200, 120));
        // The note keeps its text in two elements, a block and a box, and both have to be filled
        // on loading.
        EXPECT_EQ(item->NoteEditor()->NoteTextBlock()->Text(), QStringLiteral("Call back"));
        EXPECT_EQ(item->NoteEditor()->NoteTextBox()->Text(), QStringLiteral("Call back"));
        EXPECT_EQ(item->NoteEditor()->NoteGrid()->Background()->Color, data->NoteBackgroundColor);
    }
    if (c.picture) {
        EXPECT_EQ(item->Picture()->RenderSize(), QSizeF(200, 120));
        EXPECT_EQ(item->Picture()->Source(), data->Image);
    }
    if (c.media) {
        EXPECT_EQ(item->MediaPlayer()->RenderSize(), QSizeF(200, 120));
        EXPECT_EQ(item->MediaPlayer()->Source(), data->AvUri);
    }
}

INSTANTIATE_TEST_SUITE_P(ImageLayerItem, ItemContent,
                         ::testing::Values(ContentCase{"Picture", ImageLayerContentType::Image, false, true, false},
                                           ContentCase{"Note", ImageLayerContentType::Note, true, false, false},
                                           ContentCase{"Media", ImageLayerContentType::AV, false, false, true},
                                           ContentCase{"Unknown", ImageLayerContentType::Unknown, false, false, false},
                                           ContentCase{"NoData", std::nullopt, false, false, false}),
                         [](const ::testing::TestParamInfo<ContentCase>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and needs each one to be
                             // unique.
                             return std::string(info.param.name);
                         });

TEST_F(ImageLayerItemTest, AnItemWithoutDataOrIdIsMinusOneAndTakesEveryCallQuietly) {
    ImageLayerItem* empty = Show(nullptr);
    auto unnamed = Data(ImageLayerContentType::Note);
    // The data is present but its id is a null string, which has to give the same "-1" as having
    // no data at all.
    unnamed->Id = QString();
    EXPECT_EQ(empty->Id(), QStringLiteral("-1"));
    EXPECT_EQ(Show(unnamed)->Id(), QStringLiteral("-1"));
    EXPECT_EQ(Show(Data(ImageLayerContentType::Image))->Id(), QStringLiteral("item"));

    // The spy is attached before the calls so that a signal from any of them would be counted.
    // None may raise one or create data for the item.
    QSignalSpy altered(empty, &ImageLayerItem::NoteAltered);
    empty->InitSelf();
    empty->TappedOutsideControl();
    empty->SetNoteColor(Qt::green);
    empty->NoteEditor_TextUpdated(QStringLiteral("text"));
    empty->NoteEditor_NoteSizeChanged(10, 10);
    empty->NoteEditor_NoteSizeChangeCompleted(nullptr);
    empty->NoteEditor()->StartEditing(false);
    empty->NoteEditor()->StopEditing();
    EXPECT_EQ(altered.size(), 0);
    EXPECT_EQ(empty->MyData, nullptr);
}

TEST_F(ImageLayerItemTest, TheInnerGridCarriesTheTransformSoEveryPartTurnsAndScales) {
    auto data = Data(ImageLayerContentType::AV);
    data->AvUri = MediaFile(QStringLiteral("turned.mp4"));
    // A quarter turn and a doubling together send the unit step (1, 0) to (0, 2), since y points
    // down on the page. Both checks on ex in the loop follow from this.
    data->Rotation = 90;
    data->Scale = 2;
    ImageLayerItem* item = Show(data);
    EXPECT_EQ(item->MyTransform(), data->GetTransform());

    // The picture and the note's text box are hidden for a media item, yet they are measured too:
    // the transform sits above the parts, so visibility makes no difference.
    const std::vector<const platform::UIElement*> parts{item->MediaPlayer(), item->Picture(),
                                                        item->NoteEditor()->NoteTextBox()};
    for (const platform::UIElement* part : parts) {
        // Going through the scene and back into the grid gives page coordinates without the view's
        // own scaling. Subtracting the mapped origin then removes the translation and leaves only
        // turn and scale.
        const QPointF o = Grid().mapFromScene(part->mapToScene(QPointF(0, 0)));
        const QPointF ex = Grid().mapFromScene(part->mapToScene(QPointF(1, 0))) - o;
        EXPECT_NEAR(ex.x(), 0, 1e-9);
        EXPECT_NEAR(ex.y(), 2, 1e-9);
    }
    // The item's centre (100, 60) stays where it was: turned and scaled about it.
    EXPECT_EQ(Grid().mapFromScene(item->MediaPlayer()->mapToScene(QPointF(100, 60))), QPointF(400, 260));
}

TEST_F(ImageLayerItemTest, ShiftsMoveTheTranslation) {
    ImageLayerItem* item = Show(Data(ImageLayerContentType::Note));
    // The shifts are added to the starting translation (300, 200): 300 - 30 = 270 and 200 + 12.5 =
    // 212.5.
    item->ShiftLeft(-30);
    item->ShiftTop(12.5);
    EXPECT_EQ(item->MyTransform().TranslateX, 270);
    EXPECT_EQ(item->MyTransform().TranslateY, 212.5);
}

TEST_F(ImageLayerItemTest, ANoteColourIsShownAndStored) {
    ImageLayerItem* item = ShowOnPage(Data(ImageLayerContentType::Note));
    QSignalSpy altered(item, &ImageLayerItem::NoteAltered);
    const QColor blue(0xFF, 0x7F, 0xC8, 0xFF);

    item->SetNoteColor(blue);

    EXPECT_EQ(item->MyData->NoteBackgroundColor, blue);
    EXPECT_EQ(item->NoteEditor()->NoteGrid()->Background()->Color, blue);
    // The lookup by id reaches the page's own copy, so this fails if the colour is set only on the
    // item's data.
    EXPECT_EQ(LoadedDrawingBook::GetActivePageImageData(QStringLiteral("item"))->NoteBackgroundColor, blue);
    // The depth-and-colour menu records the step itself, before the change.
    EXPECT_EQ(altered.size(), 0);
}

TEST_F(ImageLayerItemTest, ASizeChangeResizesCentresAndStoresAndANegativeOneIsIgnored) {
    ImageLayerItem* item = ShowOnPage(Data(ImageLayerContentType::Note));
    // Shifting first makes the translation differ from the 300 the data started with, so the size
    // change has something to carry over.
    item->ShiftLeft(-30);

    // The arguments are changes, not sizes: 200 + 30 gives a width of 230 and the height stays
    // 120. The centre follows at half of each, 115 and 60, so later turns still go about the
    // middle.
    item->NoteEditor_NoteSizeChanged(30, 0);

    EXPECT_EQ(item->RenderSize(), QSizeF(230, 120));
    EXPECT_EQ(item->MyData->Bounds.ToRectF(), QRectF(0, 0, 230, 120));
    EXPECT_EQ(item->MyTransform().CenterX, 115);
    EXPECT_EQ(item->MyTransform().CenterY, 60);
    // The grip's shift is kept with the new size.
    EXPECT_EQ(item->MyData->TranslateX, 270);
    EXPECT_EQ(item->MyData->ScaleCenterX, 115);
    const ImageDataPtr stored = LoadedDrawingBook::GetActivePageImageData(QStringLiteral("item"));
    EXPECT_EQ(stored->Bounds.ToRectF(), QRectF(0, 0, 230, 120));

    // 230 - 231 would leave a width of -1, so the whole change is refused and both the shown and
    // the stored bounds keep their last values.
    item->NoteEditor_NoteSizeChanged(-231, 0);
    EXPECT_EQ(item->MyData->Bounds.ToRectF(), QRectF(0, 0, 230, 120));
    EXPECT_EQ(stored->Bounds.ToRectF(), QRectF(0, 0, 230, 120));
}

TEST_F(ImageLayerItemTest, AGripDragCompletedReportsTheDataFromBeforeIt) {
    ImageLayerItem* item = ShowOnPage(Data(ImageLayerContentType::Note));
    QSignalSpy altered(item, &ImageLayerItem::NoteAltered);
    NoteEditControl* editor = item->NoteEditor();
    platform::ManipulationStartedRoutedEventArgs started;
    platform::ManipulationDeltaRoutedEventArgs delta;
    delta.Delta.Translation = QPointF(40, 5);
    platform::ManipulationCompletedRoutedEventArgs completed;

    // The three events go through the editor in the order of a real drag. The size changes during
    // the delta, while the signal comes from the completion, so the state from before has to be
    // kept in between.
    editor->ResizeHandel_ManipulationStarted(NoteGrip::Right, started);
    editor->ResizeHandel_ManipulationDelta(NoteGrip::Right, delta);
    editor->ResizeHandel_ManipulationCompleted(NoteGrip::Right, completed);

    EXPECT_TRUE(started.Handled && delta.Handled && completed.Handled);
    // One drag gives one signal however the size changed on the way. The assertion stops the test
    // before the first entry is read from an empty list.
    ASSERT_EQ(altered.size(), 1);
    const auto before = altered[0][0].value<ImageDataPtr>();
    ASSERT_NE(before, nullptr);
    // It must be another object than the current data, or the resize would have changed the
    // reported state as well.
    EXPECT_NE(before, item->MyData);
    EXPECT_EQ(before->Bounds.Width, 200);
    // The right grip adds the horizontal part of the movement to the width: 200 + 40 = 240.
    EXPECT_EQ(item->MyData->Bounds.Width, 240);
    EXPECT_EQ(editor->EditPanel()->Width(), 240);
}

TEST_F(ImageLayerItemTest, InitSelfShowsRestoredNoteData) {
    ImageLayerItem* item = Show(Data(ImageLayerContentType::Note));
    auto restored = item->MyData->Duplicate();
    restored->NoteText = QStringLiteral("Restored");
    restored->NoteBackgroundColor = QColor(0xFF, 0xA8, 0xF2, 0x9C);
    restored->Bounds = FloatRect::FromRectF(QRectF(0, 0, 300, 260));
    restored->Rotation = 30;
    // The item is given a different data object, so InitSelf has to pass the new pointer on to the
    // editor as well as refresh what is shown.
    item->MyData = restored;

    item->InitSelf();

    NoteEditControl* editor = item->NoteEditor();
    EXPECT_EQ(editor->MyData, restored);
    EXPECT_EQ(editor->NoteTextBlock()->Text(), QStringLiteral("Restored"));
    EXPECT_EQ(editor->NoteTextBox()->Text(), QStringLiteral("Restored"));
    EXPECT_EQ(editor->NoteGrid()->Background()->Color, restored->NoteBackgroundColor);
    EXPECT_EQ(item->RenderSize(), QSizeF(300, 260));
    EXPECT_EQ(editor->RenderSize(), QSizeF(300, 260));
    // The text box is 44 smaller than the note each way: 300 - 44 = 256 and 260 - 44 = 216.
    EXPECT_EQ(editor->NoteTextBox()->RenderSize(), QSizeF(256, 216));
    EXPECT_EQ(item->MyTransform().Rotation, 30);
}

TEST_F(ImageLayerItemTest, TheMediaPlayerGoesWithThePageAndComesBackWithIt) {
    auto data = Data(ImageLayerContentType::AV);
    data->AvUri = MediaFile(QStringLiteral("song.mp3"));
    ImageLayerItem* item = Show(data);
    // A QPointer turns null when its object is deleted, so it can tell that the player was
    // destroyed and not just let go by the item.
    QPointer<QMediaPlayer> player = item->MediaPlayer()->Player();
    ASSERT_FALSE(player.isNull());

    imageCanvas->Remove(item);
    // Removing the item hands it back to the test, which holds it here until the canvas takes it
    // again.
    std::unique_ptr<ImageLayerItem> owned(item);
    EXPECT_TRUE(player.isNull());
    EXPECT_EQ(item->MediaPlayer()->Player(), nullptr);
    EXPECT_TRUE(item->MediaPlayer()->Source().isEmpty());

    // The raw pointer stays valid because release only gives up ownership. The source was emptied
    // on removal, so the address must come back from the item's data when it loads again.
    imageCanvas->Append(owned.release());
    EXPECT_NE(item->MediaPlayer()->Player(), nullptr);
    EXPECT_EQ(item->MediaPlayer()->Source(), data->AvUri);
}

TEST_F(ImageLayerItemTest, AMediaAddressOutsideTheWorkingFolderPlaysNothing) {
    // The file really exists, so the refusal comes from where it lies and not from its absence.
    testing::WriteFile(testing::DataDir() + QStringLiteral("/secret.mp4"), QByteArray("x"));
    // In the local folder, but beside the working folder rather than in it.
    testing::WriteFile(testing::DataDir() + QStringLiteral("/local/beside.mp4"), QByteArray("x"));
    // The first address begins inside the working folder, but its two steps up lead out of the
    // local folder to secret.mp4. The second lies beside the working folder, and the third uses
    // another scheme.
    for (const char* address :
         {"ms-appdata:///local/WorkBook/../../secret.mp4", "ms-appdata:///local/beside.mp4", "file:///etc/hostname"}) {
        SCOPED_TRACE(address);
        auto data = Data(ImageLayerContentType::AV);
        data->AvUri = QUrl(QString::fromLatin1(address));
        ImageLayerItem* item = Show(data);
        // The media part is still shown, since its visibility follows the content type. Only the
        // player and the source are withheld.
        EXPECT_EQ(item->MediaPlayer()->Visibility(), Visibility::Visible);
        EXPECT_EQ(item->MediaPlayer()->Player(), nullptr);
        EXPECT_TRUE(item->MediaPlayer()->Source().isEmpty());
    }
}

} // namespace
} // namespace mq
