/*
 * Tells which platform build the program counts as running on. A build set for testing wins;
 * otherwise the answer is worked out from the fixed API level and kept for later calls.
 */
#include "book/BuildInfo.h"

namespace mq {

namespace {
// The API level our platform layer provides: every feature of the newest build.
constexpr int PlatformApiLevel = 5;

// Checked on each call of Build, ahead of the cached value, so setting or clearing it takes effect
// at once.
std::optional<mq::Build>& TestBuild() {
    static std::optional<mq::Build> build;
    return build;
}
} // namespace

mq::Build BuildInfo::Build() {
    if (TestBuild())
        return *TestBuild();
    static const mq::Build build = FromApiLevels([](int level) { return level <= PlatformApiLevel; });
    return build;
}

mq::Build BuildInfo::FromApiLevels(const std::function<bool(int level)>& isPresent) {
    // The highest level is asked first because a platform at level 5 also reports 4 to 1.
    if (isPresent(5))
        return mq::Build::FallCreators;
    if (isPresent(4))
        return mq::Build::Creators;
    if (isPresent(3))
        return mq::Build::Anniversary;
    if (isPresent(2))
        return mq::Build::Threshold2;
    if (isPresent(1))
        return mq::Build::Threshold1;
    return mq::Build::Unknown;
}

void BuildInfo::SetBuildForTesting(std::optional<mq::Build> build) {
    TestBuild() = build;
}

} // namespace mq
