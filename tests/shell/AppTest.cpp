/*
 * Runs the real App inside the test process and drives it through start-up, later launches, work
 * with a companion process, closing, minimizing and tidying after a crash. A test first prepares
 * the working folder and the companion variable, then calls StartApp, acts through the window, pen
 * contacts or a second process, and waits by running the event loop. Results are read from the
 * page, from static state such as LoadedDrawingBook and Global, and from the files on disk. The
 * static state outlives an App, so the fixture resets it after the app is destroyed and the write
 * queue has drained.
 */
#include "shell/App.h"

#include "book/BuildInfo.h"
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/PageData.h"
#include "book/RecordXml.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/app/CompanionLink.h"
#include "platform/core/DisplayInformation.h"
#include "platform/core/Failure.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/PageView.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "shell/Toolbar/ToolbarControl.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/shell/MainPageTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace mq::testing {

namespace {

using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;

// Answers every screenshot request the way the companion does.
const QByteArray AnsweringCompanion = R"(while IFS= read -r line; do
  case "$line" in
    *screenshot*) printf '{"content":"importimage"}\n' ;;
    *exit*) exit 0 ;;
  esac
done
)";

// Reads everything and never says a word, not even to "exit".
const QByteArray SilentCompanion = R"(echo $$ > "$(dirname "$0")/silent.pid"
while IFS= read -r line; do :; done
exec sleep 60
)";

// The real application with a fake companion and its own working folder.
class AppTest : public ::testing::Test {
protected:
    // The companion variable gets a path at which these tests put no file, so a test that wants a
    // companion has to call UseCompanion again before StartApp.
    void SetUp() override {
        ResetForPageTests();
        // No companion unless a test chooses one.
        UseCompanion(QDir(DataDir()).filePath(QStringLiteral("no-companion")));
    }

    // The order matters: the app goes first, while the book and the global state it works with
    // still exist, then the queued writes finish, and then the statics are reset. Resetting the
    // book earlier would pull it away from a live page.
    void TearDown() override {
        app.reset();
        Await(DrawingPersistence::Queue().Drain());
        Settle();
        qunsetenv(App::CompanionVariable);
        qunsetenv("MQ_COMPANION_SCREEN_SOURCE");
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        QGuiApplication::clipboard()->clear();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
        platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
    }

