#include "platform/ui/BackDrop.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace mq::platform {
namespace {

// Lets every paint, and the redraw it asks for, run.
void Settle() {
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(15);
        QCoreApplication::processEvents();
    }
}

QWidget* Filled(QWidget* parent, QColor color, QRect geometry) {
    auto* widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    widget->setGeometry(geometry);
    return widget;
}

void SetColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->update();
}

// A 400 x 300 window: a content widget filling it, and a backdrop over part of it.
class BackDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        content = Filled(window.get(), QColor(128, 128, 128), QRect(0, 0, 400, 300));
        backdrop = new BackDrop(window.get());
        backdrop->setGeometry(100, 50, 200, 150);
    }

    void ShowAndSettle() {
        window->show();
        Settle();
    }

    QColor Seen(int x, int y) const { return window->grab().toImage().pixelColor(x, y); }

    std::unique_ptr<QWidget> window;
    QWidget* content = nullptr;
    BackDrop* backdrop = nullptr;
};

TEST_F(BackDropTest, TheEffectKeepsItsOwnValuesUntilAPropertyIsSet) {
    EXPECT_EQ(backdrop->BlurAmount(), 10.0);
    EXPECT_EQ(backdrop->TintColor().alpha(), 0);
    EXPECT_EQ(backdrop->TintAlpha(), 90);
    EXPECT_EQ(backdrop->SaturationIntensity(), 1.75);

    EXPECT_EQ(backdrop->AnimatableValue("Blur.BlurAmount"), QVariant::fromValue(0.0f));
    EXPECT_EQ(backdrop->AnimatableValue("Color.Color").value<QColor>(), QColor::fromRgba(0x5AFFFFFF));
    EXPECT_EQ(backdrop->AnimatableValue("Saturation.Saturation"), QVariant::fromValue(1.75f));
    EXPECT_FALSE(backdrop->AnimatableValue("Blur.Optimization").isValid());

    // Set to the value it already has, the blur reaches the effect all the same.
    backdrop->SetBlurAmount(10.0);
    EXPECT_EQ(backdrop->AnimatableValue("Blur.BlurAmount"), QVariant::fromValue(10.0f));
    backdrop->SetSaturationIntensity(0.5);
    EXPECT_EQ(backdrop->AnimatableValue("Saturation.Saturation"), QVariant::fromValue(0.5f));
}

TEST_F(BackDropTest, TheTintTakesItsAlphaFromTintAlpha) {
    backdrop->SetTintColor(Qt::red);
    EXPECT_EQ(backdrop->AnimatableValue("Color.Color").value<QColor>(), QColor(255, 0, 0, 90));
    backdrop->SetTintAlpha(200);
    EXPECT_EQ(backdrop->AnimatableValue("Color.Color").value<QColor>(), QColor(255, 0, 0, 200));
    backdrop->SetTintColor(QColor(0, 0, 255, 17));
    EXPECT_EQ(backdrop->AnimatableValue("Color.Color").value<QColor>(), QColor(0, 0, 255, 200));
    // Only the low 8 bits of the alpha count.
    backdrop->SetTintAlpha(0x1C8);
    EXPECT_EQ(backdrop->AnimatableValue("Color.Color").value<QColor>(), QColor(0, 0, 255, 0xC8));
}

TEST_F(BackDropTest, TheSpriteVisualFollowsTheSizeWhileShown) {
    EXPECT_EQ(backdrop->SpriteVisualSize(), QSize());
    ShowAndSettle();
    EXPECT_EQ(backdrop->SpriteVisualSize(), QSize(200, 150));
    backdrop->resize(300, 200);
    EXPECT_EQ(backdrop->SpriteVisualSize(), QSize(300, 200));
    backdrop->hide();
    backdrop->resize(120, 80);
    EXPECT_EQ(backdrop->SpriteVisualSize(), QSize(300, 200));
    backdrop->show();
    EXPECT_EQ(backdrop->SpriteVisualSize(), QSize(120, 80));
}

