/*
 * Checks that deleting a canvas also destroys the ruler and protractor built on its presenter,
 * even while the ruler is visible. The guarded pointers turn null when their objects die, which is
 * what the test looks at.
 */
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/InkPresenterProtractor.h"
#include "platform/ui/InkPresenterRuler.h"
#include "platform/ui/PageView.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace mq::platform {
namespace {

TEST(InkCanvasLifetime, StencilsGoWithTheirCanvasWithoutCallingADeadPresenter) {
    auto* canvas = new InkCanvas;
    QPointer<InkPresenterRuler> ruler = new InkPresenterRuler(canvas->InkPresenter());
    QPointer<InkPresenterProtractor> protractor = new InkPresenterProtractor(canvas->InkPresenter());
    ruler->SetIsVisible(true);
    delete canvas;
    EXPECT_TRUE(ruler.isNull());
    EXPECT_TRUE(protractor.isNull());
}

} // namespace
} // namespace mq::platform
