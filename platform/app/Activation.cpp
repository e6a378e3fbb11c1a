/*
 * Turns a command line into a single activation by walking the arguments in order and returning at
 * the first one that qualifies. Each argument is tried as a protocol URI first and as a document
 * path second. One that fails its checks is passed over, so a later argument can still decide.
 */
#include "platform/app/Activation.h"

#include <QDir>

namespace mq::platform {

ActivationArguments ActivationArguments::FromCommandLine(const QStringList& arguments, const QString& fileExtension,
                                                         const QString& protocolScheme,
                                                         const QString& workingDirectory) {
    // The colon belongs to the prefix, so a name that merely begins with the scheme's letters does
    // not match.
    const QString schemePrefix = protocolScheme + QLatin1Char(':');
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    for (const QString& argument : arguments) {
        if (!protocolScheme.isEmpty() && argument.startsWith(schemePrefix, Qt::CaseInsensitive)) {
            const QUrl uri(argument, QUrl::StrictMode);
            if (!uri.isValid())
                continue;
            ActivationArguments result;
            result.Kind = ActivationKind::Protocol;
            result.Uri = uri;
            return result;
        }
        // Options are never documents, even when a name happens to end in the extension.
        if (argument.startsWith(QLatin1Char('-')) || fileExtension.isEmpty())
            continue;
        // File managers may hand documents over as file URLs.
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            path = QUrl(argument).toLocalFile();
            if (path.isEmpty())
                continue;
        }
        // A bare extension names no file.
        if (path.size() > fileExtension.size() && path.endsWith(fileExtension, Qt::CaseInsensitive) &&
            !path.endsWith(QLatin1Char('/') + fileExtension, Qt::CaseInsensitive)) {
            // With ".mq", "a.mq" gets here, while ".mq" and "notes/.mq" do not.
            ActivationArguments result;
            result.Kind = ActivationKind::File;
            // An absolute path ignores the base; "../a.mq" started from "/home/u/docs" becomes
            // "/home/u/a.mq".
            result.FilePath = QDir::cleanPath(base.absoluteFilePath(path));
            return result;
        }
    }
    // Nothing qualified: Kind keeps its default, Launch.
    return {};
}

} // namespace mq::platform
