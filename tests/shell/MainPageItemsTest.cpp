/*
 * Brings pictures, media files and ink onto the drawing page by drag and drop, the picture picker,
 * the clipboard and the web search panel, then checks what the page made of them. Input goes in as
 * mouse, key and drag events sent to the page's own widgets. Items turn up after the event has
 * returned, so a test polls for the expected number, lets the page idle, and then looks at sizes,
 * mode, rendered background and messages. Picker and dialog answers are installed through static
 * setters, so the fixture clears them after each test. The web search tests add local HTTP
 * servers, which must have their addresses in the environment before the page is set up.
 */
#include "book/ImageUtils.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Controls/NoteEditControl.h"
#include "imagesearch/BingImageSearchControl.h"
#include "imagesearch/BingImageSearchService.h"
#include "imagesearch/ImageGridView.h"
#include "platform/core/Clipboard.h"
#include "platform/imaging/Codecs.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/ui/FileOpenPicker.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/imagesearch/SearchTestSupport.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QtEndian>

namespace mq::testing {
namespace {

using platform::ImageFormat;

// The first bytes of a BMP that declares a size and holds no pixels: its
// header is all a reader needs to see how large the picture would be.
QByteArray BmpHeader(int width, int height) {
    // The 54 bytes are a 14-byte file header and a 40-byte info header. Offsets count from the
    // start of the file, so the width at 18 lies 4 bytes into the info header. Fields not written
    // below stay zero, which for the compression field means plain uncompressed pixels.
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    // BMP fields are little-endian whatever the host is, so they are not simply copied from native
    // integers.
    qToLittleEndian<quint32>(54, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(width, bytes.data() + 18);
    qToLittleEndian<qint32>(height, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return bytes;
}

// Unlike BmpHeader(), this gives a complete file that decodes. The format is set apart from the
// file name, so a caller picks the extension to match.
QByteArray Picture(int width, int height, ImageFormat format = ImageFormat::Png) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return platform::EncodeImage(image, format, 96);
}

// Fixture for all tests here: it builds files and drags, delivers them to the page, and reads back
// the items and the stored page.
class ItemsTest : public MainPageTest {
protected:
    // The answerers outlive a test because they are held statically, while their lambdas capture
    // the fixture or locals of a test body. Left in place, they would let a later test call into
    // objects that are gone.
    void TearDown() override {
        platform::FileOpenPicker::SetAnswererForTesting(nullptr);
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        MainPageTest::TearDown();
    }

    // Messages the page shows, answered at once.
    void CollectMessages() {
        // Each dialog is answered with 0 without waiting for a person, and its text is kept in the
        // order shown. The lambda holds this, so it depends on TearDown() to be removed.
        platform::MessageDialog::SetAnswererForTesting([this](const platform::MessageDialog& dialog) {
            messages.append(dialog.Content);
            return std::optional<int>(0);
        });
    }

    // Files share one folder, so two with the same name in one test would be the same file.
    QString File(const QString& name, const QByteArray& bytes) {
        const QString path = DataDir() + QStringLiteral("/dropped/") + name;
        WriteFile(path, bytes);
        return path;
    }

    // What a file manager puts into a drag of files: their URLs as a uri-list.
    static std::unique_ptr<QMimeData> FilesDrag(const QList<QUrl>& urls) {
        // The caller owns the data, and the drag events hold just a pointer to it. It has to live
        // until Drop() returns, which a temporary written as Drop(*FilesDrag(urls)) does, as it
        // lasts to the end of the full expression.
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    // The drag entering, moving over and dropped on the page at a page point,
    // as the window system delivers it to the widget under the pointer.
    Qt::DropAction Drop(const QMimeData& data, QPointF at = {960, 540}) {
        const QPoint point = At(at);
        // Move and link are offered too, so the page has to settle on copy itself. Reporting a
        // move could lead the source of the drag to delete the user's files.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &enter);
        // Acceptance is expected whatever the drag holds: a web address or plain text passes
        // through here as well, and differs from a picture only in what comes of the drop.
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDragMoveEvent move(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        QDropEvent drop(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &drop);
        // A refused drop is reported as IgnoreAction, so callers compare one value instead of
        // checking acceptance and action apart.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    // The editor is asked again on each call, so a polling lambda sees items as they arrive.
    QList<ImageLayerItem*> Items() const { return page->ImageEditor->GetAllCanvasImages(); }
    // Finds the stored page behind the one on display by its id; tests compare it with what the
    // editor shows.
    DrawingPagePtr BookPage() const { return DrawingBook()->AccessPage(page->CurrentPage->Id); }
    DrawingBookPtr DrawingBook() const { return LoadedDrawingBook::Book; }

    // Ink on the clipboard, as the lasso's copy leaves it: one stroke from (100, 100) to (300, 200).
    static void InkOnClipboard() {
        platform::InkStrokeContainer ink;
        platform::InkStrokeBuilder builder;
        ink.AddStroke(builder.CreateStroke({{100, 100}, {200, 150}, {300, 200}}));
        // The selecting line is vertical at x = 200 and crosses the stroke at its middle point,
        // (200, 150). Without a selection there would be nothing to copy, and the check below
        // would fail.
        ink.SelectWithLine({200, 0}, {200, 400});
        // ASSERT needs a function returning void and leaves just this helper, so the calling test
        // still runs on after a failure.
        ASSERT_FALSE(ink.CopySelectedToClipboard().isEmpty());
    }

    // The key as a person presses it with the page's view in focus.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        // An inactive window has no focus widget, so activation comes before the focus check. The
        // view gets the focus only if nothing else has it; taking it regardless could pull the key
        // away from a control in use.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (!QApplication::focusWidget())
            View()->setFocus(Qt::OtherFocusReason);
        Settle();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        Idle();
    }

    // Stays empty unless the test has called CollectMessages().
    QStringList messages;
};

// --- Drops ---

struct DropCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char* name;
    // Files made in the drop folder ("folder/" makes a folder), dropped in this order.
    QList<std::pair<QString, QByteArray>> files;
    // Also the length that types must have, as the test indexes types up to this number.
    int items;
    // In drop order, with skipped files left out.
    QList<ImageLayerContentType> types;
    // The size each item is shown at on the page, in order (pictures only).
    QList<QSizeF> shown;
    // True when the drop should end in image editing mode, having entered it exactly once; false
    // when that mode must never be entered.
    bool imageEditing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DropCase. PrintToStringParamName names the tests through it.
void PrintTo(const DropCase& c, std::ostream* os) {
    *os << c.name;
}

class DropTest : public ItemsTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, FilesDroppedOnThePageArePlacedByTheirType) {
    const DropCase& c = GetParam();
    QList<QUrl> urls;
    for (const auto& [name, bytes] : c.files) {
        // The trailing slash just marks a folder in the case table. It is cut off for the URL, so
        // the path looks like that of a file and the page must find out for itself that it is a
        // folder.
        if (name.endsWith(u'/')) {
            QDir().mkpath(DataDir() + QStringLiteral("/dropped/") + name);
            urls.append(QUrl::fromLocalFile(DataDir() + QStringLiteral("/dropped/") + name.chopped(1)));
        } else {
            urls.append(QUrl::fromLocalFile(File(name, bytes)));
        }
    }
    int switchesToImageEditing = 0;
    // Counting the switches catches a drop of two pictures that enters the mode twice, which the
    // final mode alone would not show. The comparison adds 1 or 0.
    QObject::connect(&Global::Events(), &GlobalEvents::OnModeChange, page, [&](const ModeChangedEventArgs& e) {
        switchesToImageEditing += e.NewMode == MajorMode::ImageEditingMode;
    });

    EXPECT_EQ(Drop(*FilesDrag(urls)), Qt::CopyAction);
    // With no items expected this wait ends at once. The idle after it gives unwanted items time
    // to appear, and the count is then checked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == c.items; }, 10000));
    Idle();

    ASSERT_EQ(Items().size(), c.items);
    // Editor and stored page must agree on the number. Both are ASSERTs because the loop below
    // indexes by it.
    ASSERT_EQ(BookPage()->Images.size(), c.items);
    QList<ImageLayerItem*> pictures;
    for (int k = 0; k < c.items; ++k) {
        EXPECT_EQ(Items()[k]->MyData->LayerContentType, c.types[k]) << k;
        if (c.types[k] == ImageLayerContentType::Image)
            pictures.append(Items()[k]);
    }
    // Media items have no entry in shown, so pictures are gathered first and matched by their own
    // position, not by that in the drop.
    ASSERT_EQ(pictures.size(), c.shown.size());
    for (int k = 0; k < pictures.size(); ++k) {
        // The tolerance of 1.5 leaves room for rounding when a picture is scaled and centred.
        const QRectF shown = ImageEditor::GetVisualBounds(pictures[k]);
        EXPECT_NEAR(shown.width(), c.shown[k].width(), 1.5) << k;
        EXPECT_NEAR(shown.height(), c.shown[k].height(), 1.5) << k;
        // Centred on the page.
        EXPECT_NEAR(shown.center().x(), 960, 1.5) << k;
        EXPECT_NEAR(shown.center().y(), 540, 1.5) << k;
    }
    // Compares two truth values, so a mode entered without being expected fails just as a missing
    // one does.
    EXPECT_EQ(Global::GetMajorMode() == MajorMode::ImageEditingMode, c.imageEditing);
    EXPECT_EQ(switchesToImageEditing, c.imageEditing ? 1 : 0);
    if (c.items > 0) {
        // Taken over: the page's rendered background and thumbnail show the new items.
        EXPECT_FALSE(BookPage()->SavedBackgroundImage.isNull());
        EXPECT_FALSE(BookPage()->Thumbnail().isNull());
    }
}

const QByteArray Text = "just some words\n";

// The page is 1920 x 1080. For 3840 x 2160 both ratios are 0.5, giving 1920 x 1080; for 3000 x
// 1200 they are 0.64 and 0.9, and 1200 x 0.64 is 768. Pictures smaller than the page are not
// enlarged. The film's bytes are not a film, yet it becomes an item because its extension decides,
// whereas a .png must also decode.
INSTANTIATE_TEST_SUITE_P(
    Items, DropTest,
    ::testing::Values(DropCase{"APictureTwiceThePageFitsIt",
                               {{"wide.png", Picture(3840, 2160)}},
                               1,
                               {ImageLayerContentType::Image},
                               {{1920, 1080}},
                               true},
                      DropCase{"ASmallPictureKeepsItsSize",
                               {{"small.jpg", Picture(1000, 800, ImageFormat::Jpeg)}},
                               1,
                               {ImageLayerContentType::Image},
                               {{1000, 800}},
                               true},
                      // Fitted by the narrower of the two ratios: 1920 / 3000 here, not 1080 / 1200.
                      DropCase{"AWidePictureIsFittedByItsWidth",
                               {{"banner.bmp", Picture(3000, 1200, ImageFormat::Bmp)}},
                               1,
                               {ImageLayerContentType::Image},
                               {{1920, 768}},
                               true},
                      DropCase{"TwoPicturesAndATextFileAddTwoItemsAndSwitchOnce",
                               {{"a.png", Picture(400, 300)}, {"notes.txt", Text}, {"b.png", Picture(200, 100)}},
                               2,
                               {ImageLayerContentType::Image, ImageLayerContentType::Image},
                               {{400, 300}, {200, 100}},
                               true},
                      DropCase{"OnlyUnsupportedFilesAndAFolderChangeNothing",
                               {{"notes.txt", Text}, {"album/", {}}, {"data.csv", "1,2\n"}},
                               0,
                               {},
                               {},
                               false},
                      DropCase{"AVideoWithACapitalExtensionIsAMediaItem",
                               {{"CLIP.MP4", "not really a film"}},
                               1,
                               {ImageLayerContentType::AV},
                               {},
                               true},
                      DropCase{"AFileThatIsNoPictureIsSkipped",
                               {{"broken.png", "no picture"}, {"ok.png", Picture(300, 200)}},
                               1,
                               {ImageLayerContentType::Image},
                               {{300, 200}},
                               true}),
    ::testing::PrintToStringParamName());

// Three drags that yield no readable local file: an address on the web, text without URLs, and a
// local path where nothing exists. The page must stay empty and in inking mode.
TEST_F(ItemsTest, DropsWithoutLocalFilesDoNothing) {
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.invalid/cat.png"))});
    QMimeData text;
    text.setText(QStringLiteral("a few words"));
    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(DataDir() + QStringLiteral("/gone.png"))});
    for (const QMimeData* data : {&remote, &text, &missing})
        Drop(*data);
    Idle();
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
}

TEST_F(ItemsTest, APictureTooLargeToDecodeIsNamedAndTheRestOfTheDropGoesOn) {
    CollectMessages();
    // 15000 x 12000 pixels of 4 bytes is beyond the image reader's allocation limit.
    const QString huge = File(QStringLiteral("huge.bmp"), BmpHeader(15000, 12000));
    const QString fine = File(QStringLiteral("fine.png"), Picture(640, 480));
    Drop(*FilesDrag({QUrl::fromLocalFile(huge), QUrl::fromLocalFile(fine)}));
    // Waits for both the good picture and the message, so the test does not rely on which comes
    // first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 1 && !messages.isEmpty(); }, 10000));
    Idle();
    EXPECT_EQ(Items().size(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("huge.bmp"))) << messages.first().toStdString();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
}

TEST_F(ItemsTest, AFileThatFailsToBePlacedIsNamedAndThePageStaysUsable) {
    CollectMessages();
    const QString picture = File(QStringLiteral("photo.png"), Picture(2000, 1500));
    const QString video = File(QStringLiteral("talk.mp4"), "a film");
    const QString after = File(QStringLiteral("after.png"), Picture(100, 100));
    // Drop() returns before the video has been copied, which leaves a gap to remove it in. No
    // event loop may run between the two steps, or the copy could get ahead.
    Drop(*FilesDrag({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(video), QUrl::fromLocalFile(after)}));
    // Gone while the picture before it is decoded: its copy into the page fails.
    ASSERT_TRUE(QFile::remove(video));
    // The two items are photo.png and after.png: the failure in the middle must not stop the file
    // behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 2 && !messages.isEmpty(); }, 10000));
    Idle();
    EXPECT_TRUE(messages.first().contains(QStringLiteral("talk.mp4"))) << messages.first().toStdString();
    // Still usable: a note is placed as ever.
    page->ImageEditor->AddNewStickyNote();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Items().size() == 3; }, 5000));
}

