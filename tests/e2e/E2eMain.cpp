#include <QGuiApplication>
#include <cstdio>
#include <gtest/gtest.h>

// The scenarios run on the X server that with-xvfb.sh started for them; the
// test process itself takes the screenshots there.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "the end-to-end scenarios need an X server: run them through with-xvfb.sh\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
