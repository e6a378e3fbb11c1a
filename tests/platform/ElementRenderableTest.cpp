#include "platform/ui/ElementRenderable.h"

#include "platform/imaging/Bitmap.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

#include <QGraphicsScene>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

const QColor White(255, 255, 255);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 255, 0);
const QColor Black(0, 0, 0);

QImage Filled(QColor color) {
    return CreateBitmap(4, 4, color);
}

Canvas* AddCanvas(Canvas* parent, QRectF rect, std::optional<QColor> background) {
    auto* canvas = new Canvas();
    canvas->SetCanvasLeft(rect.x());
    canvas->SetCanvasTop(rect.y());
    canvas->SetWidth(rect.width());
    canvas->SetHeight(rect.height());
    if (background)
        canvas->SetBackground(SolidColorBrush{*background});
    parent->Append(canvas);
    return canvas;
}

// A page of 400 x 200 in a scene, inside a turned and scaled grid, with a
// layer above it that must stay out of its picture:
//   an image (red) on the left half, a blue canvas at (250, 20), a hidden
//   green canvas over the image, and a black canvas at half opacity.
class ElementRenderableTest : public ::testing::Test {
protected:
    void SetUp() override {
        grid = new Canvas();
        grid->SetWidth(400);
        grid->SetHeight(200);
        scene.addItem(grid);
        page = AddCanvas(grid, {0, 0, 400, 200}, White);
        AddCanvas(grid, {0, 0, 400, 200}, Green); // the layer above

        image = new Image();
        image->SetWidth(200);
        image->SetHeight(200);
        image->SetSource(Filled(Red));
        page->Append(image);
        blue = AddCanvas(page, {250, 20, 100, 60}, Blue);
        hidden = AddCanvas(page, {0, 0, 200, 200}, Green);
        hidden->SetVisibility(Visibility::Collapsed);
        translucent = AddCanvas(page, {250, 120, 100, 60}, Black);
        translucent->SetOpacity(0.5);

        // Turned and scaled above and at the page: neither is in the picture.
        CompositeTransform turned;
        turned.Rotation = 90;
        turned.ScaleX = turned.ScaleY = 2;
        grid->SetRenderTransform(turned);
        page->SetRenderTransformOrigin({0.5, 0.5});
        CompositeTransform pageTurn;
        pageTurn.Rotation = 180;
        page->SetRenderTransform(pageTurn);
    }

    QImage Render(QSize size) const {
        QImage picture = CreateBitmap(size.width(), size.height());
        QPainter painter(&picture);
        ElementRenderable(page).Render(painter, size);
        return picture;
    }

    QGraphicsScene scene;
    Canvas* grid = nullptr;
    Canvas* page = nullptr;
    Image* image = nullptr;
    Canvas* blue = nullptr;
    Canvas* hidden = nullptr;
    Canvas* translucent = nullptr;
};