// --- The picker ---

TEST_F(ItemsTest, TheImageButtonPlacesThePictureChosenInThePicturesPicker) {
    const QString path = File(QStringLiteral("chosen.png"), Picture(3840, 2160));
    // A copy of the picker as it was when shown, so its settings can be checked after the click
    // has been handled.
    std::optional<platform::FileOpenPicker> seen;
    // Captured by reference, so changing it later turns the next click into a cancelled picker
    // without installing another answerer.
    std::optional<QString> answer = path;
    platform::FileOpenPicker::SetAnswererForTesting([&](const platform::FileOpenPicker& picker) {
        seen = picker;
        return answer;
    });
    QTest::mouseClick(page->ImageImportButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 1; }, 10000));
    Idle();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->ViewMode, platform::PickerViewMode::Thumbnail);
    EXPECT_EQ(seen->SuggestedStartLocation, platform::PickerLocationId::PicturesLibrary);
    EXPECT_EQ(seen->FileTypeFilter, QStringList({".jpg", ".png", ".bmp"}));
    EXPECT_EQ(ImageEditor::GetVisualBounds(Items().first()).size().toSize(), QSize(1920, 1080));
    // The mode follows once the page has taken the picture over.
    EXPECT_TRUE(QTest::qWaitFor([] { return Global::GetMajorMode() == MajorMode::ImageEditingMode; }, 5000));
    EXPECT_FALSE(BookPage()->SavedBackgroundImage.isNull());

    // A cancelled picker adds nothing.
    answer = std::nullopt;
    QTest::mouseClick(page->ImageImportButton, Qt::LeftButton);
    Idle();
    EXPECT_EQ(Items().size(), 1);
}

