/*
 * Checks what the image editor writes to the system clipboard when notes, pictures and media items
 * are copied or cut, and what it makes of clipboard content on a paste. Copies go out through the
 * editor and are read back raw from Qt, while pastes start from the editor's own data or from data
 * set directly, as another program would. Scale, rotation, size and colour travel in a
 * semicolon-separated property beside the text, picture or file. The tests share one process-wide
 * clipboard, default locale and display override, so the fixture resets them around each case. A
 * parameterized suite at the end feeds damaged properties to the paste and checks the fallback of
 * each field.
 */
#include "book/ColorUtils.h"
#include "book/DrawingPersistence.h"
#include "book/FileUtils.h"
#include "book/LoadedDrawingBook.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Controls/NoteEditControl.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/Clipboard.h"
#include "platform/core/DisplayInformation.h"
#include "platform/core/Failure.h"
#include "platform/imaging/Bitmap.h"
#include "platform/imaging/Codecs.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/TextBox.h"
#include "shell/Global.h"
#include "tests/canvas/ImageEditorTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace mq {
namespace {

using platform::Clipboard;
using platform::DataPackage;
using platform::StorageFile;
using platform::WriteableBitmap;
using testing::Await;
using testing::DataDir;
using testing::ReadFile;
using testing::WriteFile;

// The property text has a fixed field order that the tests below spell out:
// scale;rotation;width;height;colour for a note, and scale;rotation for a picture or media item.
const QString NoteFormat = Clipboard::PropertyMimeType(QStringLiteral("TavrelNote"));
const QString ImageFormat = Clipboard::PropertyMimeType(QStringLiteral("TavrelImage"));
const QString AvFormat = Clipboard::PropertyMimeType(QStringLiteral("TavrelAv"));

// PNG is lossless, so tests can compare sizes and single pixels after a round trip.
QByteArray Png(const QImage& image) {
    return platform::EncodeImage(image, platform::ImageFormat::Png, 96);
}

// Puts data on the clipboard as another application would, format by format.
void SetForeign(const QMap<QString, QByteArray>& formats) {
    auto data = std::make_unique<QMimeData>();
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        data->setData(it.key(), it.value());
    // The clipboard takes ownership of the mime data, hence the release.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// Offers the paths both as URLs and as plain text, one per line. A paste must therefore prefer the
// files, or the paths would end up in a note.
void SetForeignFiles(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    data->setText(paths.join(u'\n'));
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// The object belongs to the clipboard and may become invalid when the content changes, so callers
// fetch it afresh instead of keeping the pointer. It can be null.
const QMimeData* Raw() {
    return QGuiApplication::clipboard()->mimeData();
}

// An empty result means no clipboard data, a format that is absent or a format without bytes; use
// hasFormat where the difference matters.
QByteArray RawFormat(const QString& format) {
    return Raw() ? Raw()->data(format) : QByteArray();
}

// The image layer's shown page, with the clipboard, the locale and the display put back after each case.
class ImageEditorClipboardTest : public testing::ImageEditorTest {
protected:
    void SetUp() override {
        // Clipboard content outlives a test and even the process, so it is dropped before the
        // editor is set up.
        QGuiApplication::clipboard()->clear();
        ImageEditorTest::SetUp();
    }

    void TearDown() override {
        // The page goes down first, while the locale and display the test chose still hold; the
        // shared state is put back afterwards.
        ImageEditorTest::TearDown();
        QGuiApplication::clipboard()->clear();
        QLocale::setDefault(savedLocale);
        platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
    }

    // PageItems is the stored side and Items the canvas side of the same content. Tests look at
    // both, because an item could reach one without the other. PageItems needs an active page.
    QList<ImageDataPtr> PageItems() const { return LoadedDrawingBook::Book->ActivePage()->Images; }
    QList<ImageLayerItem*> Items() const { return editor->GetAllCanvasImages(); }
    // Relies on new items being appended, so right after a successful paste this is the pasted
    // one. After a refused paste it is an older item or null, which is why tests check the count
    // first.
    ImageLayerItem* Last() const { return Items().isEmpty() ? nullptr : Items().last(); }

    // A note exactly as a loaded page would hold it.
    ImageLayerItem* AddNote(const QString& text, QRectF bounds, double scale, double rotation, QColor color) {
        // The note is put on the page and the canvas directly rather than by a paste, and this
        // records no undo step: the first test pastes once after it and counts 1.
        auto data = std::make_shared<ImageData>();
        data->Id = FileUtils::MakeUniqueId();
        data->LayerContentType = ImageLayerContentType::Note;
        data->NoteText = text;
        data->NoteBackgroundColor = color;
        data->Bounds = FloatRect::FromRectF(bounds);
        data->Scale = scale;
        data->Rotation = rotation;
        // The scale centre is the middle of the unrounded bounds, so a width of 300.7 gives
        // 150.35.
        data->ScaleCenterX = 0.5 * bounds.width();
        data->ScaleCenterY = 0.5 * bounds.height();
        data->TranslateX = 300;
        data->TranslateY = 200;
        data->Zindex = 41;
        Await(LoadedDrawingBook::AddImageDataToActivePage(data));
        editor->AddImageDataToCanvas(data);
        return editor->GetItemById(data->Id);
    }

    ImageLayerItem* AddPicture(const WriteableBitmap& bitmap, float scale, float rotation) {
        // The add is awaited to its end, otherwise Last would not yet see the new item.
        Await(editor->AddNewImageToPage(bitmap, scale, rotation));
        return Last();
    }

    // A media item placed from a file in the data folder, then scaled and turned.
    ImageLayerItem* AddMedia(const QByteArray& content, const QString& name = QStringLiteral("clip.mp4")) {
        const QString path = DataDir() + u'/' + name;
        WriteFile(path, content);
        Await(editor->AddNewAvToPage(StorageFile(path)));
        ImageLayerItem* item = Last();
        // Last is null if nothing was placed on an empty canvas; the caller then gets the null to
        // assert on.
        if (item) {
            platform::CompositeTransform t = item->MyTransform();
            // These values come back as "2;10" in the property of a copied media item.
            t.ScaleX = t.ScaleY = 2;
            t.Rotation = 10;
            item->SetMyTransform(t);
        }
        return item;
    }

    QString MediaPath(const ImageDataPtr& data) const {
        // Looks in the folder of the page that PageId names at the time of the call, so ask before
        // that page is deleted.
        return Await(DrawingPersistence::GetPageFolder(PageId())).Path() + u'/' + data->AvFileName;
    }

    // The one file the clipboard lists.
    QString ClipboardFile() const {
        const QList<QUrl> urls = Raw() ? Raw()->urls() : QList<QUrl>();
        // Empty for no file and for several alike, so a test that reads the result also proves
        // there was exactly one.
        return urls.size() == 1 ? urls.first().toLocalFile() : QString();
    }

    QString StagingPath() const {
        // Copied media files are staged in subfolders of this one; tests count the subfolders to
        // see what has been cleaned up.
        return platform::ApplicationData::LocalCacheFolder().Path() + QStringLiteral("/Clipboard");
    }

    // A note that is being edited, or will be once its text box has the focus.
    static bool EditStarted(const ImageLayerItem* item) {
        // This turns true as soon as the edit panel is shown, whereas IsEditingItem of the editor
        // follows only once the focus arrives.
        return item && item->NoteEditor() && item->NoteEditor()->IsEditPanelShown();
    }

    // A default-constructed QLocale is the default at that moment. The member is built with the
    // fixture, before a test body can change the default.
    const QLocale savedLocale;
};

TEST_F(ImageEditorClipboardTest, ACopiedNotePastesAsItWasAtThePageCentre) {
    const QColor pink = ColorUtils::NoteBackground(QStringLiteral("pink"));
    ImageLayerItem* note = AddNote(QStringLiteral("Buy milk"), {0, 0, 300.7, 200.2}, 1.5, 30, pink);
    ASSERT_NE(note, nullptr);

    editor->CopyNote(note);
    EXPECT_EQ(Raw()->text(), QStringLiteral("Buy milk"));
    // Width and height are cut to whole numbers, 300.7 to 300 and 200.2 to 200, and the pasted
    // bounds follow these. The colour is written with its alpha first.
    EXPECT_EQ(RawFormat(NoteFormat), QByteArray("1.5;30;300;200;#FFFFAFDF"));

    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 2);
    const ImageDataPtr pasted = Last()->MyData;
    EXPECT_NE(pasted->Id, note->MyData->Id);
    EXPECT_EQ(pasted->LayerContentType, ImageLayerContentType::Note);
    EXPECT_EQ(pasted->NoteText, QStringLiteral("Buy milk"));
    EXPECT_EQ(pasted->Bounds, (FloatRect{0, 0, 300, 200}));
    EXPECT_DOUBLE_EQ(pasted->Scale, 1.5);
    EXPECT_DOUBLE_EQ(pasted->Rotation, 30);
    EXPECT_EQ(pasted->NoteBackgroundColor, pink);
    // Half the unscaled size is taken from the page centre: 960 - 150 = 810 and 540 - 100 = 440.
    // The scale of 1.5 plays no part, nor does the original's place at 300, 200.
    EXPECT_DOUBLE_EQ(pasted->TranslateX, 960 - 150);
    EXPECT_DOUBLE_EQ(pasted->TranslateY, 540 - 100);
    EXPECT_FALSE(EditStarted(Last()));
    EXPECT_TRUE(PageItems().contains(pasted));
    EXPECT_EQ(recorder.UndoCount(), 1);
}

TEST_F(ImageEditorClipboardTest, PlainTextBecomesAYellowNoteBeingEdited) {
    // The text is selected when the text box gets the focus, which only an active window gives.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // No property lies beside this text, so size, scale, rotation and colour are the defaults and
    // the note opens for editing.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    Await(editor->AddItemsFromClipboard());

    ASSERT_EQ(Items().size(), 1);
    const ImageDataPtr pasted = Last()->MyData;
    EXPECT_EQ(pasted->NoteText, QStringLiteral("from elsewhere"));
    EXPECT_EQ(pasted->Bounds, (FloatRect{0, 0, 250, 250}));
    EXPECT_DOUBLE_EQ(pasted->Scale, 1);
    EXPECT_DOUBLE_EQ(pasted->Rotation, 0);
    EXPECT_EQ(pasted->NoteBackgroundColor, ColorUtils::NoteBackground(QStringLiteral("yellow")));
    ImageLayerItem* note = Last();
    EXPECT_TRUE(EditStarted(note));
    // Focus arrives through the event loop, so the start of editing has to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return editor->IsEditingItem(); }));
    EXPECT_TRUE(note->IsEditing);
    EXPECT_EQ(note->NoteEditor()->NoteTextBox()->SelectedText(), QStringLiteral("from elsewhere"));
}

TEST_F(ImageEditorClipboardTest, TextIsLeftToTheNoteBeingEditedAndEmptyTextMakesNoNote) {
    QGuiApplication::clipboard()->setText(QStringLiteral("first"));
    Await(editor->AddItemsFromClipboard());
    ASSERT_TRUE(WaitUntil([&] { return editor->IsEditingItem(); }));

    // While a note is being edited, pasted text is that text box's business, so the editor must
    // not add a second note.
    QGuiApplication::clipboard()->setText(QStringLiteral("second"));
    Await(editor->AddItemsFromClipboard());
    EXPECT_EQ(Items().size(), 1);
    EXPECT_EQ(PageItems().size(), 1);

    // Editing has to end first; otherwise the empty text below would be ignored merely because a
    // note is being edited.
    editor->NotifyOutsideTap(nullptr);
    ASSERT_FALSE(editor->IsEditingItem());
    // The text format is present but has no bytes, which is a different case from a clipboard
    // without text.
    SetForeign({{QStringLiteral("text/plain"), QByteArray()}});
    Await(editor->AddItemsFromClipboard());
    EXPECT_EQ(Items().size(), 1);
    EXPECT_EQ(recorder.UndoCount(), 1);
}

TEST_F(ImageEditorClipboardTest, TextWinsOverAPictureBesideIt) {
    SetForeign({{QStringLiteral("text/plain"), "caption"},
                {QStringLiteral("image/png"), Png(platform::CreateBitmap(20, 20, Qt::red))}});
    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 1);
    EXPECT_EQ(Last()->MyData->LayerContentType, ImageLayerContentType::Note);
}

TEST_F(ImageEditorClipboardTest, ACopiedPicturePastesWithItsScaleAndRotation) {
    const WriteableBitmap picture = platform::CreateBitmap(120, 60, QColor(20, 120, 220, 128));
    // Half-transparent, so the pixel comparison below also shows that alpha survives the
    // clipboard.
    ImageLayerItem* image = AddPicture(picture, 0.5f, 45);
    ASSERT_NE(image, nullptr);

    Await(editor->CopyImage(image));
    EXPECT_EQ(RawFormat(ImageFormat), QByteArray("0.5;45"));
    // Text beside the picture would win on a paste and turn it into a note.
    EXPECT_FALSE(Raw()->hasText());

    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 2);
    const ImageDataPtr pasted = Last()->MyData;
    EXPECT_EQ(pasted->LayerContentType, ImageLayerContentType::Image);
    EXPECT_DOUBLE_EQ(pasted->Scale, 0.5);
    EXPECT_DOUBLE_EQ(pasted->Rotation, 45);
    // Again half the unscaled size: a 120 by 60 picture lands at 900, 510 although its scale is
    // 0.5.
    EXPECT_DOUBLE_EQ(pasted->TranslateX, 960 - 60);
    EXPECT_DOUBLE_EQ(pasted->TranslateY, 540 - 30);
    EXPECT_EQ(pasted->Image.size(), picture.size());
    EXPECT_EQ(pasted->Image.pixelColor(5, 5), picture.pixelColor(5, 5));
    // One step for adding the picture and one for the paste.
    EXPECT_EQ(recorder.UndoCount(), 2);
}

