#include "book/LoadedDrawingBook.h"
#include "platform/core/FireAndForget.h"
#include "platform/core/Version.h"
#include "platform/core/WaitFor.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Until the main page exists the application loads the working book,
// reports what it holds and exits.
QCoro::Task<int> Report() {
    co_await mq::LoadedDrawingBook::Initialize();
    const mq::DrawingBookPtr book = mq::LoadedDrawingBook::Book;
    qsizetype strokes = 0;
    qsizetype items = 0;
    for (const auto& page : book->Pages) {
        strokes += page->InkContainer.Count();
        items += page->Images.size();
    }
    std::printf("pages=%lld strokes=%lld items=%lld\n", static_cast<long long>(book->Pages.Count()),
                static_cast<long long>(strokes), static_cast<long long>(items));
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Page pictures are drawn with fonts and painters: a GUI application,
    // even though no window is shown yet.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marqueboard"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(mq::platform::VersionText));
    std::printf("Tavrel Marqueboard %s\n", mq::platform::VersionText);
    int code = 1;
    try {
        code = mq::platform::WaitFor(Report());
    } catch (...) {
        std::fprintf(stderr, "The drawing book could not be loaded: %s\n",
                     qPrintable(mq::platform::CurrentExceptionText()));
    }
    return code;
}
