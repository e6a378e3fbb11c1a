/*
 * Runs a page's PDF, PNG, QR and mail exports end to end and checks the files, requests, messages
 * and toasts that come out. The fixture replaces what a person or the desktop would supply:
 * dialogs take queued answers in order, the save picker returns a preset path, and the share
 * service is a local HTTP fake. A test sets up routes and answers first, then starts the share,
 * then calls WaitForShares, and only then looks at the results. The shares also have to clean up
 * after themselves, so many tests end by checking that the dialog cover, the busy indicator and
 * the cached share file are gone.
 */
#include "platform/app/Notifications.h"
#include "platform/imaging/Codecs.h"
#include "platform/storage/ApplicationData.h"
#include "platform/storage/AtomicWrite.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/MessageDialog.h"
#include "sharing/EmailPdfDialog.h"
#include "sharing/QrCode.h"
#include "sharing/QrCodeDialog.h"
#include "sharing/ShareService.h"
#include "sharing/ShareTypeDialog.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "tests/sharing/PdfTestSupport.h"
#include "tests/shell/MainPageTestSupport.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/PrivateSessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <deque>
#include <memory>

namespace mq::testing {
namespace {

using platform::ContentDialog;
using platform::ContentDialogResult;

// Compared as a whole string, so a failed QR share has to show exactly this message, once,
// whatever went wrong with the reply.
const QString QrFailed = QStringLiteral("Unable to get QR code. Please check your internet connection.");

// The real page against a real HTTP fake of the share service, with the
// desktop's notification service, the pickers and the dialogs answered as a
// person would.
class SharingTest : public MainPageTest {
protected:
    // The environment and the answerers are in place before the base class sets up, so whatever it
    // starts already finds the fake service and never waits on a real dialog.
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", DataDir().toUtf8());
        qputenv("MQ_SHARE_SERVICE_URL", server.BaseAddress().toUtf8());
        platform::Notifications::SetBusForTesting(bus.Connect());
        notifications = std::make_unique<FakeNotificationService>(bus);
        // Runs while the dialog is open. The cover is noted before the queue is checked, so an
        // unexpected dialog is recorded too; it fails the test but is closed with None, which lets
        // the test run to its end.
        ContentDialog::SetAnswererForTesting([this](ContentDialog& dialog) {
            coverWhileOpen.append(page->IsDialogCoverShown());
            if (answers.empty()) {
                ADD_FAILURE() << "an unexpected dialog " << dialog.objectName().toStdString();
                return ContentDialogResult::None;
            }
            // Taken off the queue before it runs, so a dialog opened from within an answer would
            // get the next entry and not this one again.
            auto answer = std::move(answers.front());
            answers.pop_front();
            return answer(dialog);
        });
        platform::MessageDialog::SetAnswererForTesting([this](const platform::MessageDialog& dialog) {
            messages.append(dialog.Content);
            return std::optional<int>(0);
        });
        // Keeps what the page asked the picker for, so a test can check it afterwards, and hands
        // back savePath as it is at that moment. A test therefore has to set savePath before it
        // starts the export.
        platform::FileSavePicker::SetAnswererForTesting([this](const platform::FileSavePicker& picker) {
            pickerLocation = picker.SuggestedStartLocation;
            pickerChoices = picker.FileTypeChoices;
            pickerName = picker.SuggestedFileName;
            return savePath;
        });
        MainPageTest::SetUp();
    }