TEST_F(ImageEditorClipboardTest, AForeignPictureIsPlacedPlainAndFittedToThePage) {
    // Twice the page in both directions. The pixels themselves are reduced to 1920 by 1080 and the
    // scale stays 1, unlike a screenshot or a picture file, which keep their pixels and get a
    // smaller scale.
    SetForeign({{QStringLiteral("image/png"), Png(platform::CreateBitmap(3840, 2160, Qt::darkGreen))}});
    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 1);
    const ImageDataPtr pasted = Last()->MyData;
    EXPECT_DOUBLE_EQ(pasted->Scale, 1);
    EXPECT_DOUBLE_EQ(pasted->Rotation, 0);
    EXPECT_EQ(pasted->Image.size(), QSize(1920, 1080));
}

TEST_F(ImageEditorClipboardTest, AScreenshotIsPlacedAtTheDisplayScaleWithoutResizing) {
    platform::DisplayInformation::SetOverrideForTesting(
        platform::DisplayInformation{2560, 1440, platform::DisplayOrientations::Landscape, 100});
    SetForeign({{QStringLiteral("image/png"), Png(platform::CreateBitmap(2560, 1440, Qt::blue))}});
    Await(editor->AddImageFromClipboardAsync(true));
    ASSERT_EQ(Items().size(), 1);
    const ImageDataPtr pasted = Last()->MyData;
    // 1920 / 2560 and 1080 / 1440 both give 0.75, so the screenshot covers the page with its
    // pixels untouched.
    EXPECT_FLOAT_EQ(pasted->Scale, 0.75f);
    EXPECT_EQ(pasted->Image.size(), QSize(2560, 1440));

    // A property of ours overrides the display scale.
    DataPackage package;
    package.SetBitmap(Png(platform::CreateBitmap(100, 100, Qt::blue)));
    package.Properties().insert(QStringLiteral("TavrelImage"), QStringLiteral("2;90"));
    // The package is filled under the bare property name; data set directly through Qt needs the
    // MIME type form held in ImageFormat.
    Clipboard::SetContent(package);
    Await(editor->AddImageFromClipboardAsync(true));
    ASSERT_EQ(Items().size(), 2);
    EXPECT_DOUBLE_EQ(Last()->MyData->Scale, 2);
    EXPECT_DOUBLE_EQ(Last()->MyData->Rotation, 90);
}

