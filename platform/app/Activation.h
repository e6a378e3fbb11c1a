#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace mq::platform {

enum class ActivationKind { Launch, File, Protocol };

// What the process was started for, read from its command line.
struct ActivationArguments {
    ActivationKind Kind = ActivationKind::Launch;
    // File activation: the document path, absolute; it may not exist, the caller reports that.
    QString FilePath;
    // Protocol activation: the whole URI.
    QUrl Uri;

    // arguments: the command line after the program name. A path ending in
    // fileExtension (".mq", any case) is a file activation, an argument that
    // starts with "<protocolScheme>:" a protocol activation; anything else is
    // ignored, and the first argument that counts decides. Relative paths are
    // taken from workingDirectory, so arguments handed over by a second
    // instance resolve where that instance was started.
    static ActivationArguments FromCommandLine(const QStringList& arguments, const QString& fileExtension,
                                               const QString& protocolScheme,
                                               const QString& workingDirectory = QString());
};

} // namespace mq::platform
