#include "CompanionService.h"

#include <QGuiApplication>
#include <csignal>

int main(int argc, char* argv[]) {
    // An app that died must not kill us with SIGPIPE on our next answer; the
    // end of our input ends us instead.
    std::signal(SIGPIPE, SIG_IGN);
    QGuiApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // What it tells the person comes under the application's own name and icon.
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(mq::companion::CompanionService::ProductName));
    QGuiApplication::setDesktopFileName(QStringLiteral("marqueboard"));
    mq::companion::CompanionService service;
    service.SetSendsPicture(
        application.arguments().contains(QLatin1String(mq::companion::CompanionService::PictureFallbackArgument)));
    service.Start();
    return application.exec();
}
