// Sharing from the main page: the share file made and filled by the chosen
// kind, then shown as a QR code of its address on the share service for a
// while, or mailed by the service.
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/storage/ApplicationData.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/MessageDialog.h"
#include "sharing/EmailPdfDialog.h"
#include "sharing/QrCode.h"
#include "sharing/QrCodeDialog.h"
#include "sharing/ShareFileNames.h"
#include "sharing/ShareService.h"
#include "sharing/ShareTypeDialog.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/MainPage.h"
#include "shell/Utils/DialogService.h"

#include <QLoggingCategory>
#include <QPointer>
#include <optional>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcSharing, "marqueboard.mainpage.sharing")

const QString QrFailedText = QStringLiteral("Unable to get QR code. Please check your internet connection.");
// The constants ending in a colon and a space are prefixes: the reason is appended to them before
// the notice is shown.
const QString InvalidAddressText = QStringLiteral("Cannot send: Invalid email address.");
const QString SentText = QStringLiteral("File sent successfully");
const QString SendFailedText = QStringLiteral("Failed to send email: ");
const QString RefusedAddressText = QStringLiteral("invalid email address");
const QString NotSentText = QStringLiteral("could not send email.");
const QString PngFailedText = QStringLiteral("The page could not be saved as PNG: ");
const QString DocumentFailedText = QStringLiteral("The document could not be saved: ");
const QString ShareFileFailedText = QStringLiteral("The file to share could not be made: ");
// The QR share asks for no file name, so its local file gets this fixed one.
const QString QrFileName = QStringLiteral("fileQr");

// Counts a share that runs after its command returned.
class RunningShare {
public:
    // The page is dereferenced unchecked here, so the caller has to check it first.
    explicit RunningShare(MainPage* page) : _page(page) { ++page->RunningShares; }
    // The page may be destroyed while the share waits for a dialog or an upload, hence the guarded
    // pointer and the test before counting down.
    ~RunningShare() {
        if (_page)
            --_page->RunningShares;
    }
    // A copy would count down a second time for a single count up.
    RunningShare(const RunningShare&) = delete;
    RunningShare& operator=(const RunningShare&) = delete;

private:
    QPointer<MainPage> _page;
};

// Both parameters are taken by value, so they live in the coroutine's frame while the dialog is
// open. Without a page nothing is shown and the caller simply goes on.
QCoro::Task<void> ShowNotice(QPointer<MainPage> page, QString text) {
    if (!page)
        co_return;
    platform::MessageDialog dialog(text);
    dialog.Commands = {platform::UICommand{QStringLiteral("OK"), 0}};
    dialog.CancelCommandIndex = 0;
    co_await dialog.ShowAsync(page);
}

// Accepts an empty file and swallows a failed deletion after logging it, so callers can clean up
// on any path without a handler of their own.
void DeleteShareFile(const platform::StorageFile& file) {
    if (file.IsEmpty())
        return;
    try {
        if (file.Exists())
            file.Delete();
    } catch (...) {
        qCWarning(lcSharing) << "a share file could not be deleted:" << platform::CurrentExceptionText();
    }
}

// Ended by EndBusy. The share bodies keep the upload's exception inside their try, so that call is
// reached after a failed upload too.
void SetBusy(const QPointer<MainPage>& page, const QString& header) {
    if (!page)
        return;
    page->BusyIndicator->SetHeader(header);
    page->BusyIndicator->SetIsBusy(true);
}

void EndBusy(const QPointer<MainPage>& page) {
    if (page)
        page->BusyIndicator->SetIsBusy(false);
}

void HideCover(const QPointer<MainPage>& page) {
    if (page)
        page->HideDialogCoverGrid();
}

// Made and filled; an empty file when either failed, with the failure shown
// and nothing left behind.
QCoro::Task<std::pair<platform::StorageFile, QString>> MakeShareFile(QPointer<MainPage> page, ShareType share,
                                                                     QString name) {
    std::pair<platform::StorageFile, QString> made;
    QString failure;
    try {
        // The page is not tested here: both callers do that with no wait in between.
        made = co_await page->GenerateFileForShareType(share, name);
    } catch (...) {
        failure = platform::CurrentExceptionText();
    }
    // The notice is awaited here because co_await is not allowed inside a catch handler; the
    // handler only keeps the text.
    if (!failure.isNull()) {
        co_await ShowNotice(page, ShareFileFailedText + failure);
        co_return std::pair<platform::StorageFile, QString>();
    }
    bool filled = false;
    if (page)
        filled = co_await page->SaveFileForShareType(share, made.first);
    // Also reached when the page went away during the generation. SaveFileForShareType reports its
    // own failures, so here the file is only removed.
    if (!filled) {
        DeleteShareFile(made.first);
        co_return std::pair<platform::StorageFile, QString>();
    }
    co_return made;
}

