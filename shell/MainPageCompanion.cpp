#include "canvas/Tools/ImageEditor.h"
#include "platform/app/CompanionLink.h"
#include "platform/core/FireAndForget.h"
#include "shell/App.h"
#include "shell/Global.h"
#include "shell/MainPage.h"

#include <QLoggingCategory>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcCompanionPage, "marqueboard.mainpage.companion")
} // namespace

QCoro::Task<void> MainPage::StartScreenShot() {
    // No response is read; without a companion nothing is sent, and a
    // failing send changes nothing in the application.
    try {
        if (platform::CompanionLink* connection = App::Connection())
            connection->Send(QStringLiteral("screenshot"), QString());
    } catch (...) {
        qCDebug(lcCompanionPage) << "the screenshot request was not sent:" << platform::CurrentExceptionText();
    }
    co_return;
}

QCoro::Task<void> MainPage::ImportScreenShot() {
    QPointer<MainPage> self(this);
    Global::SwitchToImageEditingModeChecked();
    const qsizetype itemsBefore = ImageEditor->GetAllCanvasImages().size();
    // The screenshot is in screen pixels; the display scale fits it to the page.
    co_await ImageEditor->AddImageFromClipboardAsync(true);
    if (!self || ImageEditor->GetAllCanvasImages().size() == itemsBefore)
        co_return;
    // Taken over as any placed picture is, so the thumbnail and a page read
    // back after a crash show it.
    co_await RecordContentModified(ImageEditor, ContentModificationType::ImageCanvasUpdate);
}

} // namespace mq