// --- The clipboard ---

TEST_F(ItemsTest, ControlVPastesInkAtTheCanvasCentreTakesItOverOnceAndWritesIt) {
    // Starts outside inking mode, so that ending in it shows the paste made the switch.
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);
    Idle();
    InkOnClipboard();
    int thumbnails = 0;
    // A changed thumbnail marks the page being taken over. The connection is made after the mode
    // change has settled, so changes from that are not counted.
    QObject::connect(BookPage().get(), &platform::PropertyChangedNotifier::PropertyChanged, page,
                     [&](const QString& name) { thumbnails += name == QLatin1String("Thumbnail"); });

    PressKey(Qt::Key_V);

    ASSERT_EQ(StrokesOnSurface(), 1);
    // The copied stroke began at (100, 100) and is 200 x 100, and its top left corner lands on the
    // page centre. Were the stroke itself centred there, left would be 860 and top 490.
    const QRectF bounds = page->RenderManager->InkContainer.GetStrokes().first()->BoundingRect();
    EXPECT_NEAR(bounds.left(), 960, 1);
    EXPECT_NEAR(bounds.top(), 540, 1);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // The stored page must hold the stroke too, not just the surface on display.
    EXPECT_EQ(BookPage()->InkSnapshot().Count(), 1);
    EXPECT_EQ(thumbnails, 1) << "the page was taken over more than once";
    const QString ink = QDir(DataDir()).filePath(
        QStringLiteral("local/%1/%2/%3")
            .arg(DrawingPersistence::WorkBookFolderName, page->CurrentPage->Id, DrawingPersistence::InkFileName));
    EXPECT_FALSE(ReadFile(ink).isEmpty()) << "the pasted ink is not in the page's ink file";
}

