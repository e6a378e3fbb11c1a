#pragma once

#include <QString>
#include <optional>

namespace mq::platform {

// Whether audio and video can be played on this machine. Qt's GStreamer
// backend links its pipeline without checking that the plug-ins it names
// exist, and crashes where they are missing; a player is only ever made
// once this says yes.
class MediaBackend {
public:
    // Empty when media can be played; otherwise the reason, for the person.
    static QString Unavailable();
    static bool CanPlay() { return Unavailable().isEmpty(); }

    // Tests put a reason in place of the machine's own answer (nullopt: the machine's).
    static void SetUnavailableForTest(std::optional<QString> reason);

private:
    static QString Probe();
};

} // namespace mq::platform