    // Waits for running shares first, since they still use the page, the server and the answerers
    // that capture this fixture. The answerers stay in place until the base class has finished, so
    // a dialog raised during its teardown is still answered. The fault, the timeouts and the
    // environment variables live outside the fixture and would otherwise reach the next test.
    void TearDown() override {
        WaitForShares();
        MainPageTest::TearDown();
        ContentDialog::SetAnswererForTesting(nullptr);
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        platform::FileSavePicker::SetAnswererForTesting(nullptr);
        platform::SetAtomicWriteFaultForTesting({});
        ShareService::SetTimeoutsForTesting(0, 0);
        notifications.reset();
        platform::Notifications::SetBusForTesting(std::nullopt);
        qunsetenv("MQ_SHARE_SERVICE_URL");
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Processes events in slices of at most 20 ms until no share is running or 20 seconds have
    // passed, so a stuck share fails the expectation instead of hanging the run. The page is
    // checked for null because TearDown calls this too, even when there is no page.
    void WaitForShares() {
        QElapsedTimer limit;
        limit.start();
        while (page && page->RunningShares > 0 && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(page ? page->RunningShares : 0, 0) << "a share never ended";
        Idle();
    }

    // The share type dialog answered: the choice checked, then the share button.
    void AnswerShareType(ShareType choice) {
        // The choice is captured by value because the answer runs long after this method has
        // returned. The cast to a reference throws if another dialog comes up, so the order of
        // dialogs is checked as well. For ShareType::Pdf no option is touched: the test relies on
        // the dialog's initial selection.
        answers.push_back([choice](ContentDialog& dialog) {
            auto& shareType = dynamic_cast<ShareTypeDialog&>(dialog);
            if (choice == ShareType::Png)
                shareType.SinglePage->setChecked(true);
            if (choice == ShareType::Native)
                shareType.AllPagesNative->setChecked(true);
            // The click is what confirms the share. The result is None here just as it is when the
            // dialog is cancelled, so the page can't tell the two apart by the result.
            shareType.ShareNowButton->click();
            return ContentDialogResult::None;
        });
    }
    // Confirms with Primary, unlike the share type dialog. Queue it after AnswerShareType, because
    // the mail dialog comes second.
    void AnswerMail(QString address, QString name) {
        answers.push_back([address, name](ContentDialog& dialog) {
            auto& mail = dynamic_cast<EmailPdfDialog&>(dialog);
            mail.AddressTextBox->setText(address);
            mail.FileNameTextBox->setText(name);
            return ContentDialogResult::Primary;
        });
    }

    // Looks at files directly in the cache folder; subfolders are not searched.
    bool ShareFileLeft() const {
        return !QDir(platform::ApplicationData::LocalCacheFolder().Path()).entryList(QDir::Files).isEmpty();
    }
    // Joins summary and body with a bar so that one comparison covers the number of toasts, their
    // order and both texts. Toasts arrive over the bus some time after the export ends, so tests
    // that expect one poll with QTRY_COMPARE.
    QStringList Toasts() const {
        QStringList shown;
        for (const NotifyCall& call : notifications->calls)
            shown.append(call.Summary + "|" + call.Body);
        return shown;
    }

    FakeHttpServer server;
    // Declared before notifications, which is built on it, so that it is destroyed after it.
    PrivateSessionBus bus;
    std::unique_ptr<FakeNotificationService> notifications;
    // One entry for each dialog the test expects, in the order they open.
    std::deque<std::function<ContentDialogResult(ContentDialog&)>> answers;
    // One entry per dialog, taken while it was open: whether the page's cover was showing behind
    // it.
    QList<bool> coverWhileOpen;
    QStringList messages;
    // Empty until a test sets it; the picker then returns no path.
    std::optional<QString> savePath;
    platform::PickerLocationId pickerLocation = platform::PickerLocationId::Unspecified;
    QList<std::pair<QString, QStringList>> pickerChoices;
    QString pickerName;
};

// Two insertions after the first page give three, with the last one on display. The ink is
// exported straight after drawing, without a save in between.
TEST_F(SharingTest, ThePdfHoldsEveryPageInOrderWithTheDisplayedPagesNewInk) {
    Await(page->InsertNewPage());
    Await(page->InsertNewPage());
    Draw(Device::Pen, {300, 300}, {1500, 300});
    savePath = QDir(DataDir()).filePath("Book.pdf");
    Await(page->SaveToPdf());
    EXPECT_EQ(pickerLocation, platform::PickerLocationId::DocumentsLibrary);
    EXPECT_EQ(pickerChoices, (QList<std::pair<QString, QStringList>>{{"PDF files", {".pdf"}}}));
    EXPECT_EQ(pickerName, "Untitled");

    // Runs only when the variable names a folder: it keeps a picture of the window and the PDF for
    // looking at by eye.
    if (const QByteArray shots = qgetenv("MQ_SCREENSHOT_DIR"); !shots.isEmpty()) {
        window->grab().save(QString::fromLocal8Bit(shots) + "/page-on-screen.png");
        QFile::copy(*savePath, QString::fromLocal8Bit(shots) + "/book.pdf");
    }
    const PdfFile pdf = ReadPdf(ReadFile(*savePath));
    ASSERT_EQ(pdf.PageBoxes.size(), 3);
    EXPECT_EQ(pdf.PageBoxes[2], QRectF(0, 0, 1920, 1080));
    ASSERT_EQ(pdf.Images.size(), 3);
    // Reads the first of three bytes per pixel from rows without padding. In an image 1920 wide,
    // the pixel at 900, 300 starts at byte (300 * 1920 + 900) * 3 = 1730700. A position past the
    // data reads as 255, which fails the check for dark ink.
    const auto sample = [](const PdfImage& image, int x, int y) {
        const qsizetype at = (qsizetype(y) * image.Width + x) * 3;
        return at < image.Samples.size() ? quint8(image.Samples[at]) : quint8(255);
    };
    EXPECT_LT(sample(pdf.Images[2], 900, 300), 60) << "the stroke not yet taken over is on the third page";
    // The first page was never drawn on, so the same spot is blank there.
    EXPECT_EQ(sample(pdf.Images[0], 900, 300), 255);
    // The indicator counted to the last page, and a PDF that is written shows no toast.
    EXPECT_EQ(page->BusyIndicator->Header(), "Saving Page 3");
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_TRUE(Toasts().isEmpty());
}

// Goes straight to the file-writing method, without the picker. The write fails at its first step
// for any path, and the earlier document must still be there unchanged.
TEST_F(SharingTest, APdfThatCannotBeWrittenSaysSoAndLeavesTheOldFileWhole) {
    const QString path = QDir(DataDir()).filePath("Old.pdf");
    WriteFile(path, "old document");
    platform::SetAtomicWriteFaultForTesting(
        [](platform::AtomicWriteStage stage, const QString&) { return stage == platform::AtomicWriteStage::Write; });
    EXPECT_FALSE(Await(page->SaveToFileAsPdf(platform::StorageFile(path))));
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_EQ(ReadFile(path), "old document");
    QTRY_COMPARE(Toasts(), QStringList{"Tavrel Marqueboard|Error Saving PDF file"});
}

// Both tasks are started before either is awaited: a QCoro task runs up to its first suspension as
// soon as it is called, so the insertion overlaps the export. The book ends with two pages while
// the PDF holds the one that existed at the start.
TEST_F(SharingTest, ThePdfIsMadeFromThePagesAsTheyWereWhenItStarted) {
    const QString path = QDir(DataDir()).filePath("Book.pdf");
    QCoro::Task<bool> exported = page->SaveToFileAsPdf(platform::StorageFile(path));
    QCoro::Task<void> inserted = page->InsertNewPage();
    EXPECT_TRUE(Await(std::move(exported)));
    Await(std::move(inserted));
    EXPECT_EQ(page->TotalPages(), 2);
    EXPECT_EQ(ReadPdf(ReadFile(path)).PageBoxes.size(), 1);
}

TEST_F(SharingTest, ThePngIsTheLivePageAndReplacesALargerFileWhole) {
    Await(page->InsertNewPage());
    Draw(Device::Pen, {300, 300}, {1500, 300});
    savePath = QDir(DataDir()).filePath("Page.png");
    // At 4 MiB the old file is meant to be larger than the new PNG, so writing over its start
    // without cutting the rest would leave a long run of x behind, which the check for eight in a
    // row finds.
    WriteFile(*savePath, QByteArray(4 * 1024 * 1024, 'x'));
    Await(page->SavePageToFile());
    EXPECT_EQ(pickerChoices, (QList<std::pair<QString, QStringList>>{{"PNG", {".png"}}}));
    EXPECT_EQ(pickerLocation, platform::PickerLocationId::DocumentsLibrary);
    const QByteArray bytes = ReadFile(*savePath);
    EXPECT_FALSE(bytes.contains("xxxxxxxx"));
    const QImage png = platform::DecodeImage(bytes);
    ASSERT_EQ(png.size(), QSize(1920, 1080));
    // The stroke runs from x 300 to 1500 at y 300, so 900, 300 lies at its middle; 900, 700 is 400
    // below it and must be white.
    EXPECT_LT(qGray(png.pixel(900, 300)), 60);
    EXPECT_EQ(qGray(png.pixel(900, 700)), 255);
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    QTRY_COMPARE(Toasts(), QStringList{"Tavrel Marqueboard|Page Saved as PNG"});
}

// The folder in the path does not exist, so the write fails without any fault being set. Only the
// start of the message is compared, since the rest depends on the cause.
TEST_F(SharingTest, APngThatCannotBeWrittenIsReportedAndNeverSaved) {
    savePath = QDir(DataDir()).filePath("missing-folder/Page.png");
    Await(page->SavePageToFile());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The page could not be saved as PNG: ")) << messages[0].toStdString();
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    // An absent toast can't be polled for, so a wrongly sent one is given time to arrive before
    // the check.
    QTest::qWait(100);
    EXPECT_TRUE(Toasts().isEmpty());
}

// Run for PNG and PDF; the document format is not among the values because the QR share does not
// offer it.
class QrShare : public SharingTest, public ::testing::WithParamInterface<ShareType> {};

TEST_P(QrShare, ShowsTheCodeOfTheAddressThenRemovesTheFileEverywhere) {
    // The service answers with a path, and the removal request is expected under that same path:
    // "/abc" leads to "/qrremove/abc".
    server.Route("/qrupload", FakeReply::Json(R"({"result":"ok","url":"/abc"})"));
    server.Route("/qrremove/abc", FakeReply::Json(""));
    AnswerShareType(GetParam());
    bool nativeOffered = true;
    // Wraps the answer already queued. The capture copies the old entry before the assignment
    // replaces it. The option's visibility is read before the inner answer clicks the share
    // button.
    answers.front() = [first = answers.front(), &nativeOffered](ContentDialog& dialog) {
        nativeOffered = !dynamic_cast<ShareTypeDialog&>(dialog).AllPagesNative->isHidden();
        return first(dialog);
    };
    QImage shownCode;
    QString timerText;
    // Copies the image and the timer text while the dialog is open, since it may be gone once the
    // share ends. Capturing locals by reference works because WaitForShares runs before they go
    // out of scope.
    answers.push_back([&](ContentDialog& dialog) {
        auto& qr = dynamic_cast<QrCodeDialog&>(dialog);
        shownCode = qr.QrCodeImage;
        timerText = qr.TimerText();
        return ContentDialogResult::None;
    });
    Await(page->QrCodeShare());
    WaitForShares();
    EXPECT_FALSE(nativeOffered);
    // The code must hold the full address, the server's base joined with the returned path, and
    // not the bare path.
    EXPECT_EQ(shownCode, ImageUtils::GetQrCode(server.Address("/abc")));
    EXPECT_EQ(timerText, "QR Code will expire in 4m 59s");
    const QList<RecordedPart> parts = MultipartParts(server.RequestsTo("/qrupload").value(0));
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].FileName, GetParam() == ShareType::Png ? "fileQr.png" : "fileQr.pdf");
    // Checks the leading signature of each format, so the content has to match the file name's
    // extension. The hex escape ends before the P, which is not a hex digit.
    EXPECT_TRUE(parts[0].Body.startsWith(GetParam() == ShareType::Png ? "\x89PNG" : "%PDF"));
    ASSERT_EQ(server.RequestsTo("/qrremove/abc").size(), 1);
    EXPECT_EQ(server.RequestsTo("/qrremove/abc")[0].Body, "Filename=filename");
    // Two dialogs opened, the share type and the code, and the cover was up behind both.
    EXPECT_EQ(coverWhileOpen, (QList<bool>{true, true}));
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_FALSE(ShareFileLeft());
    EXPECT_TRUE(messages.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, QrShare, ::testing::Values(ShareType::Png, ShareType::Pdf));

// The first answer goes to the QR share and the second to the mail share. Checking an option and
// then leaving the dialog must not count as a choice. With no route set and no further answers
// queued, going on would show up as a request or an unexpected dialog.
TEST_F(SharingTest, ClosingTheShareTypeDialogAnyWayButShareCancels) {
    answers.push_back([](ContentDialog& dialog) {
        dynamic_cast<ShareTypeDialog&>(dialog).SinglePage->setChecked(true);
        return ContentDialogResult::None; // Escape
    });
    answers.push_back([](ContentDialog& dialog) {
        dynamic_cast<ShareTypeDialog&>(dialog).CancelNowButton->click();
        return ContentDialogResult::None;
    });
    Await(page->QrCodeShare());
    Await(page->EmailShare());
    WaitForShares();
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_FALSE(ShareFileLeft());
    EXPECT_TRUE(messages.isEmpty());
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct FailureCase {
    const char* name;
    FakeReply reply;
};

class QrShareFailure : public SharingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QrShareFailure, SaysSoAndLeavesNothingUp) {
    // Shortened so that the reply that never comes ends well within the limit of WaitForShares.
    ShareService::SetTimeoutsForTesting(500, 500);
    server.Route("/qrupload", GetParam().reply);
    AnswerShareType(ShareType::Png);
    Await(page->QrCodeShare());
    WaitForShares();
    EXPECT_EQ(messages, QStringList{QrFailed});
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    EXPECT_FALSE(ShareFileLeft());
    // Nothing was stored under a path of the service's, so nothing is removed.
    EXPECT_EQ(server.Requests().size(), 1);
}

// Stands for a service that takes the request and never answers; both failure suites use it to
// reach the timeout.
FakeReply Silent() {
    FakeReply reply;
    reply.Silent = true;
    return reply;
}

// Covers a reported error, a body that is not JSON, a bare server error, success without an
// address, success with a full address on another host where a path is expected, and no answer at
// all. All of them must end in the same message.
INSTANTIATE_TEST_SUITE_P(Replies, QrShareFailure,
                         ::testing::Values(FailureCase{"Error", FakeReply::Json(R"({"result":"error"})")},
                                           FailureCase{"Malformed", FakeReply::Json("<html>")},
                                           FailureCase{"EmptyServerError", FakeReply::Json("", 500)},
                                           FailureCase{"OkWithoutUrl", FakeReply::Json(R"({"result":"ok"})")},
                                           FailureCase{
                                               "OkWithAnotherHost",
                                               FakeReply::Json(R"({"result":"ok","url":"https://evil.example/x"})")},
                                           FailureCase{"Silent", Silent()}),
                         [](const auto& info) { return std::string(info.param.name); });

// The variable is cleared after the page exists, so this also shows that the address is looked up
// when a share starts. No answers are queued: opening a dialog before the message would fail the
// test.
TEST_F(SharingTest, WithoutAServiceAddressTheSharesSayWhereToSetIt) {
    qunsetenv("MQ_SHARE_SERVICE_URL");
    Await(page->QrCodeShare());
    Await(page->EmailShare());
    WaitForShares();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], ShareService::NotSetUpMessage());
    EXPECT_TRUE(messages[0].contains(platform::Settings::FilePath()));
    EXPECT_FALSE(page->IsDialogCoverShown());
}

// The name typed as "Plan: A" is sent as "Plan A.pdf": the colon is dropped and the extension
// added. The address goes out exactly as typed, with its trailing space. The file is the first
// part of the request and the address the second.
TEST_F(SharingTest, TheMailShareSendsTheFileUnderTheConfirmedNameAndSaysSo) {
    server.Route("/sendmail", FakeReply::Json(R"({"result":"ok"})"));
    AnswerShareType(ShareType::Pdf);
    answers.push_back([](ContentDialog& dialog) {
        auto& mail = dynamic_cast<EmailPdfDialog&>(dialog);
        EXPECT_EQ(mail.PdfFileName(), "Untitled");
        mail.AddressTextBox->setText("Anna <anna@example.org> ");
        mail.FileNameTextBox->setText("Plan: A");
        return ContentDialogResult::Primary;
    });
    Await(page->EmailShare());
    WaitForShares();
    const QList<RecordedPart> parts = MultipartParts(server.RequestsTo("/sendmail").value(0));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].FileName, "Plan A.pdf");
    EXPECT_TRUE(parts[0].Body.startsWith("%PDF"));
    EXPECT_EQ(parts[1].Body, "Anna <anna@example.org> ");
    QTRY_COMPARE(Toasts(), QStringList{"Tavrel Marqueboard|File sent successfully"});
    EXPECT_FALSE(ShareFileLeft());
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
}

