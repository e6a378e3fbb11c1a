/*
 * Starts the Qt application and turns the outcome of its start into the process's exit code.
 * `main` answers --version by itself; otherwise it sets up QApplication and queues `Run` for the
 * event loop. `Run` awaits `Start` and, unless the result is Running, calls
 * `QCoreApplication::exit`, whose code `exec` returns and `main` hands back.
 */
#include "platform/app/WidgetMap.h"
#include "platform/core/FireAndForget.h"
#include "platform/core/Version.h"
#include "shell/App.h"
#include "shell/MainPage.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// Starts the application object inside the event loop and ends the process
// when it is not going to show a window.
QCoro::Task<void> Run(mq::App* application, QStringList arguments, QString workingDirectory) {
    mq::App::StartResult result = mq::App::StartResult::Running;
    bool failed = false;
    QString failure;
    try {
        result = co_await application->Start(std::move(arguments), std::move(workingDirectory));
    } catch (...) {
        failed = true;
        failure = mq::platform::CurrentExceptionText();
    }
    // Running matches no branch, so the event loop goes on.
    if (failed) {
        std::fprintf(stderr, "Tavrel Marqueboard could not start: %s\n", qPrintable(failure));
        QCoreApplication::exit(1);
    } else if (result == mq::App::StartResult::HandedOver) {
        QCoreApplication::exit(0);
    } else if (result == mq::App::StartResult::Refused) {
        std::fprintf(stderr, "Tavrel Marqueboard is already running but does not answer.\n");
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Answered before QApplication exists, so it needs no display; the option counts at any
    // position.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Tavrel Marqueboard %s\n", mq::platform::VersionText);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marqueboard"));
    // Dialogs without a title of their own show this one.
    QGuiApplication::setApplicationDisplayName(mq::MainPage::AppDisplayName);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(mq::platform::VersionText));
    QGuiApplication::setDesktopFileName(QStringLiteral("marqueboard"));
    // Closing the window starts the suspension, which quits when the page is saved.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // QApplication has already taken out the options it knows, such as -platform; mid(1) drops the
    // program name.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString workingDirectory = QDir::currentPath();
    int code = 0;
    {
        // The inner scope destroys `application` while `app` still exists.
        mq::App application;
        mq::platform::WidgetMap::StartFromEnvironment(&application);
        // exit() has no effect before exec() runs, so the start is queued until the loop turns.
        // `Run` takes both values by copy, so its coroutine keeps them after this lambda returns.
        QTimer::singleShot(0, &application, [&application, arguments, workingDirectory] {
            mq::platform::FireAndForget(Run(&application, arguments, workingDirectory), "start the application");
        });
        code = QApplication::exec();
    }
    return code;
}