TEST_F(ImageEditorClipboardTest, AnOversizedOrUnreadablePictureIsRefused) {
    // Only one row high, so it is the width and not the amount of data that gets it refused. The
    // pixels are left uninitialized because nothing looks at them.
    SetForeign({{QStringLiteral("image/png"), Png(QImage(20000, 1, QImage::Format_ARGB32_Premultiplied))}});
    Await(editor->AddItemsFromClipboard());
    // A valid property does not rescue a picture that cannot be decoded.
    SetForeign({{QStringLiteral("image/png"), "not a picture"}, {ImageFormat, "1;0"}});
    Await(editor->AddItemsFromClipboard());
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_TRUE(PageItems().isEmpty());
}

TEST_F(ImageEditorClipboardTest, FilesArePlacedByTypeAndFoldersAndOtherFilesSkipped) {
    const QString dir = DataDir() + QStringLiteral("/from");
    // This creates a folder whose name ends like a picture, so the suffix alone must not decide.
    QDir().mkpath(dir + QStringLiteral("/album.png"));
    // The suffix is matched regardless of case and kept as written in the stored name.
    WriteFile(dir + QStringLiteral("/Clip.MP4"), "video bytes");
    WriteFile(dir + QStringLiteral("/readme.txt"), "text");
    WriteFile(dir + QStringLiteral("/broken.png"), "not a picture");
    WriteFile(dir + QStringLiteral("/wide.png"), Png(platform::CreateBitmap(3840, 1080, Qt::gray)));
    SetForeignFiles({dir + QStringLiteral("/album.png"), dir + QStringLiteral("/readme.txt"),
                     dir + QStringLiteral("/broken.png"), dir + QStringLiteral("/Clip.MP4"),
                     dir + QStringLiteral("/wide.png")});

    Await(editor->AddItemsFromClipboard());
    // Two of five remain, in the order of the list, so the clip comes before the wide picture. The
    // broken picture ahead of them must not stop the rest.
    ASSERT_EQ(Items().size(), 2);
    const ImageDataPtr media = Items()[0]->MyData;
    EXPECT_EQ(media->LayerContentType, ImageLayerContentType::AV);
    EXPECT_TRUE(media->AvFileName.endsWith(QStringLiteral(".MP4")));
    EXPECT_EQ(ReadFile(MediaPath(media)), QByteArray("video bytes"));
    const ImageDataPtr picture = Items()[1]->MyData;
    EXPECT_EQ(picture->LayerContentType, ImageLayerContentType::Image);
    // 3840 is twice the page width, hence 0.5; the height of 1080 would have fitted. The pixels
    // are kept.
    EXPECT_DOUBLE_EQ(picture->Scale, 0.5);
    EXPECT_EQ(picture->Image.size(), QSize(3840, 1080));
}