TEST_F(ItemsTest, ControlVWithAPictureAndNoInkAddsAnImageItem) {
    QImage picture(320, 200, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    // Setting an image replaces the former contents of the clipboard.
    QGuiApplication::clipboard()->setImage(picture);
    PressKey(Qt::Key_V);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 1; }, 5000));
    Idle();
    EXPECT_EQ(Items().first()->MyData->LayerContentType, ImageLayerContentType::Image);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
    EXPECT_EQ(StrokesOnSurface(), 0);
    EXPECT_FALSE(BookPage()->SavedBackgroundImage.isNull());
}

// Keys typed while a note is being edited belong to its text.
class NoteKeysTest : public ItemsTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(NoteKeysTest, GoToTheNoteBeingEditedNotToThePage) {
    InkOnClipboard();
    // The leading space shows in the final text that the paste went in after the typed word.
    QGuiApplication::clipboard()->setText(QStringLiteral(" and more"));
    // Gives the page a stroke and an undo step of its own, so a Control+Z that reached the page
    // would show in the counts below.
    Draw(Device::Pen, {200, 800}, {600, 900});
    Idle();
    const int undoable = page->Recorder->UndoCount();
    page->ImageEditor->AddNewStickyNote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 1 && Items().first()->IsEditing; }, 5000));
    // The scene hands keys to the note only while its window is active, which
    // a real display grants later than offscreen does.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClicks(View(), QStringLiteral("Milk"));
    // Placing the note and typing add undo steps themselves. The baseline is taken after them, so
    // a later difference comes from the tested key alone.
    const int undoableWithNote = page->Recorder->UndoCount();
    ASSERT_GT(undoableWithNote, undoable);

    PressKey(GetParam());

    EXPECT_EQ(Items().size(), 1);
    EXPECT_TRUE(Items().first()->IsEditing);
    EXPECT_EQ(StrokesOnSurface(), 1) << "the page's ink changed";
    EXPECT_EQ(page->Recorder->UndoCount(), undoableWithNote) << "the page's undo history changed";
    if (GetParam() == Qt::Key_V) {
        // The cast gives null both when no item has the focus and when the focused one is not a
        // text item.
        QGraphicsTextItem* typed = dynamic_cast<QGraphicsTextItem*>(View()->scene()->focusItem());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->toPlainText(), QStringLiteral("Milk and more"));
    }
}

