/*
 * Runs the suite under one QApplication and gives each test its own temporary data folder. A
 * listener added in main creates the folder before a test, publishes its path in MQ_DATA_DIR, runs
 * the registered hooks, and removes the folder afterwards. The folder and the hook list are
 * function-local statics shared by the listener and the helpers.
 */
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace mq::testing {

namespace {
std::unique_ptr<QTemporaryDir>& CurrentDir() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
// Built on first use, so a hook can be added during static initialisation, before main runs.
std::vector<std::function<void()>>& Hooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

class PerTestDataDir : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        CurrentDir() = std::make_unique<QTemporaryDir>();
        // Set before the hooks run, so a hook that reads the variable gets the new folder.
        qputenv("MQ_DATA_DIR", CurrentDir()->path().toUtf8());
        for (auto& hook : Hooks())
            hook();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { CurrentDir().reset(); }
};
} // namespace

// Empty outside a running test, when no folder exists.
QString DataDir() {
    return CurrentDir() ? CurrentDir()->path() : QString();
}
QString FixturePath(const QString& name) {
    return QStringLiteral(MQ_TEST_DATA_DIR "/") + name;
}
void AddResetHook(std::function<void()> hook) {
    Hooks().push_back(std::move(hook));
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A short write counts as a failure too. ADD_FAILURE does not stop the test, so the caller
    // carries on.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "could not write the fixture " << path.toStdString();
}

} // namespace mq::testing

#ifdef MQ_SANITIZE
// Leaks inside system libraries we do not own: libzip initialises OpenSSL once per process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}
#endif

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets: the page view and the controls are tested as real widgets.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marqueboard"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new mq::testing::PerTestDataDir);
    return RUN_ALL_TESTS();
}