    // Runs the event loop five times so that work posted by one pass can run in the next. It does
    // not wait for timers, other processes or disk writes; Idle and qWaitFor are there for those.
    static void Settle() {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // Changes the environment of the test process, which the processes started by SecondStart
    // inherit as well.
    static void UseCompanion(const QString& program) { qputenv(App::CompanionVariable, program.toLocal8Bit()); }

    // Puts the interpreter line in front, so a body starts directly with shell code, and adds the
    // owner's execute bit to the permissions the file already has. Without that bit the script
    // could not be started as a program.
    static QString WriteScript(const QString& name, const QByteArray& body) {
        const QString path = QDir(DataDir()).filePath(name);
        WriteFile(path, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }

    // Creates the app, replaces its quit action and requires a start that ends in Running with a
    // visible window and a loaded page. The quit action is set before Start, so no quit can pass
    // uncounted.
    void StartApp(const QStringList& arguments = {}) {
        app = std::make_unique<App>();
        // The ink file is read at the very moment of the quit. A test can compare these bytes with
        // the file later and so tell whether the ink was saved before the quit or after it.
        app->SetQuitForTesting([this] {
            ++quits;
            inkAtQuit = ReadFile(InkPath());
        });
        ASSERT_EQ(Await(app->Start(arguments, DataDir())), App::StartResult::Running);
        ASSERT_TRUE(app->Window() && app->Window()->isVisible());
        ASSERT_TRUE(app->Page() && app->Page()->IsLoaded());
        Settle();
    }

    MainPage* Page() const { return app->Page(); }
    // Searches the whole widget tree of the window, so an old page that survived a replacement
    // would be listed beside the current one.
    QList<MainPage*> PagesInWindow() const { return app->Window()->findChildren<MainPage*>(); }

    // Gives the connection up to ten seconds and returns false after that, so callers assert on
    // the result before they use the companion.
    static bool WaitForCompanion() {
        return QTest::qWaitFor([] { return App::Connection() != nullptr; }, 10000);
    }

    // The screenshot tool, pressed on the toolbar as a user presses it.
    void PressScreenshotTool() {
        ToolbarImageButton* button = Page()->MainToolBar->GetButton(Tools::TakeScreenShot);
        ASSERT_TRUE(button);
        QTest::mouseMove(button);
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
    }

    int ItemsOnPage() const { return static_cast<int>(Page()->ImageEditor->GetAllCanvasImages().size()); }

    // A pen stroke from one page point to another, through the page's view.
    void Draw(QPointF from, QPointF to, int steps = 12) {
        QWidget* viewport = Page()->MyScrollViewer->viewport();
        // Page points are converted anew for each contact, so a stroke is given in page
        // coordinates whatever part of the page the view shows.
        const auto at = [this](QPointF point) { return Page()->MyScrollViewer->PageToViewport(point).toPoint(); };
        SendContact(viewport, Device::Pen, Step::Press, at(from));
        // The moves are spread evenly and the last one lands on the end point. From (700, 400) to
        // (1100, 500) in 12 steps, k = 3 gives (800, 425). The cast to double is needed because
        // integer division would yield 0 for each k below steps.
        for (int k = 1; k <= steps; ++k)
            SendContact(viewport, Device::Pen, Step::Move, at(from + (to - from) * (double(k) / steps)));
        SendContact(viewport, Device::Pen, Step::Release, at(to));
        Settle();
    }

    // Waits until the page has taken everything over and the writes are done.
    void Idle() {
        // The waits follow the path of a change: pending events first, then the image editor's
        // state changes, then operations that hold the page's lock, then the writes these have
        // queued. Draining the queue first could miss writes that are queued afterwards.
        Settle();
        Await(Page()->ImageEditor->WaitForStateChanges());
        Await(WaitForPageOperations());
        Await(DrawingPersistence::Queue().Drain());
        Settle();
    }

    // Takes the page's operation lock and lets go of it when the coroutine ends, so it finishes
    // after the operations that were ahead of it.
    QCoro::Task<void> WaitForPageOperations() { auto turn = co_await Page()->PageOperations.Lock(); }

    // Works out the path from the loaded book at each call, so it follows the active page. It is
    // empty while no book is loaded, which can be the case when the quit action asks for it.
    static QString InkPath() {
        if (!LoadedDrawingBook::Book)
            return {};
        return QDir(DataDir()).filePath(QStringLiteral("local/%1/%2/%3")
                                            .arg(DrawingPersistence::WorkBookFolderName,
                                                 LoadedDrawingBook::Book->ActivePageId(),
                                                 DrawingPersistence::InkFileName));
    }

    // The strokes of the working book's first page as the folder holds them.
    static int StrokesOnDisk() {
        // The book in memory is dropped first, so the count comes from the files. This replaces
        // the static book under a running app: a caller either destroys the app beforehand or
        // keeps the old pointer and puts it back.
        LoadedDrawingBook::ResetForTesting();
        Await(LoadedDrawingBook::Initialize());
        return static_cast<int>(LoadedDrawingBook::Book->GetPage(0)->InkContainer.Count());
    }

    // Starts the real application as a later start would; its exit code.
    static int SecondStart(const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(MQ_APP_PROGRAM), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        // Our event loop keeps running, so the running instance can read what it is handed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // An exit code has a meaning only after a normal exit. A crash is reported as -1, so it
        // cannot pass for the 0 that callers expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Held by pointer so that it can be destroyed before the fixture is, as TearDown and the
    // closing test do.
    std::unique_ptr<App> app;
    int quits = 0;
    QByteArray inkAtQuit;
};

// --- Start-up ---

// A companion that writes every line it is sent into "sent.txt" beside it
// and ends on "exit".
const QByteArray RecordingCompanion = R"(while IFS= read -r line; do
  printf '%s\n' "$line" >> "$(dirname "$0")/sent.txt"
  [ "$line" = '{"exit":"exit"}' ] && exit 0
done
)";

TEST_F(AppTest, StartsOnAnEmptyWorkingFolderWithOneBlankPageInTheWindow) {
    StartApp();
    EXPECT_EQ(PagesInWindow(), QList<MainPage*>{Page()});
    ASSERT_TRUE(LoadedDrawingBook::Book);
    EXPECT_EQ(Page()->DrawingBook, LoadedDrawingBook::Book);
    EXPECT_EQ(LoadedDrawingBook::Book->Pages.Count(), 1);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // Without a companion the screenshot tool does nothing at all.
    EXPECT_EQ(App::Connection(), nullptr);
    PressScreenshotTool();
    // There is no event to wait for when nothing should happen, so a fixed pause gives an unwanted
    // import time to show up.
    QTest::qWait(100);
    EXPECT_EQ(ItemsOnPage(), 0);
}

TEST_F(AppTest, StartsOnAnExistingWorkingFolderWithItsBook) {
    // Builds the folder with the same calls the app uses, drains the queue so that the files
    // exist, and drops the book from memory. The three pages found later, one from Initialize and
    // two inserted, can then come only from disk.
    Await(LoadedDrawingBook::Initialize());
    Await(LoadedDrawingBook::InsertNewPage(0));
    Await(LoadedDrawingBook::InsertNewPage(1));
    Await(DrawingPersistence::Queue().Drain());
    LoadedDrawingBook::ResetForTesting();

    StartApp();
    ASSERT_TRUE(LoadedDrawingBook::Book);
    EXPECT_EQ(LoadedDrawingBook::Book->Pages.Count(), 3);
    EXPECT_EQ(Page()->TotalPages(), 3);
}

TEST_F(AppTest, ALaterStartHandsItsCommandLineOverAndExits) {
    StartApp();
    // SecondStart runs this process's event loop, so a replacement could happen before it returns.
    // The spy has to exist by then to count it.
    QSignalSpy replaced(app.get(), &App::PageReplaced);
    EXPECT_EQ(SecondStart({}), 0);
    // A plain launch only brings the window forward: the page stays.
    QTest::qWait(200);
    EXPECT_TRUE(replaced.isEmpty());
    EXPECT_EQ(PagesInWindow().size(), 1);
}

// --- Activation ---

TEST_F(AppTest, ProtocolActivationReplacesThePageAndKeepsTheBookModeAndRotation) {
    StartApp();
    // A QPointer becomes null when its object is deleted, so the later check proves that the old
    // page is gone and not merely hidden.
    QPointer<MainPage> old = Page();
    const DrawingBookPtr book = LoadedDrawingBook::Book;
    old->RotateDrawingDisplay();
    ASSERT_EQ(Global::PageRotation, 90);
    // Moves the mode away from InkingMode, the mode after a start, so that finding InkingMode
    // after the activation shows that replacing the page has set it back.
    Global::ChangeMajorMode(MajorMode::ImageEditingMode);

    QSignalSpy replaced(app.get(), &App::PageReplaced);
    EXPECT_EQ(SecondStart({QStringLiteral("marqueboard://open")}), 0);
    // The signal may already have come while SecondStart was running the event loop, and wait()
    // notices only later emissions. The count is therefore looked at first; the same pattern is
    // used for Suspended.
    ASSERT_TRUE(replaced.count() > 0 || replaced.wait(20000));

    EXPECT_TRUE(old.isNull());
    ASSERT_TRUE(Page());
    EXPECT_EQ(PagesInWindow(), QList<MainPage*>{Page()});
    EXPECT_TRUE(Page()->IsLoaded());
    EXPECT_EQ(LoadedDrawingBook::Book, book);
    EXPECT_EQ(Page()->DrawingBook, book);
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::InkingMode);
    // The new page shows the rotation pointer input is converted with.
    EXPECT_EQ(Global::PageRotation, 90);
    EXPECT_DOUBLE_EQ(Page()->DrawingGrid->RenderTransform().Rotation, 90);

    // The new page takes ink; the old one's handlers went with it.
    Draw({700, 400}, {1100, 500});
    Idle();
    EXPECT_EQ(Page()->RenderManager->InkContainer.GetStrokes().size(), 1u);
}

TEST_F(AppTest, FileActivationOnARunningAppOpensTheDocumentAfterTheSaveQuestion) {
    // A document of three pages, then an empty working folder.
    Await(LoadedDrawingBook::Initialize());
    Await(LoadedDrawingBook::InsertNewPage(0));
    Await(LoadedDrawingBook::InsertNewPage(1));
    Await(DrawingPersistence::Queue().Drain());
    const QString document = QDir(DataDir()).filePath(QStringLiteral("three pages.mq"));
    Await(DrawingPersistence::ExportDrawingBook(platform::StorageFile(document)));
    Await(DrawingPersistence::Queue().Drain());
    // With the book dropped and its folder removed, the app starts on one blank page. The three
    // pages seen at the end can then come only from the exported document.
    LoadedDrawingBook::ResetForTesting();
    ASSERT_TRUE(QDir(QDir(DataDir()).filePath(QStringLiteral("local/WorkBook"))).removeRecursively());

    StartApp();
    ASSERT_EQ(LoadedDrawingBook::Book->Pages.Count(), 1);
    QStringList questions;
    platform::MessageDialog::SetAnswererForTesting([&questions](const platform::MessageDialog& dialog) {
        questions.append(dialog.Content);
        return std::optional<int>(1); // "No"
    });
    const DrawingBookPtr before = LoadedDrawingBook::Book;
    // Handed over relative to where the later start runs.
    QProcess process;
    // The command line holds just the file name, which makes sense only together with this folder.
    // SecondStart sets no working directory, so the process is started by hand here.
    process.setWorkingDirectory(DataDir());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(MQ_APP_PROGRAM), {QStringLiteral("three pages.mq")});
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(process.exitCode(), 0);