// A uniform colour beneath, through the tint and the saturation.
struct Colouring {
    const char* name;
    QColor beneath;
    std::optional<QColor> tint; // none: the effect's own white at alpha 90
    std::optional<int> tintAlpha;
    std::optional<double> saturation;
    QColor seen;
};

class Colours : public BackDropTest, public ::testing::WithParamInterface<Colouring> {};

TEST_P(Colours, AreBlendedSoftLightThenSaturated) {
    const Colouring& row = GetParam();
    SetColor(content, row.beneath);
    backdrop->SetBlurAmount(10);
    if (row.tint)
        backdrop->SetTintColor(*row.tint);
    if (row.tintAlpha)
        backdrop->SetTintAlpha(*row.tintAlpha);
    if (row.saturation)
        backdrop->SetSaturationIntensity(*row.saturation);
    ShowAndSettle();
    // The middle of the control and its corners: a uniform colour stays uniform to the edges.
    for (const QPoint at : {QPoint(200, 125), QPoint(100, 50), QPoint(299, 199)}) {
        const QColor seen = Seen(at.x(), at.y());
        EXPECT_NEAR(seen.red(), row.seen.red(), 2) << at.x() << "," << at.y();
        EXPECT_NEAR(seen.green(), row.seen.green(), 2) << at.x() << "," << at.y();
        EXPECT_NEAR(seen.blue(), row.seen.blue(), 2) << at.x() << "," << at.y();
    }
    // Beside the control the window shows as it is.
    EXPECT_EQ(Seen(20, 20), row.beneath);
}

INSTANTIATE_TEST_SUITE_P(
    BackDrop, Colours,
    ::testing::Values(
        // Soft light under white lightens: the square root of the backdrop, mixed in at 90/255.
        Colouring{"GreyUnderTheOwnWhite", QColor(128, 128, 128), {}, {}, {}, QColor(147, 147, 147)},
        Colouring{"RedUnderWhiteUnsaturated", QColor(200, 40, 40), Qt::white, 90, 1.0, QColor(209, 61, 61)},
        // Soft light under black at full alpha squares the backdrop.
        Colouring{"GreyUnderBlack", QColor(128, 128, 128), Qt::black, 255, 1.0, QColor(64, 64, 64)},
        // No tint: the saturation alone, to grey and beyond the colour.
        Colouring{"Greyed", QColor(200, 40, 40), {}, 0, 0.0, QColor(74, 74, 74)},
        Colouring{"Oversaturated", QColor(200, 40, 40), {}, 0, 1.75, QColor(255, 14, 14)}),
    [](const ::testing::TestParamInfo<Colouring>& info) { return std::string(info.param.name); });

TEST_F(BackDropTest, AtTheWindowsEdgesTheBlurNeitherFadesNorDarkens) {
    backdrop->setGeometry(window->rect());
    backdrop->SetBlurAmount(10);
    ShowAndSettle();
    for (const QPoint at : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299), QPoint(200, 0)})
        EXPECT_NEAR(Seen(at.x(), at.y()).red(), 147, 2) << at.x() << "," << at.y();
}

TEST_F(BackDropTest, UnusableAmountsStillDrawTheColourBeneath) {
    backdrop->SetTintAlpha(0);
    ShowAndSettle();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [blur, saturation] : std::vector<std::pair<double, double>>{
             {-5.0, 1.0}, {1e12, 1.0}, {inf, 1.0}, {nan, 1.0}, {10.0, inf}, {10.0, nan}, {10.0, -3.0}}) {
        const int before = backdrop->RedrawCount();
        backdrop->SetBlurAmount(blur);
        backdrop->SetSaturationIntensity(saturation);
        Settle();
        EXPECT_GT(backdrop->RedrawCount(), before) << blur << " " << saturation;
        // Grey stays grey whatever the saturation.
        EXPECT_NEAR(Seen(200, 125).red(), 128, 2) << blur << " " << saturation;
    }
}

