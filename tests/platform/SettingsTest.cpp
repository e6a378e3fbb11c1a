/*
 * Checks where the settings file lives and how a value is chosen between that file and an
 * environment variable. The fixture redirects XDG_CONFIG_HOME before each test, and both Settings
 * and WriteConf then work on the file under that folder. A table of file texts and variable values
 * covers precedence, blanks and trimming.
 */
#include "platform/app/Settings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

namespace mq::platform {
namespace {

// Points the configuration folder at the test's own and puts it back after.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (testing::DataDir() + QStringLiteral("/config")).toUtf8());
        // A value inherited from the shell would win over the file and upset the cases that leave
        // the variable unset.
        qunsetenv(Variable);
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", _savedConfig);
        qunsetenv(Variable);
    }
    // Call it only after SetUp, since FilePath() depends on the redirected folder.
    static void WriteConf(const QByteArray& text) { testing::WriteFile(Settings::FilePath(), text); }

    static constexpr const char* Variable = "MQ_TEST_SETTING";
    const SettingKey Key{QStringLiteral("Service/Url"), Variable};

private:
    QByteArray _savedConfig;
};

TEST_F(SettingsTest, TheFileLivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(Settings::FilePath(), testing::DataDir() + QStringLiteral("/config/marqueboard/marqueboard.conf"));
}

// A null file means that none is written, and a null environment leaves the variable unset. An
// empty expected text stands for no value found.
struct SettingCase {
    const char* name;
    const char* file;
    const char* environment;
    const char* expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
inline void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingValues : public SettingsTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingValues, TheEnvironmentWinsOverTheFile) {
    if (GetParam().file != nullptr)
        WriteConf(GetParam().file);
    if (GetParam().environment != nullptr)
        qputenv(Variable, GetParam().environment);
    EXPECT_EQ(Settings::Value(Key), QString::fromUtf8(GetParam().expected));
}

// A variable of two spaces counts as unset, so the file's value is used. The quotes in Trimmed
// keep the spaces in the file, so it is the reading that must remove them. WithCommas must come
// back whole, not split into a list.
INSTANTIATE_TEST_SUITE_P(
    SettingsTest, SettingValues,
    ::testing::Values(
        SettingCase{"FileOnly", "[Service]\nUrl=https://file.example\n", nullptr, "https://file.example"},
        SettingCase{"EnvironmentWins", "[Service]\nUrl=https://file.example\n", "https://env.example",
                    "https://env.example"},
        SettingCase{"BlankEnvironmentIsNotSet", "[Service]\nUrl=https://file.example\n", "  ", "https://file.example"},
        SettingCase{"EnvironmentOnly", nullptr, " https://env.example ", "https://env.example"},
        SettingCase{"Neither", nullptr, nullptr, ""},
        SettingCase{"OtherGroup", "[Other]\nUrl=https://file.example\n", nullptr, ""},
        SettingCase{"Trimmed", "[Service]\nUrl=\"  https://file.example  \"\n", nullptr, "https://file.example"},
        SettingCase{"WithCommas", "[Service]\nUrl=https://file.example/a,b\n", nullptr, "https://file.example/a,b"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mq::platform