TEST_F(SharingTest, TheDocumentIsMailedAsTheDocumentFile) {
    server.Route("/sendmail", FakeReply::Json(R"({"result":"ok"})"));
    AnswerShareType(ShareType::Native);
    AnswerMail("anna@example.org", "Lesson");
    Await(page->EmailShare());
    WaitForShares();
    const QList<RecordedPart> parts = MultipartParts(server.RequestsTo("/sendmail").value(0));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].FileName, "Lesson.mq");
    // A zip archive starts with these two letters, so the document goes out as a packed file and
    // not as a PDF under another name.
    EXPECT_TRUE(parts[0].Body.startsWith("PK"));
}

// The message is the whole text expected in the dialog, and the name is used in the test's name as
// in FailureCase.
struct MailCase {
    const char* name;
    FakeReply reply;
    const char* message;
};

class MailShareFailure : public SharingTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(MailShareFailure, SaysWhyAndDeletesTheFile) {
    ShareService::SetTimeoutsForTesting(500, 500);
    server.Route("/sendmail", GetParam().reply);
    AnswerShareType(ShareType::Png);
    AnswerMail("anna@example.org", "Page");
    Await(page->EmailShare());
    WaitForShares();
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(GetParam().message)});
    EXPECT_FALSE(ShareFileLeft());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    QTest::qWait(50);
    EXPECT_TRUE(Toasts().isEmpty());
}

