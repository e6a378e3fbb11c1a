#pragma once

#include "book/BuildInfo.h"
#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecorder.h"
#include "canvas/RenderManager.h"
#include "canvas/Tools/ImageEditor.h"
#include "platform/core/DisplayInformation.h"
#include "platform/input/PointerDevice.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/PageView.h"
#include "shell/Global.h"
#include "shell/MainPage.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mq::testing {

using platform::testing::Device;
using platform::testing::SendContact;
using platform::testing::Step;

// What every test of the page starts from: nothing loaded, the build
// unpretended, a 1920 x 1080 screen at 100 %.
inline void ResetForPageTests() {
    Global::ResetForTesting();
    LoadedDrawingBook::ResetForTesting();
    BuildInfo::SetBuildForTesting(std::nullopt);
    platform::DisplayInformation screen;
    screen.ScreenWidthInRawPixels = 1920;
    screen.ScreenHeightInRawPixels = 1080;
    screen.ResolutionScale = 100;
    platform::DisplayInformation::SetOverrideForTesting(screen);
}

// The real main page in a shown window of 1600 x 900 on a 1920 x 1080
// screen at 100 %, over the working folder of the test (empty unless
// PrepareWorkingFolder fills it), with the open book loaded as the
// application loads it before the page shows.
class MainPageTest : public ::testing::Test {
protected:
    static constexpr QSize WindowSize{1600, 900};

    void SetUp() override {
        ResetForPageTests();
        ChooseDevices();
        PrepareWorkingFolder();
        Await(LoadedDrawingBook::Initialize());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MainPage(window.get());
        layout->addWidget(page);
        window->resize(WindowSize);
        QSignalSpy loaded(page, &MainPage::Loaded);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000)) << "the page never finished loading";
        Settle();
    }

    void TearDown() override {
        Idle();
        window.reset();
        Await(DrawingPersistence::Queue().Drain());
        Settle();
        LoadedDrawingBook::ResetForTesting();
        Global::ResetForTesting();
        BuildInfo::SetBuildForTesting(std::nullopt);
        platform::DisplayInformation::SetOverrideForTesting(std::nullopt);
        platform::SetPointerDevicesForTesting(std::nullopt);
    }

    // Fills the working folder before the book is loaded; nothing by default.
    virtual void PrepareWorkingFolder() {}
    // The pointer devices the page finds; none (a pen is assumed) by default.
    virtual void ChooseDevices() {}

    static void Settle() {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    // Everything the page started has run: item records applied, the page's
    // operations ended, every queued write done.
    void Idle() {
        if (!page)
            return;
        Settle();
        Await(page->ImageEditor->WaitForStateChanges());
        Await(WaitForPageOperations());
        Await(DrawingPersistence::Queue().Drain());
        // A take-over announced by the ink ends with its thumbnail, drawn off the UI thread.
        EXPECT_TRUE(QTest::qWaitFor([] { return !LoadedDrawingBook::IsDrawingThumbnails(); }, 5000));
        Settle();
    }

    QCoro::Task<void> WaitForPageOperations() { auto turn = co_await page->PageOperations.Lock(); }

    platform::PageView* View() const { return page->MyScrollViewer; }
    QWidget* Viewport() const { return page->MyScrollViewer->viewport(); }
    // Where a page point is on the view's viewport, in whole pixels.
    QPoint At(QPointF pagePoint) const { return View()->PageToViewport(pagePoint).toPoint(); }

    // A contact from one page point to another in `steps` moves.
    void Draw(Device device, QPointF from, QPointF to, int steps = 12) {
        SendContact(Viewport(), device, Step::Press, At(from));
        for (int k = 1; k <= steps; ++k)
            SendContact(Viewport(), device, Step::Move, At(from + (to - from) * (double(k) / steps)));
        SendContact(Viewport(), device, Step::Release, At(to));
        Settle();
    }

    int StrokesOnSurface() const { return static_cast<int>(page->RenderManager->InkContainer.GetStrokes().size()); }

    std::unique_ptr<QWidget> window;
    MainPage* page = nullptr;
};

} // namespace mq::testing
