#include "book/DrawingPersistence.h"
#include "platform/core/Version.h"
#include "platform/storage/ApplicationData.h"

#include <QCoreApplication>
#include <cstdio>

// Until the main page exists the application reports what it would open and exits.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marqueboard"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(mq::platform::VersionText));
    const QString workBook = mq::platform::ApplicationData::LocalFolder().Path() + QLatin1Char('/') +
                             mq::DrawingPersistence::WorkBookFolderName;
    std::printf("Tavrel Marqueboard %s\nworking folder: %s\n", mq::platform::VersionText, qPrintable(workBook));
    return 0;
}