    // The later start can exit before the running instance has opened the document, so the test
    // waits for the book itself to change instead of relying on the exit code.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedDrawingBook::Book != before; }, 20000));
    Idle();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(LoadedDrawingBook::Book->Pages.Count(), 3);
    EXPECT_EQ(Page()->DrawingBook, LoadedDrawingBook::Book);
    EXPECT_EQ(Page()->TotalPages(), 3);
}

TEST_F(AppTest, FileActivationOfAMissingFileSaysSoAndKeepsTheBook) {
    QStringList shown;
    platform::MessageDialog::SetAnswererForTesting([&shown](const platform::MessageDialog& dialog) {
        shown.append(dialog.Content);
        return std::optional<int>(0);
    });
    // A document that cannot be opened does not stop the start: StartApp still requires Running,
    // and the message is waited for separately.
    StartApp({QDir(DataDir()).filePath(QStringLiteral("gone.mq"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, 10000));
    const DrawingBookPtr before = LoadedDrawingBook::Book;
    EXPECT_EQ(SecondStart({QDir(DataDir()).filePath(QStringLiteral("missing.mq"))}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 10000));
    Idle();
    // No save question: only the two failures, each naming its file.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error opening annotation file: ")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("gone.mq")));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("missing.mq")));
    EXPECT_EQ(LoadedDrawingBook::Book, before);
}

// --- The companion ---

TEST_F(AppTest, CompanionAnnouncementPlacesTheClipboardPictureOnThePage) {
    UseCompanion(WriteScript(QStringLiteral("answering.sh"), AnsweringCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    // The script only announces a picture and never touches the clipboard, so the test puts one
    // there before it presses the tool.
    QImage picture(320, 200, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QGuiApplication::clipboard()->setImage(picture);

    PressScreenshotTool();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ItemsOnPage() == 1; }, 10000));
    Idle();
    EXPECT_EQ(Global::GetMajorMode(), MajorMode::ImageEditingMode);
    EXPECT_EQ(Page()->ImageEditor->GetAllCanvasImages().front()->MyData->Image.size(), QSize(320, 200));
}

TEST_F(AppTest, OnlyTheExactAnnouncementImports) {
    // Near misses first, then the one message that counts.
    const QByteArray script = R"(while IFS= read -r line; do
  case "$line" in
    *screenshot*)
      printf '{"content":"importImage"}\n{"content":"importimage "}\n{"other":"importimage"}\n{"content":""}\n'
      printf '{"content":"importimage"}\n' ;;
    *exit*) exit 0 ;;
  esac
done
)";
    UseCompanion(WriteScript(QStringLiteral("near-misses.sh"), script));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);

    PressScreenshotTool();
    // The valid message is sent last, so an import caused by a near miss would add a second item.
    // The test waits for at least one item, pauses for another 300 ms and then requires exactly
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ItemsOnPage() >= 1; }, 10000));
    QTest::qWait(300);
    Idle();
    EXPECT_EQ(ItemsOnPage(), 1);
}