// Takes over the cover that QrCodeShare left up, so the paths out of here have to hide it. The
// same base serves the upload, the shown address and the removal.
QCoro::Task<void> QrShareBody(QPointer<MainPage> page, ShareType share, QUrl base) {
    if (!page)
        co_return;
    // A local of the coroutine, so the share stays counted until the body ends, early returns
    // included.
    const RunningShare running(page);
    // 1, 2.
    const std::pair<platform::StorageFile, QString> made = co_await MakeShareFile(page, share, QrFileName);
    const platform::StorageFile file = made.first;
    const QString uploadName = made.second;
    if (file.IsEmpty()) {
        HideCover(page);
        co_return;
    }
    // 3 to 5.
    SetBusy(page, QStringLiteral("Getting QR Code..."));
    // Stays empty when the upload throws, which the tests below treat like an answer other than
    // "ok".
    std::optional<UploadResult> reply;
    try {
        reply = co_await FileUtils::UploadQrFile(base, file, uploadName);
    } catch (...) {
        qCDebug(lcSharing) << "the QR upload failed";
    }
    EndBusy(page);

    // 6. Only a path on the service is shown, and fetched by whoever scans it.
    const bool stored = reply && reply->result == QLatin1String("ok");
    const QUrl address = stored ? ShareService::SharedFileAddress(base, reply->url) : QUrl();
    // Remains false when the upload failed, the address is empty, the page is gone or no code
    // could be made; these all end in the same notice.
    bool shown = false;
    if (!address.isEmpty() && page) {
        const platform::WriteableBitmap code = ImageUtils::GetQrCode(address.toString(QUrl::FullyEncoded));
        if (!code.isNull()) {
            QrCodeDialog dialog(code);
            page->ShowDialogCoverGrid();
            // The wait lasts as long as the dialog is open, and the stored file is removed only
            // afterwards, so the address can be fetched while the code is on screen.
            co_await dialog.ShowAsync(page);
            HideCover(page);
            shown = true;
        }
    }
    // Whatever happened since, a file the service stored does not stay there.
    if (stored)
        co_await ShareService::RemoveSharedFile(base, reply->url);
    // The local copy goes whether or not the upload worked; nothing below reads it.
    DeleteShareFile(file);
    // 7.
    if (!shown) {
        co_await ShowNotice(page, QrFailedText);
        HideCover(page);
    }
}

// Unlike the QR share, this body puts up the cover itself and hides it before the file is made.
QCoro::Task<void> EmailShareBody(QPointer<MainPage> page, QUrl base) {
    if (!page)
        co_return;
    const RunningShare running(page);
    // 1, 2.
    page->ShowDialogCoverGrid();
    ShareTypeDialog typeDialog;
    co_await typeDialog.ShowAsync(page);
    // 3.
    const ShareType share = typeDialog.ChosenShare();
    // The page may have gone while the dialog was open; HideCover copes with that, so one branch
    // serves both cases.
    if (!page || share == ShareType::None) {
        HideCover(page);
        co_return;
    }
    // 4.
    const QString bookName = page->DrawingBook ? page->DrawingBook->DrawingBookName() : page->DrawingBookName();
    EmailPdfDialog mailDialog(bookName, share);
    const bool send = co_await mailDialog.AskAsync(page);
    // 5, 6.
    HideCover(page);
    if (!page || !send)
        co_return;
    const QString fileName = mailDialog.PdfFileName();
    const QString address = mailDialog.SendToAddress();
    // 7, 8.
    const std::pair<platform::StorageFile, QString> made = co_await MakeShareFile(page, share, fileName);
    const platform::StorageFile file = made.first;
    const QString uploadName = made.second;
    if (file.IsEmpty())
        co_return;
    // 9. A refused address leaves no file behind either.
    if (!EmailPdfDialog::IsValidEmailAddress(address)) {
        DeleteShareFile(file);
        co_await ShowNotice(page, InvalidAddressText);
        co_return;
    }
    // 10 to 12.
    SetBusy(page, QStringLiteral("Sending email..."));
    // As in the QR share, an exception leaves this empty and leads to the general failure text.
    std::optional<UploadResult> reply;
    try {
        reply = co_await FileUtils::UploadEmailFile(base, file, address, uploadName);
    } catch (...) {
        qCDebug(lcSharing) << "the mail upload failed";
    }
    EndBusy(page);
    // 14, before anything waits for the user.
    DeleteShareFile(file);
    // 13.
    if (reply && reply->result == QLatin1String("ok")) {
        // The toast does not use the page, so success is reported even if the page has gone
        // meanwhile.
        DialogService::ShowToast(SentText, MainPage::AppDisplayName);
        co_return;
    }
    // The service's wording is searched, not compared whole: a result containing "email address"
    // gives "Failed to send email: invalid email address", while another result or no reply gives
    // "Failed to send email: could not send email."
    const bool refused = reply && reply->result.contains(QLatin1String("email address"));
    co_await ShowNotice(page, SendFailedText + (refused ? RefusedAddressText : NotSentText));
}