// The first case names the address as the cause because the result contains "email address" among
// other words. The same words with capitals give the general message, so the match depends on
// letter case.
INSTANTIATE_TEST_SUITE_P(Replies, MailShareFailure,
                         ::testing::Values(MailCase{"Refused",
                                                    FakeReply::Json(R"({"result":"bad email address given"})"),
                                                    "Failed to send email: invalid email address"},
                                           MailCase{"Error", FakeReply::Json(R"({"result":"error"})"),
                                                    "Failed to send email: could not send email."},
                                           MailCase{"OtherLetterCase", FakeReply::Json(R"({"result":"Email Address"})"),
                                                    "Failed to send email: could not send email."},
                                           MailCase{"Silent", Silent(), "Failed to send email: could not send email."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three spaces count as no address. The dialog is still confirmed with Primary, so it is the share
// that turns the address down, before any request is made.
TEST_F(SharingTest, ARefusedAddressSendsNothingAndLeavesNoFile) {
    AnswerShareType(ShareType::Png);
    AnswerMail("   ", "Page");
    Await(page->EmailShare());
    WaitForShares();
    EXPECT_EQ(messages, QStringList{"Cannot send: Invalid email address."});
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_FALSE(ShareFileLeft());
}

TEST_F(SharingTest, AFailedExportStopsTheShareAndIsNeverSent) {
    // The share file is made; filling it fails.
    auto made = std::make_shared<QSet<QString>>();
    // Lets the first rename onto each cache path through and fails the later ones: the first
    // creates the empty share file, the second would fill it. Other stages and paths outside the
    // cache are left alone, so the page's own saving still works. The set is shared through a
    // pointer so that copies of the callback see the same paths.
    platform::SetAtomicWriteFaultForTesting([made](platform::AtomicWriteStage stage, const QString& path) {
        if (stage != platform::AtomicWriteStage::Rename || !path.contains("cache"))
            return false;
        if (!made->contains(path)) {
            made->insert(path);
            return false;
        }
        return true;
    });
    // The mail share takes the first two answers and the QR share the third. A failed PDF is
    // reported by a toast and a failed PNG by a message, which is why one of each is expected at
    // the end.
    AnswerShareType(ShareType::Pdf);
    AnswerMail("anna@example.org", "Plan");
    AnswerShareType(ShareType::Png);
    Await(page->EmailShare());
    WaitForShares();
    Await(page->QrCodeShare());
    WaitForShares();
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_FALSE(ShareFileLeft());
    EXPECT_FALSE(page->IsDialogCoverShown());
    EXPECT_FALSE(page->BusyIndicator->IsBusy());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The page could not be saved as PNG: "));
    QTRY_COMPARE(Toasts(), QStringList{"Tavrel Marqueboard|Error Saving PDF file"});
}

TEST_F(SharingTest, TheButtonsAreOffAgainWhileTheShareGoesOn) {
    EXPECT_FALSE(page->QrButton->toolTip().isEmpty());
    EXPECT_FALSE(page->EmailButton->toolTip().isEmpty());
    // Held before the click, so the reply can't arrive before the state in the middle of the share
    // has been checked.
    server.Hold("/qrupload");
    server.Route("/qrupload", FakeReply::Json(R"({"result":"error"})"));
    AnswerShareType(ShareType::Png);
    QTest::mouseClick(page->QrButton, Qt::LeftButton);
    ASSERT_TRUE(server.WaitForRequests(1, "/qrupload"));
    EXPECT_FALSE(page->QrButton->IsOn());
    EXPECT_EQ(page->RunningShares, 1);
    EXPECT_TRUE(page->BusyIndicator->IsBusy());
    EXPECT_EQ(page->BusyIndicator->Header(), "Getting QR Code...");
    server.Release("/qrupload");
    WaitForShares();
    EXPECT_EQ(messages, QStringList{QrFailed});

    // A share counts as running from the time its first dialog is open, not just during the
    // request. Closing with None then cancels it, and the button must be off again.
    answers.push_back([this](ContentDialog&) {
        EXPECT_EQ(page->RunningShares, 1);
        return ContentDialogResult::None;
    });
    QTest::mouseClick(page->EmailButton, Qt::LeftButton);
    WaitForShares();
    EXPECT_FALSE(page->EmailButton->IsOn());
    EXPECT_FALSE(page->IsDialogCoverShown());
}

} // namespace
} // namespace mq::testing