TEST_F(AppTest, APictureTheAppCannotReadIsNotReplacedByTheClipboardsContent) {
    // The companion could not leave its picture on the clipboard and sends one that is not base64.
    const QByteArray script = R"(while IFS= read -r line; do
  case "$line" in
    *screenshot*) printf '{"picture":"iVBO"}\n{"picture":"*not base64*"}\n{"content":"importimage"}\n' ;;
    *exit*) exit 0 ;;
  esac
done
)";
    UseCompanion(WriteScript(QStringLiteral("broken-picture.sh"), script));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    // This green picture plays the part of older clipboard content. The script sends its
    // unreadable pictures before the announcement, so an import at that point would place the
    // wrong picture on the page.
    QImage stale(50, 50, QImage::Format_ARGB32);
    stale.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(stale);

    PressScreenshotTool();
    QTest::qWait(500);
    Idle();
    EXPECT_EQ(ItemsOnPage(), 0);
}

TEST_F(AppTest, TheRealCompanionsPictureReachesThePageThroughTheLink) {
    // The offscreen companion cannot share its clipboard with us, so it sends the picture.
    const QString screen = QDir(DataDir()).filePath(QStringLiteral("screen.png"));
    QImage shot(1200, 700, QImage::Format_RGB32);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            shot.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(shot.save(screen));
    qputenv("MQ_COMPANION_SCREEN_SOURCE", screen.toLocal8Bit());
    UseCompanion(QStringLiteral(MQ_COMPANION_PROGRAM));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    // With an empty clipboard in this process, the picture can reach the page only over the link.
    QGuiApplication::clipboard()->clear();

    PressScreenshotTool();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ItemsOnPage() == 1; }, 20000));
    Idle();
    const QImage placed = Page()->ImageEditor->GetAllCanvasImages().front()->MyData->Image;
    ASSERT_EQ(placed.size(), shot.size());
    // The pattern makes a shifted or recoloured picture show. At x = 517, y = 333 the red is 517 %
    // 256 = 5, the green 333 % 256 = 77 and the blue 172161 % 256 = 129.
    EXPECT_EQ(placed.pixel(517, 333), shot.pixel(517, 333));
}

