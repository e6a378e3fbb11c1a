#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace mq {

enum class Build : std::int32_t {
    Unknown = 0,
    Threshold1 = 1507,
    Threshold2 = 1511,
    Anniversary = 1607,
    Creators = 1703,
    FallCreators = 1709,
};

// The platform build the ink and window features are measured against.
// Our platform layer offers everything the newest build does.
class BuildInfo {
public:
    static mq::Build Build();
    static bool BeforeCreatorsUpdate() { return static_cast<std::int32_t>(Build()) < 1703; }

    // The build from the highest API level present (5 and above: FallCreators ... 1: Threshold1, none: Unknown).
    static mq::Build FromApiLevels(const std::function<bool(int level)>& isPresent);

    // Tests only: pretend to run on another build; nullopt goes back to the real one.
    static void SetBuildForTesting(std::optional<mq::Build> build);
};

} // namespace mq