TEST_F(ImageEditorClipboardTest, ACopiedMediaItemPastesPlainEvenAfterItAndItsPageAreGone) {
    ImageLayerItem* media = AddMedia("the video");
    ASSERT_NE(media, nullptr);
    // The data is shared, so it stays readable after the control has been deleted.
    const ImageDataPtr original = media->MyData;

    Await(editor->CopyAv(media));
    // Scale and rotation are written to the property, yet the paste below gives 1 and 0.
    EXPECT_EQ(RawFormat(AvFormat), QByteArray("2;10"));
    const QString listed = ClipboardFile();
    ASSERT_TRUE(listed.startsWith(StagingPath() + u'/')) << listed.toStdString();
    EXPECT_EQ(ReadFile(listed), QByteArray("the video"));

    Await(editor->DeleteImage(media));
    Settle();
    // Checked before the page is deleted, since the path depends on the current page. From here on
    // only the staged copy can supply the bytes.
    EXPECT_FALSE(QFile::exists(MediaPath(original)));
    Await(LoadedDrawingBook::DeletePage(0));
    ASSERT_NE(LoadedDrawingBook::Book->ActivePage(), nullptr);

    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 1);
    const ImageDataPtr pasted = Last()->MyData;
    EXPECT_EQ(pasted->LayerContentType, ImageLayerContentType::AV);
    EXPECT_DOUBLE_EQ(pasted->Scale, 1);
    EXPECT_DOUBLE_EQ(pasted->Rotation, 0);
    EXPECT_EQ(ReadFile(MediaPath(pasted)), QByteArray("the video"));
}