QCoro::Task<void> QrButtonAction(QPointer<MainPage> page) {
    page->QrButton->SetIsOn(false);
    // Comes back once a type is chosen or the choice is dropped, not when the upload ends, so the
    // button does not stay on for the whole share.
    co_await page->QrCodeShare();
    if (page)
        page->QrButton->SetIsOn(false);
}

QCoro::Task<void> EmailButtonAction(QPointer<MainPage> page) {
    co_await page->EmailShare();
    if (page)
        page->EmailButton->SetIsOn(false);
}

} // namespace

// The file on disk is created under the plain name, replacing an earlier one of that name. The
// extension goes only into the second value, which the share bodies pass on as the upload name.
QCoro::Task<std::pair<platform::StorageFile, QString>> MainPage::GenerateFileForShareType(ShareType type,
                                                                                          QString name) {
    const platform::StorageFile file = platform::ApplicationData::LocalCacheFolder().CreateFile(
        name, platform::CreationCollisionOption::ReplaceExisting);
    co_return std::pair(file, FileUtils::AddExtForShareType(type, name));
}

// True only when the content was written. On false the caller deletes the file, and a failed write
// has already been shown to the user.
QCoro::Task<bool> MainPage::SaveFileForShareType(ShareType type, platform::StorageFile file) {
    QPointer<MainPage> self(this);
    QString failure;
    switch (type) {
    case ShareType::Pdf: {
        // Its failure has been shown already.
        const bool written = co_await SaveToFileAsPdf(file);
        co_return written;
    }
    // The PNG and native cases share one failure path: the handler stores the text and the break
    // leads to the log and notice below the switch, where waiting is allowed.
    case ShareType::Png:
        try {
            co_await SaveCurrentPageAsPng(file);
            co_return true;
        } catch (...) {
            failure = PngFailedText + platform::CurrentExceptionText();
        }
        break;
    case ShareType::Native:
        try {
            co_await SaveToNativeFormat(file);
            co_return true;
        } catch (...) {
            failure = DocumentFailedText + platform::CurrentExceptionText();
        }
        break;
    // Nothing was chosen, so there is no failure to show.
    case ShareType::None:
        co_return false;
    }
    qCWarning(lcSharing) << "the share file was not written:" << failure;
    co_await ShowNotice(self, failure);
    co_return false;
}

QCoro::Task<void> MainPage::QrCodeShare() {
    QPointer<MainPage> self(this);
    const QUrl base = ShareService::BaseAddress();
    // Checked before the cover is shown, so this early return has no cover to take down.
    if (base.isEmpty()) {
        co_await ShowNotice(self, ShareService::NotSetUpMessage());
        co_return;
    }
    // 1, 2.
    ShowDialogCoverGrid();
    ShareTypeDialog typeDialog;
    // Has to come before ShowAsync, so that the choice is already narrowed when the dialog
    // appears.
    typeDialog.HideNativeFormat();
    co_await typeDialog.ShowAsync(this);
    if (!self)
        co_return;
    // 3.
    const ShareType share = typeDialog.ChosenShare();
    // No share body will run to hide the cover, so it is hidden here.
    if (share == ShareType::None) {
        HideDialogCoverGrid();
        co_return;
    }
    // 4. The cover stays while the share goes on by itself.
    platform::FireAndForget(QrShareBody(self, share, base), "share by QR code");
}

// Only the service address is checked here; the cover and the questions belong to EmailShareBody,
// which runs on after this returns.
QCoro::Task<void> MainPage::EmailShare() {
    QPointer<MainPage> self(this);
    const QUrl base = ShareService::BaseAddress();
    if (base.isEmpty()) {
        co_await ShowNotice(self, ShareService::NotSetUpMessage());
        co_return;
    }
    // Returns as the share's first question is asked.
    platform::FireAndForget(EmailShareBody(self, base), "share by e-mail");
}

// The handler cannot wait, so the coroutine is started and left to run; the guarded pointer made
// from this lets it notice a destroyed page.
void MainPage::ButtonQR_OnOnAction(QObject*, const ButtonActionEventArgs&) {
    platform::FireAndForget(QrButtonAction(this), "the QR button");
}

void MainPage::ButtonEmail_Click(QObject*, const ButtonActionEventArgs&) {
    platform::FireAndForget(EmailButtonAction(this), "the e-mail button");
}

} // namespace mq
