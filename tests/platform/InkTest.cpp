/*
 * Checks ink strokes from creation to storage: how they are built, cloned and measured, how a
 * container holds and deletes them, and how they survive a write and a read. Strokes are made
 * either directly through MakeStroke or through InkStrokeBuilder. Input that is not finite, or not
 * affine, runs as a table that pairs it with the stroke expected from it. Saving and loading are
 * coroutines, so these tests go through AwaitOrThrow, which lets a Failure thrown inside the task
 * reach EXPECT_THROW in the test body.
 */
#include "platform/core/Failure.h"
#include "platform/ink/InkFile.h"
#include "platform/ink/InkStrokeBuilder.h"
#include "platform/ink/InkStrokeContainer.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <exception>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <thread>

namespace {

using namespace mq::platform;

// Bypasses the builder, so a test can set points, looks and transform in one call. The points move
// into a shared const list, which a clone is expected to share.
InkStrokePtr MakeStroke(InkPointList points, InkDrawingAttributes attributes = {}, QTransform transform = {}) {
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(std::move(points)), attributes, transform);
}

InkDrawingAttributes PenOfSize(double width, double height) {
    InkDrawingAttributes a;
    a.Size = QSizeF(width, height);
    return a;
}

// Takes the task by value so that this coroutine's frame owns it while suspended. The error is a
// reference, so the caller's variable must outlive the run; AwaitOrThrow ensures that by waiting
// before it reads the variable.
QCoro::Task<void> Caught(QCoro::Task<void> task, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

// Await leaves its event loop only when the task returns, so a throwing task
// is awaited through Caught and its exception rethrown here.
void AwaitOrThrow(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    mq::testing::Await(Caught(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

// Each worker appends only to its own inner list, and the outer list has its full size before the
// first thread starts, so no lock is needed. Odd turns record a clone's id and even turns a new
// stroke's, so both sources compete. Four threads of 5000 ids must leave 20000 distinct values; a
// single duplicate makes the set smaller.
TEST(InkStroke, IdsAreUniqueAcrossThreads) {
    constexpr int Threads = 4;
    constexpr int PerThread = 5000;
    std::vector<std::vector<std::uint32_t>> ids(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&ids, t] {
            const InkStrokePtr original = MakeStroke({{{1, 1}}});
            for (int i = 0; i < PerThread; ++i)
                ids[t].push_back(i % 2 ? original->Clone()->Id() : MakeStroke({})->Id());
        });
    }
    // All workers must finish before their lists are read, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& worker : workers)
        worker.join();
    std::set<std::uint32_t> distinct;
    for (const auto& list : ids)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), std::size_t(Threads * PerThread));
}

TEST(InkStroke, CloneSharesPointsKeepsLooksAndDropsSelection) {
    InkDrawingAttributes attributes = PenOfSize(7, 3);
    attributes.Color = QColor::fromRgba(0x80112233);
    attributes.PenTip = PenTipShape::Rectangle;
    attributes.DrawAsHighlighter = true;
    const QTransform transform(2, 0, 0, 3, 40, 50);
    const InkStrokePtr original = MakeStroke({{{1, 2}, 0.3f}, {{3, 4}, 0.9f}}, attributes, transform);
    original->SetSelected(true);

    const InkStrokePtr clone = original->Clone();

    EXPECT_NE(clone->Id(), original->Id());
    // Compares addresses, not contents: an equal copy of the points would fail here.
    EXPECT_EQ(clone->PointData().get(), original->PointData().get());
    EXPECT_EQ(clone->DrawingAttributes(), attributes);
    EXPECT_EQ(clone->PointTransform(), transform);
    EXPECT_FALSE(clone->Selected());

    // The clone is a stroke of its own: changing it leaves the original alone.
    clone->SetPointTransform(QTransform());
    clone->SetDrawingAttributes(PenOfSize(1, 1));
    EXPECT_EQ(original->PointTransform(), transform);
    EXPECT_EQ(original->DrawingAttributes(), attributes);
    EXPECT_TRUE(original->Selected());
}

