#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QImage>
#include <QString>

namespace mq::companion {

// A screenshot asked of the desktop portal (org.freedesktop.portal.Screenshot
// on the session bus), the way a Wayland session gives one: the portal may
// show a dialog of its own, and answers on a request object (named by our
// unique bus name and a token of ours) with the address of a picture file.
class PortalScreenshot {
public:
    enum class Outcome {
        // Picture holds the screenshot.
        Taken,
        // The person cancelled, or the portal refused: nothing more is to be done.
        Declined,
        // No bus, nobody under the portal's name, or no answer to the call: another way may serve.
        NoPortal,
        // The portal took the request and did not answer it in time.
        TimedOut,
        // The answer names no picture we can read.
        Unusable,
    };

    struct Result {
        Outcome What = Outcome::NoPortal;
        QImage Picture;
        // What went wrong, for the log.
        QString Detail;
    };

    // How long the portal may take to take the call, and to answer it (its
    // dialog may wait for the person).
    static constexpr int CallTimeoutMs = 5000;
    static constexpr int ResponseTimeoutMs = 60000;
    // A screenshot file larger than this is not read.
    static constexpr qint64 MaxPictureFileBytes = qint64(256) * 1024 * 1024;

    // Never blocks: completes when the portal has answered, refused or timed out.
    static QCoro::Task<Result> Take(QDBusConnection bus, int callTimeoutMs = CallTimeoutMs,
                                    int responseTimeoutMs = ResponseTimeoutMs);

    // The picture at a file: URI, when it is a local regular file of at most
    // MaxPictureFileBytes that decodes as a picture; otherwise none, and why.
    static QImage ReadPicture(const QString& uri, QString* why);
};

} // namespace mq::companion