TEST_F(ImageEditorClipboardTest, CuttingAMediaItemStagesItsFileBeforeTheDeletionMovesIt) {
    ImageLayerItem* media = AddMedia("cut me");
    ASSERT_NE(media, nullptr);
    const ImageDataPtr original = media->MyData;
    // Turns null when the control is destroyed; the plain pointer must not be used after the cut.
    const QPointer<ImageLayerItem> watched(media);

    editor->CutImage(media);
    // The cut goes on after the call returns, so the test waits until the item has left the canvas
    // and the page and its control is gone.
    ASSERT_TRUE(WaitUntil([&] { return Items().isEmpty() && !watched && PageItems().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(MediaPath(original)));
    EXPECT_EQ(ReadFile(ClipboardFile()), QByteArray("cut me"));
    EXPECT_EQ(recorder.UndoCount(), 1);

    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 1);
    EXPECT_EQ(ReadFile(MediaPath(Last()->MyData)), QByteArray("cut me"));
}

TEST_F(ImageEditorClipboardTest, CuttingAPictureKeepsWhatItReadBeforeTheControlWent) {
    const WriteableBitmap picture = platform::CreateBitmap(64, 32, Qt::magenta);
    ImageLayerItem* image = AddPicture(picture, 1.25f, -15);
    ASSERT_NE(image, nullptr);
    const QPointer<ImageLayerItem> watched(image);

    editor->CutImage(image);
    // The picture may reach the clipboard before or after the control goes, so both are awaited,
    // and the clipboard data is fetched anew on each poll.
    ASSERT_TRUE(WaitUntil([&] { return !watched && Raw() && Raw()->hasFormat(QStringLiteral("image/png")); }));
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_EQ(RawFormat(ImageFormat), QByteArray("1.25;-15"));

    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 1);
    EXPECT_DOUBLE_EQ(Last()->MyData->Scale, 1.25);
    EXPECT_DOUBLE_EQ(Last()->MyData->Rotation, -15);
    EXPECT_EQ(Last()->MyData->Image.pixelColor(3, 3), picture.pixelColor(3, 3));
}