// The margin is half the larger pen side, applied on all four sides after mapping, so the
// transform does not scale the pen. In "scaled and moved", (0,0) and (10,5) map to (100,0) and
// (120,10), and a 2x2 pen adds 1 around them, giving (99,-1) with size 22x12. The quarter turn
// sends (10,0) to (0,10), so the long side becomes the height.
TEST(InkStroke, BoundingRectMapsPointsThenWidensByHalfThePen) {
    struct Case {
        const char* name;
        InkPointList points;
        QSizeF pen;
        QTransform transform;
        QRectF expected;
    };
    const Case cases[] = {
        {"one point", {{{10, 20}}}, {4, 2}, {}, QRectF(8, 18, 4, 4)},
        {"taller pen sets the margin", {{{0, 0}}, {{10, 5}}}, {2, 6}, {}, QRectF(-3, -3, 16, 11)},
        {"scaled and moved", {{{0, 0}}, {{10, 5}}}, {2, 2}, QTransform(2, 0, 0, 2, 100, 0), QRectF(99, -1, 22, 12)},
        {"quarter turn", {{{0, 0}}, {{10, 0}}}, {2, 2}, QTransform(0, 1, -1, 0, 0, 0), QRectF(-1, -1, 2, 12)},
        {"inner points do not matter", {{{0, 0}}, {{5, 1}}, {{2, 4}}, {{1, 1}}}, {0, 0}, {}, QRectF(0, 0, 5, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeStroke(c.points, PenOfSize(c.pen.width(), c.pen.height()), c.transform)->BoundingRect(),
                  c.expected);
    }
    // Without points there is nothing to widen: neither the pen size nor the translation may
    // produce an area.
    EXPECT_TRUE(MakeStroke({}, PenOfSize(10, 10), QTransform(1, 0, 0, 1, 50, 50))->BoundingRect().isEmpty());
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float Inff = std::numeric_limits<float>::infinity();

// A value that is no finite number never enters a stroke, so every stroke
// made can be drawn and saved with the rest of its page.
struct UnusableValueCase {
    const char* name;
    InkPointList points;
    QSizeF pen;
    QTransform transform;
    InkPointList expectedPoints;
    QSizeF expectedPen;
    QTransform expectedTransform;
};

class InkStrokeUnusableValues : public ::testing::TestWithParam<UnusableValueCase> {};

// Goes through the builder because the refusal has to happen while the stroke is made. The write
// and read at the end show that the corrected stroke is storable, not just equal to the expected
// values.
TEST_P(InkStrokeUnusableValues, AreRefusedWhenTheStrokeIsMade) {
    const UnusableValueCase& c = GetParam();
    InkStrokeBuilder builder;
    builder.SetDefaultDrawingAttributes(PenOfSize(c.pen.width(), c.pen.height()));
    const InkStrokePtr stroke =
        builder.CreateStrokeFromInkPoints(QList<InkPoint>(c.points.begin(), c.points.end()), c.transform);

    EXPECT_EQ(stroke->GetInkPoints(), c.expectedPoints);
    EXPECT_EQ(stroke->DrawingAttributes().Size, c.expectedPen);
    EXPECT_EQ(stroke->PointTransform(), c.expectedTransform);
    EXPECT_TRUE(InkFile::IsWritable(*stroke));
    EXPECT_EQ(InkFile::Read(InkFile::Write({stroke})).size(), 1);
}

const InkPoint A{{1, 2}, 0.25f, 10, -10, 7};
const InkPoint B{{3, 4}, 0.75f, 0, 0, 8};
// Turning about the X axis adds a perspective part, so the matrix is finite in every element and
// yet not affine. It therefore tests a different refusal from the NaN transform.
QTransform Projective() {
    QTransform t;
    t.rotate(30, Qt::XAxis);
    return t;
}

// The size of the loss depends on the bad value. A bad coordinate drops the whole point, so A,
// bad, B becomes A, B. Bad pressure becomes 0.5 and bad tilt 0, with the rest of the point kept. A
// bad pen side becomes 2 while the other side stays, so (Inf, 4) gives (2, 4). A bad transform
// becomes the identity.
INSTANTIATE_TEST_SUITE_P(
    InkStroke, InkStrokeUnusableValues,
    ::testing::Values(
        UnusableValueCase{"NaNX", {A, {{NaN, 5}, 0.5f, 0, 0, 9}, B}, {2, 2}, {}, {A, B}, {2, 2}, {}},
        UnusableValueCase{"InfiniteY", {{{5, -Inf}, 0.5f, 0, 0, 9}, A}, {2, 2}, {}, {A}, {2, 2}, {}},
        UnusableValueCase{
            "NaNPressureIsUnknown", {{{5, 6}, NaNf, 1, 2, 9}}, {2, 2}, {}, {{{5, 6}, 0.5f, 1, 2, 9}}, {2, 2}, {}},
        UnusableValueCase{
            "InfiniteTilt", {{{5, 6}, 0.3f, -Inff, NaNf, 9}}, {2, 2}, {}, {{{5, 6}, 0.3f, 0, 0, 9}}, {2, 2}, {}},
        UnusableValueCase{"InfinitePenWidth", {A}, {Inf, 4}, {}, {A}, {2, 4}, {}},
        UnusableValueCase{"NaNPenHeight", {A}, {4, NaN}, {}, {A}, {4, 2}, {}},
        UnusableValueCase{"NaNTransform", {A}, {2, 2}, QTransform(1, 0, 0, 1, NaN, 0), {A}, {2, 2}, {}},
        UnusableValueCase{"ProjectiveTransform", {A}, {2, 2}, Projective(), {A}, {2, 2}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// On an existing stroke a refused transform leaves the former one in place, here the translation
// by (10, 20), instead of resetting to the identity as at creation.
TEST(InkStroke, ChangesToUnusableValuesAreRefused) {
    const QTransform moved = QTransform::fromTranslate(10, 20);
    const InkStrokePtr stroke = MakeStroke({A, B}, PenOfSize(3, 3), moved);
    stroke->SetPointTransform(QTransform(Inf, 0, 0, 1, 0, 0));
    stroke->SetPointTransform(moved * Projective());
    EXPECT_EQ(stroke->PointTransform(), moved);

    // Size is handled differently from the transform: the NaN width becomes 2, not the former 3,
    // while the valid height 6 and the colour from the same call are still taken.
    InkDrawingAttributes wide = PenOfSize(NaN, 6);
    wide.Color = Qt::red;
    stroke->SetDrawingAttributes(wide);
    EXPECT_EQ(stroke->DrawingAttributes().Size, QSizeF(2, 6));
    EXPECT_EQ(stroke->DrawingAttributes().Color, QColor(Qt::red));
    EXPECT_TRUE(InkFile::IsWritable(*stroke));
}

TEST(InkStrokeBuilder, CreateStrokeGivesDefaultPressureAndNoTransform) {
    InkStrokeBuilder builder;
    InkDrawingAttributes attributes = PenOfSize(5, 5);
    attributes.Color = Qt::red;
    builder.SetDefaultDrawingAttributes(attributes);

    const InkStrokePtr stroke = builder.CreateStroke({{1, 2}, {3, 4}});

    EXPECT_EQ(stroke->GetInkPoints(), (InkPointList{{{1, 2}, 0.5f, 0, 0, 0}, {{3, 4}, 0.5f, 0, 0, 0}}));
    EXPECT_TRUE(stroke->PointTransform().isIdentity());
    EXPECT_EQ(stroke->DrawingAttributes(), attributes);
}

TEST(InkStrokeBuilder, CreateStrokeFromInkPointsKeepsPointsAndTransform) {
    InkStrokeBuilder builder;
    const QList<InkPoint> points{{{1, 2}, 0.125f, 10, -20, 1000}, {{3, 4}, 1.0f, -5, 5, 2000}};
    const QTransform transform(0, -1, 1, 0, 30, 40);

    const InkStrokePtr stroke = builder.CreateStrokeFromInkPoints(points, transform);

    EXPECT_EQ(stroke->GetInkPoints(), InkPointList(points.begin(), points.end()));
    EXPECT_EQ(stroke->PointTransform(), transform);
    EXPECT_EQ(stroke->DrawingAttributes(), InkDrawingAttributes());
}

TEST(InkStrokeContainer, AddsInOrderAndIgnoresNull) {
    const InkStrokePtr a = MakeStroke({{{1, 1}}});
    const InkStrokePtr b = MakeStroke({{{2, 2}}});
    const InkStrokePtr c = MakeStroke({{{3, 3}}});
    InkStrokeContainer container;
    container.AddStroke(a);
    container.AddStroke(nullptr);
    container.AddStrokes({b, nullptr, c});

    EXPECT_EQ(container.GetStrokes(), (QList<InkStrokePtr>{a, b, c}));
    EXPECT_EQ(container.Count(), 3);
}

// Stroke a covers (-1,-1) to (11,11). Stroke c is moved down by 50 to (100,100) and covers (99,99)
// to (101,101), so the union is 102x102 from (-1,-1). The selected stroke without points is
// removed too but adds nothing to the bounds. A second call finds no selection and returns an
// empty rectangle.
TEST(InkStrokeContainer, DeleteSelectedRemovesThemAndGivesTheirBounds) {
    const InkStrokePtr a = MakeStroke({{{0, 0}}, {{10, 10}}}, PenOfSize(2, 2));
    const InkStrokePtr b = MakeStroke({{{500, 500}}}, PenOfSize(2, 2));
    const InkStrokePtr c = MakeStroke({{{100, 50}}}, PenOfSize(2, 2), QTransform(1, 0, 0, 1, 0, 50));
    const InkStrokePtr empty = MakeStroke({});
    a->SetSelected(true);
    c->SetSelected(true);
    empty->SetSelected(true);
    InkStrokeContainer container;
    container.AddStrokes({a, b, c, empty});

    EXPECT_EQ(container.DeleteSelected(), QRectF(-1, -1, 102, 102));
    EXPECT_EQ(container.GetStrokes(), QList<InkStrokePtr>{b});

    EXPECT_TRUE(container.DeleteSelected().isEmpty());
    EXPECT_EQ(container.GetStrokes(), QList<InkStrokePtr>{b});
}

// The last stroke maps to (15,25) and with its 4x4 pen reaches (17,27), so the union from (-1,-1)
// measures 18x28. The stroke without points must not affect it.
TEST(InkStrokeContainer, BoundingRectIsTheUnionAndClearEmpties) {
    InkStrokeContainer container;
    EXPECT_TRUE(container.BoundingRect().isEmpty());
    container.AddStrokes({MakeStroke({{{0, 0}}}, PenOfSize(2, 2)), MakeStroke({}),
                          MakeStroke({{{10, 20}}}, PenOfSize(4, 4), QTransform(1, 0, 0, 1, 5, 5))});
    EXPECT_EQ(container.BoundingRect(), QRectF(-1, -1, 18, 28));

    container.Clear();
    EXPECT_EQ(container.Count(), 0);
    EXPECT_TRUE(container.BoundingRect().isEmpty());
}

TEST(InkStrokeContainer, LoadReplacesTheStrokesWithTheSavedOnes) {
    InkStrokeContainer saved;
    InkDrawingAttributes pen = PenOfSize(6, 2);
    pen.PenTip = PenTipShape::Rectangle;
    saved.AddStrokes(
        {MakeStroke({{{1, 2}, 0.25f, 3, 4, 99}}, pen, QTransform(1, 0, 0, 1, 7, 8)), MakeStroke({{{5, 6}}, {{7, 8}}})});
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    AwaitOrThrow(saved.SaveAsync(buffer));
    EXPECT_EQ(buffer.data(), InkFile::Write(saved.GetStrokes()));
    // The buffer has to be closed before it can be opened again for reading, which also starts at
    // the first byte.
    buffer.close();

    InkStrokeContainer loaded;
    // This stroke must be gone after the load; if loading appended, the count would be 3.
    loaded.AddStroke(MakeStroke({{{100, 100}}}));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    AwaitOrThrow(loaded.LoadAsync(buffer));

    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetStrokes()[0]->GetInkPoints(), saved.GetStrokes()[0]->GetInkPoints());
    EXPECT_EQ(loaded.GetStrokes()[0]->DrawingAttributes(), pen);
    EXPECT_EQ(loaded.GetStrokes()[0]->PointTransform(), QTransform(1, 0, 0, 1, 7, 8));
    EXPECT_EQ(loaded.GetStrokes()[1]->GetInkPoints(), saved.GetStrokes()[1]->GetInkPoints());
}

TEST(InkStrokeContainer, EmptyStreamLoadsAsNoStrokes) {
    InkStrokeContainer container;
    container.AddStroke(MakeStroke({{{1, 1}}}));
    QBuffer empty;
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    AwaitOrThrow(container.LoadAsync(empty));
    EXPECT_EQ(container.Count(), 0);
}

// Claims a size far above any ink file, and counts what is read from it.
class HugeDevice : public QIODevice {
public:
    // The cast comes before the shift because 1 << 40 would overflow an int.
    qint64 size() const override { return qint64(1) << 40; }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::fill_n(data, maxSize, '\0');
        bytesRead += maxSize;
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

// Three different causes must all end in Failure with the same stroke objects still held: a file
// short of its last 3 bytes, a device with valid bytes that was never opened, and one whose
// claimed size is too large.
TEST(InkStrokeContainer, FailedLoadLeavesTheStrokesAsTheyWere) {
    const QByteArray file = InkFile::Write({MakeStroke({{{1, 1}}, {{2, 2}}})});
    QBuffer damaged;
    damaged.setData(file.chopped(3));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    QBuffer notOpen;
    notOpen.setData(file);
    HugeDevice huge;
    ASSERT_TRUE(huge.open(QIODevice::ReadOnly));

    for (QIODevice* device : std::initializer_list<QIODevice*>{&damaged, &notOpen, &huge}) {
        SCOPED_TRACE(device == &damaged ? "damaged" : device == &notOpen ? "not open" : "huge");
        InkStrokeContainer container;
        const QList<InkStrokePtr> before{MakeStroke({{{5, 5}}}), MakeStroke({{{6, 6}}})};
        container.AddStrokes(before);
        EXPECT_THROW(AwaitOrThrow(container.LoadAsync(*device)), Failure);
        EXPECT_EQ(container.GetStrokes(), before);
    }
    // The huge device must be refused on its size alone, before a single byte is requested.
    EXPECT_EQ(huge.bytesRead, 0);
}

// The buffer is open, but for reading only, so the write itself is what fails.
TEST(InkStrokeContainer, SaveFailsWhenTheStreamRefusesTheBytes) {
    InkStrokeContainer container;
    container.AddStroke(MakeStroke({{{1, 1}}}));
    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_THROW(AwaitOrThrow(container.SaveAsync(readOnly)), Failure);
}

} // namespace