TEST_F(AppTest, ASilentCompanionNeitherBlocksNorChangesAnything) {
    UseCompanion(WriteScript(QStringLiteral("silent.sh"), SilentCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);

    PressScreenshotTool();
    QTest::qWait(300);
    EXPECT_EQ(ItemsOnPage(), 0);
    // The page still takes ink while the companion says nothing.
    Draw({700, 400}, {1100, 500});
    Idle();
    EXPECT_EQ(Page()->RenderManager->InkContainer.GetStrokes().size(), 1u);

    // It ignores "exit" too: the suspension ends it and still quits.
    const qint64 pid = ReadFile(QDir(DataDir()).filePath(QStringLiteral("silent.pid"))).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    QSignalSpy suspended(app.get(), &App::Suspended);
    app->Window()->close();
    ASSERT_TRUE(suspended.wait(20000));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(App::Connection(), nullptr);
    // Signal 0 delivers nothing and just reports whether the process can be reached, so a result
    // other than 0 means that it is gone.
    EXPECT_NE(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-0"), QString::number(pid)}), 0);
}

// --- Suspension and minimizing ---

TEST_F(AppTest, ClosingTheWindowSavesTheDisplayedInkAndQuitsOnlyAfterwards) {
    UseCompanion(WriteScript(QStringLiteral("recording.sh"), RecordingCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    Draw({600, 300}, {1200, 700});
    Idle();
    // Whatever the page wrote on its own is gone: only the suspension can bring the stroke back.
    QFile::remove(InkPath());
    ASSERT_FALSE(QFile::exists(InkPath())) << InkPath().toStdString();

    QSignalSpy suspended(app.get(), &App::Suspended);
    // A second close and a signal while suspending start nothing twice.
    app->Window()->close();
    app->Window()->close();
    Await(app->Suspend());
    ASSERT_TRUE(suspended.count() > 0 || suspended.wait(20000));
    Settle();
    EXPECT_EQ(suspended.count(), 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(app->Window()->isVisible()) << "the window stays until the quit";
    // Two closes and a direct Suspend together led to a single exit line; a repeated suspension
    // would have added another one to the file.
    EXPECT_EQ(ReadFile(QDir(DataDir()).filePath(QStringLiteral("sent.txt"))), QByteArray("{\"exit\":\"exit\"}\n"));

    // The ink was on disk when the quit came, and nothing was written after it.
    EXPECT_FALSE(inkAtQuit.isEmpty());
    Await(DrawingPersistence::Queue().Drain());
    EXPECT_EQ(ReadFile(InkPath()), inkAtQuit);
    // StrokesOnDisk replaces the static book, so the app that uses it is destroyed first.
    app.reset();
    EXPECT_EQ(StrokesOnDisk(), 1);
}

TEST_F(AppTest, ASuspensionWhoseWritesFailStillEndsTheCompanionAndQuits) {
    UseCompanion(WriteScript(QStringLiteral("recording.sh"), RecordingCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    Draw({600, 300}, {1200, 700});
    Idle();
    // The page's folder becomes a file: every write of the page fails.
    const QString pageFolder = QFileInfo(InkPath()).path();
    ASSERT_TRUE(QDir(pageFolder).removeRecursively());
    // With an ordinary file where the folder was, no file can be created below that path. This
    // stops root as well, which changed permissions would not.
    WriteFile(pageFolder, "in the way");

    QSignalSpy suspended(app.get(), &App::Suspended);
    app->Window()->close();
    ASSERT_TRUE(suspended.count() > 0 || suspended.wait(20000));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(ReadFile(QDir(DataDir()).filePath(QStringLiteral("sent.txt"))), QByteArray("{\"exit\":\"exit\"}\n"));
}

TEST_F(AppTest, MinimizingWritesThePageAndKeepsTheCompanion) {
    UseCompanion(WriteScript(QStringLiteral("recording.sh"), RecordingCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    Draw({600, 300}, {1200, 700});
    Draw({600, 700}, {1200, 300});
    Idle();
    QFile::remove(InkPath());
    ASSERT_FALSE(QFile::exists(InkPath())) << InkPath().toStdString();

    // The minimized flag is added to the current state, so other flags such as maximized are kept.
    app->Window()->setWindowState(app->Window()->windowState() | Qt::WindowMinimized);
    Idle();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(app->IsSuspending());
    EXPECT_NE(App::Connection(), nullptr);
    EXPECT_TRUE(ReadFile(QDir(DataDir()).filePath(QStringLiteral("sent.txt"))).isEmpty());

    // What was written is the page as displayed, read back by a fresh load.
    const DrawingBookPtr running = LoadedDrawingBook::Book;
    EXPECT_EQ(StrokesOnDisk(), 2);
    LoadedDrawingBook::Book = running;
}

// --- What a crash left, and the lock ---

TEST_F(AppTest, StartTidiesWhatACrashLeftKeepsSetAsideInkAndALaterStartTouchesNothing) {
    Await(LoadedDrawingBook::Initialize());
    Await(LoadedDrawingBook::InsertNewPage(0));
    Await(DrawingPersistence::Queue().Drain());
    const QString pageId = LoadedDrawingBook::Book->Pages[0]->Id;
    LoadedDrawingBook::ResetForTesting();
    const QString local = QDir(DataDir()).filePath(QStringLiteral("local"));
    const QString page = local + QStringLiteral("/WorkBook/") + pageId;
    // The leftovers cover a half-finished import, a previous book that was moved aside, and
    // temporary files both in a page's folder and in the book's folder.
    const QStringList leftovers = {
        local + QStringLiteral("/.WorkBook.import-Ab12Cd/") + pageId + QStringLiteral("/InkStrokes.gif"),
        local + QStringLiteral("/.WorkBook.previous-Ef34Gh/WorkBookData.dat"),
        page + QStringLiteral("/.InkStrokes.gif.tmp-Ij56Kl"),
        local + QStringLiteral("/WorkBook/.WorkBookData.dat.tmp-Mn78Op"),
    };
    for (const QString& path : leftovers)
        WriteFile(path, "left by a crash");
    const QString setAside = page + QStringLiteral("/InkStrokes.unreadable-1.gif");
    WriteFile(setAside, "ink that could not be read");

    StartApp();
    // The leftover names begin with a dot, so without QDir::Hidden they would not be listed and
    // the comparison would pass even if they were still there.
    QStringList kept = QDir(local).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    kept.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".lock")); }); // the instance's own
    EXPECT_EQ(kept, QStringList{QStringLiteral("WorkBook")});
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(ReadFile(setAside), "ink that could not be read");
    EXPECT_EQ(LoadedDrawingBook::Book->Pages.Count(), 2);

    // A later start does not hold the lock, so what the running instance is busy with stays.
    for (const QString& path : leftovers)
        WriteFile(path, "the running instance's");
    // The files now hold a different text from the first round, so the check shows that the second
    // process has neither removed nor rewritten them.
    EXPECT_EQ(SecondStart({}), 0);
    for (const QString& path : leftovers)
        EXPECT_EQ(ReadFile(path), "the running instance's") << path.toStdString();
}

TEST_F(AppTest, WithoutAUsableLockItRefusesToStartNamingTheFolder) {
    const QString local = QDir(DataDir()).filePath(QStringLiteral("local"));
    // StartApp requires Running, so the app is created by hand here, where the start is expected
    // to throw.
    app = std::make_unique<App>();
    QString failure;
    {
        // The lock file can be made but not written, as on a full disk; root cannot be kept out otherwise.
        const FileSizeLimit fullDisk(0);
        try {
            Await(app->Start({}, DataDir()));
        } catch (const platform::Failure& refused) {
            // The text stays empty if Start does not throw, and the check for the folder's name
            // then fails.
            failure = refused.Message();
        }
    }
    EXPECT_TRUE(failure.contains(QStringLiteral("the lock folder \"%1\" cannot be used").arg(local)))
        << failure.toStdString();
    EXPECT_EQ(app->Window(), nullptr);
    EXPECT_EQ(LoadedDrawingBook::Book, nullptr);
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/WorkBook")));

    // The program itself says so on stderr and ends with a failure.
    QProcess process;
    // The shell sets a file size limit of zero and ignores XFSZ, the signal that would otherwise
    // kill a process writing beyond the limit. Both survive exec, so the program sees a failed
    // write instead. The program's path is passed as $0, and exec makes the exit code the
    // program's own. Standard error is a pipe, which the limit does not affect.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 0; exec \"$0\""),
                   QStringLiteral(MQ_APP_PROGRAM)});
    ASSERT_TRUE(process.waitForStarted(10000));
    // A program that hangs is killed after 20 seconds. This counts as a crash exit, so the
    // NormalExit check fails and the test does not block.
    if (!process.waitForFinished(20000))
        process.kill();
    process.waitForFinished();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("could not start: the lock folder \"%1\" cannot be used").arg(local)))
        << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/WorkBook")));
}

// --- What the page holds when the app lets go of it ---

// The centre of a picture has the colour, give or take the scaling's blur.
bool CentreIs(const QImage& image, QColor colour) {
    // A file that is not there yet loads as a null image. Returning false for it lets qWaitFor go
    // on polling until the file has been written.
    if (image.isNull())
        return false;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // Each channel may be off by at most 11. For dark cyan, (0, 128, 128), a centre of (5, 133,
    // 121) passes and one of (12, 128, 128) does not.
    return std::abs(centre.red() - colour.red()) < 12 && std::abs(centre.green() - colour.green()) < 12 &&
           std::abs(centre.blue() - colour.blue()) < 12;
}

// Takes the page's id, unlike InkPath, so it can name the files of a page whatever book is loaded
// at the time.
QString PageFile(const QString& pageId, const QString& name) {
    return QDir(DataDir()).filePath(
        QStringLiteral("local/%1/%2/%3").arg(DrawingPersistence::WorkBookFolderName, pageId, name));
}

TEST_F(AppTest, AnImportedScreenshotIsInThePagesRenderedBackgroundAndThumbnail) {
    UseCompanion(WriteScript(QStringLiteral("answering.sh"), AnsweringCompanion));
    StartApp();
    ASSERT_TRUE(WaitForCompanion());
    // Shortens the delay before the displayed page is written, so that the saved background is on
    // disk well within the ten seconds allowed below.
    Page()->DisplayedPageWriteDelayMs = 50;
    const DrawingPagePtr shown = Page()->CurrentPage;
    const QString savedFile = PageFile(shown->Id, DrawingPersistence::SavedBackgroundImageFileName);
    QImage picture(640, 400, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QGuiApplication::clipboard()->setImage(picture);

    PressScreenshotTool();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ItemsOnPage() == 1; }, 10000));
    Idle();
    // Placed at the centre of the page, where every picture of the page is looked at.
    EXPECT_TRUE(CentreIs(shown->SavedBackgroundImage, Qt::darkCyan));
    // Drawn off the UI thread, after the take-over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentreIs(shown->Thumbnail(), Qt::darkCyan); }, 10000));
    // What a restart after a crash would show.
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentreIs(QImage(savedFile), Qt::darkCyan); }, 10000))
        << savedFile.toStdString();
}