TEST_F(ImageEditorClipboardTest, TheLastCopyStartedStaysOnTheClipboard) {
    ImageLayerItem* image = AddPicture(platform::CreateBitmap(800, 600, Qt::cyan), 1, 0);
    ImageLayerItem* note = AddNote(QStringLiteral("later"), {0, 0, 100, 100}, 1, 0, Qt::green);
    ImageLayerItem* media = AddMedia("slow");
    ASSERT_TRUE(image && note && media);

    // The picture and the media file are still being read when the note is copied.
    QCoro::Task<void> pictureCopy = editor->CopyImage(image);
    QCoro::Task<void> mediaCopy = editor->CopyAv(media);
    // The note copy finishes within the call, so it is the last one started and the first one
    // done. The two still under way must notice this and give up.
    editor->CopyNote(note);
    // Both are run to their end first; otherwise the checks below could pass just because a late
    // copy had not written yet.
    Await(std::move(pictureCopy));
    Await(std::move(mediaCopy));

    EXPECT_EQ(Raw()->text(), QStringLiteral("later"));
    EXPECT_FALSE(Raw()->hasFormat(QStringLiteral("image/png")));
    EXPECT_FALSE(Raw()->hasUrls());
    // The media copy that lost removed what it had staged.
    EXPECT_TRUE(QDir(StagingPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Content another application puts there meanwhile stays as well.
    QCoro::Task<void> overtaken = editor->CopyImage(image);
    // This change does not come from the editor, so counting its own copies would not be enough to
    // notice it.
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    Await(std::move(overtaken));
    EXPECT_EQ(Raw()->text(), QStringLiteral("elsewhere"));
    EXPECT_FALSE(Raw()->hasFormat(QStringLiteral("image/png")));
}

TEST_F(ImageEditorClipboardTest, CopyingTheSelectedItemCopiesByItsTypeAndClearsTheSelection) {
    ImageLayerItem* note = AddNote(QStringLiteral("selected"), {0, 0, 100, 100}, 1, 0, Qt::green);
    ImageLayerItem* image = AddPicture(platform::CreateBitmap(30, 30, Qt::cyan), 1, 0);
    editor->SelectedImage = note;
    editor->CopySelectedImage();
    EXPECT_TRUE(editor->SelectedImage.isNull());
    // A note is on the clipboard when the call returns, while the picture below has to be waited
    // for. The selection is cleared at once in both cases.
    EXPECT_EQ(Raw()->text(), QStringLiteral("selected"));

    editor->SelectedImage = image;
    editor->CopySelectedImage();
    EXPECT_TRUE(editor->SelectedImage.isNull());
    EXPECT_TRUE(WaitUntil([] { return Raw() && Raw()->hasFormat(QStringLiteral("image/png")); }));
    EXPECT_EQ(Items().size(), 2);
}

TEST_F(ImageEditorClipboardTest, ANewMediaCopyRemovesTheStagedFilesOfOlderOnes) {
    ImageLayerItem* first = AddMedia("one", QStringLiteral("one.mp4"));
    ImageLayerItem* second = AddMedia("two", QStringLiteral("two.wav"));
    Await(editor->CopyAv(first));
    // Remembered now, because the next copy replaces the clipboard's file list.
    const QString firstStaged = ClipboardFile();
    Await(editor->CopyAv(second));
    EXPECT_FALSE(QFile::exists(firstStaged));
    EXPECT_EQ(ReadFile(ClipboardFile()), QByteArray("two"));
    EXPECT_EQ(QDir(StagingPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ImageEditorClipboardTest, AMediaNameThatIsNoFileNameIsNeverUsedAsAPath) {
    ImageLayerItem* media = AddMedia("real");
    ASSERT_NE(media, nullptr);
    const QString outside = Await(DrawingPersistence::GetPageFolder(PageId())).Path() + QStringLiteral("/../escaped");
    // Joined to the page folder, this name would lead to the folder above it, to the path held in
    // outside.
    media->MyData->AvFileName = QStringLiteral("../escaped");
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    // The failure reaches whoever awaits the copy. The cut below is not awaited, so its failure
    // shows only in what stays unchanged.
    EXPECT_THROW(Await(editor->CopyAv(media)), platform::Failure);
    editor->CutImage(media);
    Settle();
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(Raw()->text(), QStringLiteral("kept"));
    // The cut whose copy failed leaves the item where it was.
    EXPECT_EQ(Items().size(), 1);
}

TEST_F(ImageEditorClipboardTest, NullItemsAndAnEmptyClipboardDoNothing) {
    // Known text is put there first, so that a call that clears or overwrites the clipboard shows
    // up.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    editor->CopyNote(nullptr);
    editor->CutImage(nullptr);
    editor->SelectedImage = nullptr;
    editor->CopySelectedImage();
    Await(editor->CopyImage(nullptr));
    Await(editor->CopyAv(nullptr));
    EXPECT_EQ(Raw()->text(), QStringLiteral("kept"));

    // From here the items are valid calls on an empty clipboard, which must add nothing and record
    // no undo step.
    QGuiApplication::clipboard()->clear();
    Await(editor->AddItemsFromClipboard());
    Await(editor->AddImageFromClipboardAsync(false));
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_EQ(recorder.UndoCount(), 0);
}

TEST_F(ImageEditorClipboardTest, NumbersFollowTheCurrentLocaleWithoutGroupSeparators) {
    // German writes a decimal comma and groups thousands with a dot, so 1920 must not become
    // 1.920. The semicolon between fields keeps the comma unambiguous, and the paste reads the
    // numbers under the same locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ImageLayerItem* note = AddNote(QStringLiteral("breit"), {0, 0, 1920.9, 1080}, 1.5, 12.25, Qt::white);
    editor->CopyNote(note);
    EXPECT_EQ(RawFormat(NoteFormat), QByteArray("1,5;12,25;1920;1080;#FFFFFFFF"));
    Await(editor->AddItemsFromClipboard());
    ASSERT_EQ(Items().size(), 2);
    EXPECT_DOUBLE_EQ(Last()->MyData->Scale, 1.5);
    EXPECT_DOUBLE_EQ(Last()->MyData->Rotation, 12.25);
    EXPECT_EQ(Last()->MyData->Bounds, (FloatRect{0, 0, 1920, 1080}));

    ImageLayerItem* image = AddPicture(platform::CreateBitmap(10, 10, Qt::red), 0.25f, 7.5f);
    Await(editor->CopyImage(image));
    EXPECT_EQ(RawFormat(ImageFormat), QByteArray("0,25;7,5"));
}

// A property another application put beside plain text or a picture, and the item a paste makes of it.
struct PropertyCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    // Also decides what lies beside the property: text for NoteFormat, otherwise a picture.
    QString format;
    QByteArray value;
    // The expected results start here, after the limits and fallbacks have been applied.
    float scale;
    float rotation;
    // Notes only.
    QSizeF size;
    QColor color;
    // True when the property as a whole is rejected for having fewer than five fields: the note
    // then counts as plain text. With five fields, even unreadable ones, it is placed without
    // editing.
    bool editing;
};

class ForeignPropertyTest : public ImageEditorClipboardTest, public ::testing::WithParamInterface<PropertyCase> {};

// Expected where no colour can be read. A colour name such as pink counts as unreadable in the
// property.
const QColor Yellow = QColor(0xFE, 0xE6, 0x6E);
const QColor Red = QColor(255, 0, 0);

TEST_P(ForeignPropertyTest, IsCheckedFieldByField) {
    const PropertyCase& c = GetParam();
    const bool note = c.format == NoteFormat;
    if (note)
        SetForeign({{QStringLiteral("text/plain"), "note"}, {c.format, c.value}});
    else
        SetForeign({{QStringLiteral("image/png"), Png(platform::CreateBitmap(40, 40, Qt::red))}, {c.format, c.value}});
    Await(editor->AddItemsFromClipboard());

    ASSERT_EQ(Items().size(), 1);
    const ImageDataPtr pasted = Last()->MyData;
    // Compared as float because the cases hold float, while the stored values are double.
    EXPECT_FLOAT_EQ(float(pasted->Scale), c.scale);
    EXPECT_FLOAT_EQ(float(pasted->Rotation), c.rotation);
    if (note) {
        EXPECT_EQ(pasted->Bounds.ToRectF().size(), c.size);
        // Compares the 8-bit channels with alpha: "80ff0000", without the leading #, must give an
        // alpha of 128.
        EXPECT_EQ(pasted->NoteBackgroundColor.rgba(), c.color.rgba());
        EXPECT_EQ(EditStarted(Last()), c.editing);
    }
}

// Bad fields are replaced one by one. A scale that is zero, negative, unreadable or not finite
// becomes 1, and one above 20 becomes 20. An unreadable or infinite rotation becomes 0, while 720
// is kept as it is. A width or height that is unreadable, zero, negative or fractional becomes
// 250, so 12.5 by 40 gives 250 by 40, and 99999 by 99999 is limited to 7680 by 4320. A picture
// property with a single field is ignored altogether.
INSTANTIATE_TEST_SUITE_P(
    Values, ForeignPropertyTest,
    ::testing::Values(
        PropertyCase{"NoteAsWritten", NoteFormat, "2;-30;400;300;#FFFF0000", 2, -30, {400, 300}, Red, false},
        PropertyCase{"NoteExtraFieldsIgnored", NoteFormat, "2;5;400;300;#FFFF0000;x", 2, 5, {400, 300}, Red, false},
        PropertyCase{"NoteTooFewFields", NoteFormat, "2;5;400;300", 1, 0, {250, 250}, Yellow, true},
        PropertyCase{"NoteEmpty", NoteFormat, "", 1, 0, {250, 250}, Yellow, true},
        PropertyCase{"NoteUnreadableNumbers", NoteFormat, "big;turn;wide;tall;pink", 1, 0, {250, 250}, Yellow, false},
        PropertyCase{"NoteZeroAndNegative", NoteFormat, "0;0;0;-5;#FFFF0000", 1, 0, {250, 250}, Red, false},
        PropertyCase{"NoteNotFinite", NoteFormat, "nan;inf;1;1;#FFFF0000", 1, 0, {1, 1}, Red, false},
        PropertyCase{"NoteTooLarge", NoteFormat, "1e30;720;99999;99999;#FFFF0000", 20, 720, {7680, 4320}, Red, false},
        PropertyCase{"NoteFractionalSize", NoteFormat, "1;0;12.5;40;#FFFF0000", 1, 0, {250, 40}, Red, false},
        PropertyCase{"NoteTranslucentColour",
                     NoteFormat,
                     "1;0;100;100;80ff0000",
                     1,
                     0,
                     {100, 100},
                     QColor(255, 0, 0, 128),
                     false},
        PropertyCase{"ImageAsWritten", ImageFormat, "0.5;45", 0.5f, 45, {}, {}, false},
        PropertyCase{"ImageTooFewFields", ImageFormat, "0.5", 1, 0, {}, {}, false},
        PropertyCase{"ImageUnreadableScale", ImageFormat, "x;30", 1, 30, {}, {}, false},
        PropertyCase{"ImageZeroScale", ImageFormat, "0;0", 1, 0, {}, {}, false},
        PropertyCase{"ImageNegativeScale", ImageFormat, "-1;0", 1, 0, {}, {}, false},
        PropertyCase{"ImageHugeScale", ImageFormat, "100;0", 20, 0, {}, {}, false},
        PropertyCase{"ImageRotationNotFinite", ImageFormat, "2;nan", 2, 0, {}, {}, false}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq
