#include "platform/ui/MediaBackend.h"

#include <QLoggingCategory>
#include <QStringList>
#include <dlfcn.h>

namespace mq::platform {

namespace {
Q_LOGGING_CATEGORY(lcMedia, "marqueboard.media")

std::optional<QString>& TestReason() {
    static std::optional<QString> reason;
    return reason;
}

// The elements Qt's GStreamer backend builds a player, its audio output and
// its video output from; all but the audio sink come with the base plug-ins.
constexpr const char* NeededElements[] = {"playbin", "decodebin",    "uridecodebin", "audioconvert", "audioresample",
                                          "volume",  "videoconvert", "videoscale",   "autoaudiosink"};

const QString MissingPlugins =
    QStringLiteral("This item cannot be played here: the GStreamer plug-ins for audio and video are missing "
                   "(gstreamer1.0-plugins-base and gstreamer1.0-plugins-good).");
} // namespace

QString MediaBackend::Unavailable() {
    if (TestReason())
        return *TestReason();
    static const QString reason = Probe();
    return reason;
}

void MediaBackend::SetUnavailableForTest(std::optional<QString> reason) {
    TestReason() = std::move(reason);
}

QString MediaBackend::Probe() {
    // Another backend chosen by the person checks its own needs.
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    if (!chosen.isEmpty() && chosen != "gstreamer")
        return {};

    // Qt already loads GStreamer for its backend; asking it directly needs no
    // build-time dependency of our own.
    void* gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!gst) {
        qCWarning(lcMedia) << "GStreamer is not installed; audio and video items cannot play";
        return MissingPlugins;
    }
    using InitCheck = int (*)(int*, char***, void**);
    using FactoryFind = void* (*)(const char*);
    using ObjectUnref = void (*)(void*);
    const auto initCheck = reinterpret_cast<InitCheck>(dlsym(gst, "gst_init_check"));
    const auto factoryFind = reinterpret_cast<FactoryFind>(dlsym(gst, "gst_element_factory_find"));
    const auto objectUnref = reinterpret_cast<ObjectUnref>(dlsym(gst, "gst_object_unref"));
    // The library stays loaded: Qt's backend uses the same one.
    if (!initCheck || !factoryFind || !objectUnref || !initCheck(nullptr, nullptr, nullptr)) {
        qCWarning(lcMedia) << "GStreamer cannot be started; audio and video items cannot play";
        return MissingPlugins;
    }
    QStringList missing;
    for (const char* name : NeededElements) {
        if (void* factory = factoryFind(name))
            objectUnref(factory);
        else
            missing.append(QString::fromLatin1(name));
    }
    if (missing.isEmpty())
        return {};
    qCWarning(lcMedia) << "GStreamer elements missing:" << missing.join(QStringLiteral(", "))
                       << "- audio and video items cannot play";
    return MissingPlugins;
}

} // namespace mq::platform