// The ways in which the app lets go of a page; the note test runs once for each of them.
enum class LettingGo { WindowClosed, Minimized, ProtocolActivation };

// GoogleTest finds this function through the enum's namespace, and PrintToStringParamName uses its
// output in the test names. The texts must therefore be unique and made of letters, digits and
// underscores.
void PrintTo(LettingGo moment, std::ostream* os) {
    switch (moment) {
    case LettingGo::WindowClosed:
        *os << "WindowClosed";
        return;
    case LettingGo::Minimized:
        *os << "Minimized";
        return;
    case LettingGo::ProtocolActivation:
        *os << "ProtocolActivation";
        return;
    }
}

// Combines the fixture's helpers with GetParam, which TEST_P needs.
class AppNoteTextTest : public AppTest, public ::testing::WithParamInterface<LettingGo> {};

TEST_P(AppNoteTextTest, TextTypedIntoANoteBeingEditedIsInThePageRecord) {
    StartApp();
    app->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->Window()));
    // The page's own note button, clicked through the window.
    QWindow* handle = app->Window()->windowHandle();
    // The click is sent to the native window, so the button's centre is converted to window
    // coordinates and Qt itself picks the widget under that point.
    const QPoint at = Page()->AddStickyNoteButton->mapTo(app->Window(), Page()->AddStickyNoteButton->rect().center());
    QTest::mouseMove(handle, at);
    QTest::mouseClick(handle, Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ItemsOnPage() == 1 && Page()->ImageEditor->GetAllCanvasImages().first()->IsEditing; }, 5000));
    // The ids are copied while the page exists, because a protocol activation deletes the page and
    // its items.
    const QString noteId = Page()->ImageEditor->GetAllCanvasImages().first()->Id();
    const QString pageId = Page()->CurrentPage->Id;
    // The new note's text is selected: typing replaces it.
    QTest::keyClicks(Page()->MyScrollViewer, QStringLiteral("Call Anna"));
    Settle();

    switch (GetParam()) {
    case LettingGo::WindowClosed: {
        QSignalSpy suspended(app.get(), &App::Suspended);
        app->Window()->close();
        ASSERT_TRUE(suspended.count() > 0 || suspended.wait(20000));
        break;
    }
    case LettingGo::Minimized:
        app->Window()->setWindowState(app->Window()->windowState() | Qt::WindowMinimized);
        Idle();
        break;
    case LettingGo::ProtocolActivation: {
        QSignalSpy replaced(app.get(), &App::PageReplaced);
        EXPECT_EQ(SecondStart({QStringLiteral("marqueboard://open")}), 0);
        ASSERT_TRUE(replaced.count() > 0 || replaced.wait(20000));
        Idle();
        // The new page shows the text too.
        ImageLayerItem* shown = Page()->ImageEditor->GetItemById(noteId);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->MyData->NoteText, QStringLiteral("Call Anna"));
        break;
    }
    }
    // The record is read straight from the file below, so queued writes have to be finished first.
    Await(DrawingPersistence::Queue().Drain());

    const std::optional<PageData> record =
        RecordXml::ReadPageData(ReadFile(PageFile(pageId, DrawingPersistence::PageDataFileName)));
    ASSERT_TRUE(record);
    // Stays without a value if the record has no item with the note's id, which keeps a lost note
    // apart from a note with empty text.
    std::optional<QString> written;
    for (const std::optional<PageImageData>& item : record->pageImageData) {
        if (item && item->Id == noteId)
            written = item->NoteText;
    }
    EXPECT_EQ(written, QStringLiteral("Call Anna"));
}

INSTANTIATE_TEST_SUITE_P(Moments, AppNoteTextTest,
                         ::testing::Values(LettingGo::WindowClosed, LettingGo::Minimized,
                                           LettingGo::ProtocolActivation),
                         ::testing::PrintToStringParamName());

} // namespace

} // namespace mq::testing