// Names each test after its key, such as ControlV for Key_V.
INSTANTIATE_TEST_SUITE_P(Items, NoteKeysTest, ::testing::Values(Qt::Key_V, Qt::Key_Z, Qt::Key_Y), [](const auto& info) {
    return "Control" + QKeySequence(info.param).toString().toStdString();
});

// --- The web search panel ---

// The page over a fake search service and picture server on 127.0.0.1.
class WebSearchTest : public ItemsTest {
protected:
    void SetUp() override {
        // Routes are in place before the base set-up runs, so the page cannot send a request ahead
        // of them. The search reply lists five results whose addresses differ just in the query,
        // so one thumbnail route and one full picture route serve them all.
        service.Route(BingImageSearch::Services::BingImageSearchService::SearchPath.toUtf8(),
                      [this](const RecordedRequest&) {
                          QList<std::pair<QString, QString>> found;
                          for (int i = 0; i < 5; ++i)
                              found.append({pictures.Address(QStringLiteral("/thumb?i=%1").arg(i)),
                                            pictures.Address(QStringLiteral("/full?i=%1").arg(i))});
                          return FakeReply::Json(ImageReply(found));
                      });
        service.Route(BingImageSearch::Services::BingImageSearchService::SuggestionsPath.toUtf8(),
                      FakeReply::Json(SuggestionReply({QStringLiteral("Web")}, {QStringLiteral("cats")})));
        pictures.Route("/thumb", FakeReply::Bytes(PngBytes(64, 48, Qt::gray), "image/png"));
        // Larger than the page: placed at scale 1, the editor fits it.
        pictures.Route("/full", FakeReply::Bytes(JpegBytes(2400, 1200, Qt::darkRed), "image/jpeg"));
        ItemsTest::SetUp();
    }