TEST_F(BackDropTest, AnEdgeBeneathIsBlurredSmoothlyWithTheBlurAmountAsStandardDeviation) {
    SetColor(content, Qt::black);
    Filled(content, Qt::white, QRect(200, 0, 200, 300));
    backdrop->SetTintAlpha(0);
    backdrop->SetSaturationIntensity(1.0);
    backdrop->SetBlurAmount(10);
    ShowAndSettle();
    const QImage seen = window->grab().toImage();
    const auto value = [&](int x) { return seen.pixelColor(x, 125).red(); };
    // A Gaussian edge: half way at the edge, 84 % one deviation on, all but done at three.
    EXPECT_NEAR(value(200), 128, 20);
    EXPECT_NEAR(value(210), 214, 20);
    EXPECT_NEAR(value(190), 41, 20);
    EXPECT_GE(value(232), 245);
    EXPECT_LE(value(168), 10);
    // No steps back: the ramp rises all the way.
    for (int x = 150; x < 250; ++x)
        EXPECT_LE(value(x), value(x + 1)) << x;
}

TEST_F(BackDropTest, ShowsAPageOfAGraphicsViewBeneathIt) {
    content->hide();
    QGraphicsScene scene(0, 0, 400, 300);
    scene.addRect(0, 0, 400, 300, Qt::NoPen, QColor(30, 120, 200));
    auto* view = new QGraphicsView(&scene, window.get());
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setGeometry(0, 0, 400, 300);
    view->lower();
    backdrop->SetTintAlpha(0);
    backdrop->SetSaturationIntensity(1.0);
    ShowAndSettle();
    const QColor seen = Seen(200, 125);
    EXPECT_NEAR(seen.red(), 30, 2);
    EXPECT_NEAR(seen.green(), 120, 2);
    EXPECT_NEAR(seen.blue(), 200, 2);

    // A change on the page shows through the backdrop.
    scene.addRect(0, 0, 400, 300, Qt::NoPen, QColor(220, 40, 40));
    Settle();
    EXPECT_NEAR(Seen(200, 125).red(), 220, 2);
}

TEST_F(BackDropTest, RedrawsOnlyWhenWhatLiesBeneathChanges) {
    backdrop->SetTintAlpha(0);
    backdrop->SetSaturationIntensity(1.0);
    QWidget* beside = Filled(window.get(), Qt::green, QRect(0, 260, 40, 40));
    QWidget* above = Filled(window.get(), Qt::yellow, QRect(120, 60, 30, 30));
    ShowAndSettle();
    const int redraws = backdrop->RedrawCount();
    ASSERT_GE(redraws, 1);
    // What lies above the backdrop is not part of its picture.
    EXPECT_EQ(Seen(135, 75), QColor(Qt::yellow));
    EXPECT_EQ(Seen(200, 125), QColor(128, 128, 128));

    // Paints elsewhere and above it draw nothing.
    beside->update();
    Settle();
    EXPECT_EQ(backdrop->RedrawCount(), redraws);
    above->update();
    Settle();
    EXPECT_EQ(backdrop->RedrawCount(), redraws);

    // Its own repaint draws nothing again, and does not feed itself.
    backdrop->update();
    Settle();
    EXPECT_EQ(backdrop->RedrawCount(), redraws);
    const int settled = backdrop->GrabCount();
    Settle();
    EXPECT_EQ(backdrop->GrabCount(), settled);

    // A change beneath shows.
    SetColor(content, QColor(10, 200, 10));
    Settle();
    EXPECT_EQ(backdrop->RedrawCount(), redraws + 1);
    EXPECT_EQ(Seen(200, 125), QColor(10, 200, 10));
}

} // namespace
} // namespace mq::platform