void ExpectColor(const QImage& picture, QPoint at, QColor expected, int tolerance = 0) {
    const QColor seen = picture.pixelColor(at);
    EXPECT_NEAR(seen.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(seen.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(seen.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(seen.alpha(), expected.alpha(), tolerance) << "at " << at.x() << "," << at.y();
}

TEST_F(ElementRenderableTest, PaintsTheUnturnedPageWithItsShownChildrenOnly) {
    EXPECT_EQ(ElementRenderable(page).RenderSize(), QSizeF(400, 200));
    const QImage picture = Render({400, 200});
    ExpectColor(picture, {100, 100}, Red);                // the image; the hidden canvas over it is not painted
    ExpectColor(picture, {300, 50}, Blue);                // at its place in the unturned page
    ExpectColor(picture, {240, 50}, White);               // the page's own background
    ExpectColor(picture, {300, 150}, {127, 127, 127}, 2); // black at half opacity over white
    ExpectColor(picture, {399, 199}, White);
}

TEST_F(ElementRenderableTest, FillsTheTargetAtAnySize) {
    const QImage picture = Render({800, 100});
    ExpectColor(picture, {200, 50}, Red);
    ExpectColor(picture, {600, 25}, Blue);
    ExpectColor(picture, {490, 25}, White);
}

TEST_F(ElementRenderableTest, OpacityMultipliesDownTheTreeButNotTheElementsOwn) {
    page->SetOpacity(0.2);
    auto* inner = AddCanvas(translucent, {0, 0, 50, 60}, Black);
    inner->SetOpacity(0.5);
    const QImage picture = Render({400, 200});
    ExpectColor(picture, {100, 100}, Red);
    // The inner black is at 0.5 of 0.5, painted over the half black: 255 x 0.5 x 0.75 is left.
    ExpectColor(picture, {260, 150}, {96, 96, 96}, 2);
    ExpectColor(picture, {330, 150}, {127, 127, 127}, 2);
}

TEST_F(ElementRenderableTest, ChildTransformsAreKept) {
    CompositeTransform half;
    half.ScaleX = half.ScaleY = 0.5;
    blue->SetRenderTransform(half); // about its top left: 50 x 30 at (250, 20)
    auto* square = AddCanvas(page, {0, 0, 20, 20}, Black);
    square->SetRenderTransformOrigin({0.5, 0.5});
    CompositeTransform turn;
    turn.Rotation = 45;
    turn.TranslateX = 365;
    turn.TranslateY = 90;
    square->SetRenderTransform(turn);
    const QImage picture = Render({400, 200});
    ExpectColor(picture, {270, 30}, Blue);
    ExpectColor(picture, {320, 70}, White);
    // A diamond round (375, 100): its centre and its tips, not the square's corners.
    ExpectColor(picture, {375, 100}, Black);
    ExpectColor(picture, {375, 112}, Black);
    ExpectColor(picture, {366, 91}, White);
}

TEST_F(ElementRenderableTest, StacksByZIndexThenOrderAndBehindParentWhenAsked) {
    auto* lower = AddCanvas(page, {20, 20, 40, 40}, Blue);
    auto* upper = AddCanvas(page, {40, 40, 40, 40}, Green);
    lower->SetZIndex(1);
    const QImage picture = Render({400, 200});
    ExpectColor(picture, {50, 50}, Blue); // the higher ZIndex wins over the later child
    ExpectColor(picture, {70, 70}, Green);

    upper->SetZIndex(2);
    auto* under = AddCanvas(blue, {10, 10, 20, 20}, Red);
    under->setFlag(QGraphicsItem::ItemStacksBehindParent);
    const QImage restacked = Render({400, 200});
    ExpectColor(restacked, {50, 50}, Green);
    ExpectColor(restacked, {265, 35}, Blue); // behind its parent's background
}

TEST_F(ElementRenderableTest, AClippingChildClipsItsDescendants) {
    AddCanvas(blue, {50, 30, 100, 100}, Red);
    const QImage unclipped = Render({400, 200});
    ExpectColor(unclipped, {320, 70}, Red);
    ExpectColor(unclipped, {370, 60}, Red); // outside the blue canvas
    blue->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    const QImage clipped = Render({400, 200});
    ExpectColor(clipped, {320, 70}, Red);
    ExpectColor(clipped, {370, 60}, White);
    ExpectColor(clipped, {320, 110}, White);
}

TEST_F(ElementRenderableTest, RendersWhereverTheElementSitsButNotWhenItIsCollapsedOrGone) {
    grid->SetVisibility(Visibility::Collapsed);
    ExpectColor(Render({400, 200}), {100, 100}, Red);
    page->SetVisibility(Visibility::Collapsed);
    ExpectColor(Render({400, 200}), {100, 100}, Qt::transparent);

    ElementRenderable renderable(page);
    delete page;
    page = nullptr;
    EXPECT_TRUE(renderable.RenderSize().isEmpty());
    QImage picture = CreateBitmap(10, 10);
    QPainter painter(&picture);
    renderable.Render(painter, {10, 10});
    painter.end();
    ExpectColor(picture, {5, 5}, Qt::transparent);
}

// What the page picture is made with: a 1920 x 1080 bitmap with the painter
// scaled from the element's size, antialiased.
TEST_F(ElementRenderableTest, MakesThePagePictureOnTransparent) {
    page->SetBackground(std::nullopt);
    ElementRenderable renderable(page);
    const QSizeF size = renderable.RenderSize();
    QImage picture = CreateBitmap(1920, 1080);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(1920 / size.width(), 1080 / size.height());
        renderable.Render(painter, size);
    }
    EXPECT_EQ(picture.format(), BitmapFormat);
    ExpectColor(picture, {480, 540}, Red);
    ExpectColor(picture, {1440, 270}, Blue);
    ExpectColor(picture, {1150, 270}, Qt::transparent); // no background: transparent
    ExpectColor(picture, {1440, 810}, {0, 0, 0, 127}, 2);
}

} // namespace
} // namespace mq::platform