    // Order matters: members are built from the top, and the address variable below needs the
    // running service. All of them exist before SetUp() runs, and they are destroyed in reverse,
    // the variables before the servers.
    FakeHttpServer service;
    FakeHttpServer pictures;
    ScopedEnvironment _config{"XDG_CONFIG_HOME", (DataDir() + QStringLiteral("/config")).toUtf8()};
    ScopedEnvironment _address{"MQ_IMAGE_SEARCH_URL", service.BaseAddress().toUtf8()};
    ScopedEnvironment _key{"MQ_IMAGE_SEARCH_KEY", "0123456789abcdef0123456789abcdef"};
};

// Half of 1600 is 800 and seven tenths of 900 is 630. After the resize to 1200 x 700 the same
// shares give 600 x 490, so the open panel must follow the window.
TEST_F(WebSearchTest, TheHostIsHalfThePagesWidthAndSevenTenthsOfItsHeight) {
    EXPECT_EQ(page->size(), QSize(1600, 900));
    Await(page->DoWebSearch());
    EXPECT_EQ(page->BingImageSearchHost->size(), QSize(800, 630));
    window->resize(1200, 700);
    Settle();
    EXPECT_EQ(page->BingImageSearchHost->size(), QSize(600, 490));
}

TEST_F(WebSearchTest, CancellingHidesThePanelAndTheCover) {
    QTest::mouseClick(page->WebSearchButton, Qt::LeftButton);
    Idle();
    ASSERT_TRUE(page->BingImageSearchHost->isVisible());
    ASSERT_TRUE(page->IsDialogCoverShown());
    QTest::mouseClick(page->BingImageSearchControl->CancelButton, Qt::LeftButton);
    // Checked with no wait in between: the panel and the cover have to be hidden by the time the
    // click returns.
    EXPECT_FALSE(page->BingImageSearchHost->isVisible());
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_TRUE(Items().isEmpty());
}

TEST_F(WebSearchTest, ThreePicturesInsertedArePlacedCentredAndTheDisplayedPageTakesThemOver) {
    QTest::mouseClick(page->WebSearchButton, Qt::LeftButton);
    Idle();
    BingImageSearch::BingImageSearchControl* panel = page->BingImageSearchControl;
    panel->tbSearchTerm->setText(QStringLiteral("cats"));
    QTest::mouseClick(panel->SearchButton, Qt::LeftButton);
    // Needs both conditions, as results may already be listed while loading is still going on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->IsLoading() && panel->Images().Count() == 5; }, 5000));
    Settle();
    for (int i = 0; i < 3; ++i) {
        // A tile has to be scrolled into view first, since the click goes to a point in the
        // viewport. Control makes each click add to the selection, so three pictures are chosen in
        // the end.
        panel->ImagesGrid->scrollTo(panel->ImagesGrid->model()->index(i, 0));
        QTest::mouseClick(panel->ImagesGrid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          panel->ImagesGrid->TileRect(i).center());
    }
    ASSERT_TRUE(panel->InsertButton->isEnabled());
    QTest::mouseClick(panel->InsertButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Items().size() == 3; }, 10000));
    Idle();

    EXPECT_FALSE(page->BingImageSearchHost->isVisible());
    EXPECT_FALSE(page->IsDialogCoverShown());
    for (ImageLayerItem* item : Items()) {
        // The picture is 2400 x 1200 and so wider and higher than the page, but its stored scale
        // stays 1: the fitting does not show in this value.
        EXPECT_FLOAT_EQ(item->MyData->Scale, 1.0f);
        const QRectF shown = ImageEditor::GetVisualBounds(item);
        EXPECT_NEAR(shown.center().x(), 960, 1.5);
        EXPECT_NEAR(shown.center().y(), 540, 1.5);
    }
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
    // Like dropped pictures: the rendered background holds them, and so does the thumbnail.
    const platform::WriteableBitmap background = BookPage()->SavedBackgroundImage;
    ASSERT_FALSE(background.isNull());
    // The pictures are dark red, (128, 0, 0), and the limits allow for JPEG loss. An empty white
    // background would fail on green and a black one on red.
    EXPECT_GT(qRed(background.pixel(960, 540)), 100);
    EXPECT_LT(qGreen(background.pixel(960, 540)), 60);
    ASSERT_FALSE(BookPage()->Thumbnail().isNull());
}

} // namespace
} // namespace mq::testing
