/*
 * Checks the platform layer's small building blocks: a list that reports its changes, a property
 * notifier, a 2D transform, a runner for detached coroutines and the display metrics. The list and
 * notifier tests connect lambdas to Qt signals and compare what arrives with what was done. The
 * last two tests change process-wide state, the Qt message handler and the display override, and
 * put it back so that later tests see normal behaviour.
 */
#include "platform/core/CompositeTransform.h"
#include "platform/core/DisplayInformation.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"
#include "platform/core/ObservableList.h"
#include "platform/core/PropertyChangedNotifier.h"
#include "tests/support/TestSupport.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace mq::platform {
namespace {

struct Recorder {
    std::vector<CollectionChange> changes;
    // Read from the list inside the handler, so a signal raised before the change was made would
    // show the old count.
    std::vector<int> countAtChange;
};

TEST(ObservableList, RaisesEveryChangeAfterItIsMade) {
    ObservableList<int> list;
    Recorder r;
    QObject::connect(&list, &ObservableListNotifier::CollectionChanged, [&](const CollectionChange& c) {
        r.changes.push_back(c);
        r.countAtChange.push_back(list.Count());
    });
    list.Add(1);
    list.Add(2);
    list.Insert(0, 0);
    // The list holds 0, 1, 2 here, so index 2 is its last place. A move keeps the count, which is
    // why 3 appears twice in the expected counts.
    list.Move(0, 2);
    list.RemoveAt(1);
    list.Clear();

    const std::vector<CollectionChangeAction> actions = {CollectionChangeAction::Add,    CollectionChangeAction::Add,
                                                         CollectionChangeAction::Add,    CollectionChangeAction::Move,
                                                         CollectionChangeAction::Remove, CollectionChangeAction::Reset};
    // Stops the test on a mismatch, because the checks below index into r.changes.
    ASSERT_EQ(r.changes.size(), actions.size());
    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(r.changes[i].Action, actions[i]) << i;
    EXPECT_EQ(r.changes[2].NewIndex, 0);
    EXPECT_EQ(r.changes[3].OldIndex, 0);
    EXPECT_EQ(r.changes[3].NewIndex, 2);
    EXPECT_EQ(r.changes[4].OldIndex, 1);
    EXPECT_EQ(r.countAtChange, (std::vector<int>{1, 2, 3, 3, 2, 0}));
}

TEST(ObservableList, OutOfRangeChangesFailAndChangeNothing) {
    ObservableList<int> list;
    list.Add(5);
    int raised = 0;
    QObject::connect(&list, &ObservableListNotifier::CollectionChanged, [&] { ++raised; });
    EXPECT_THROW(list.Insert(2, 1), Failure);
    EXPECT_THROW(list.Insert(-1, 1), Failure);
    EXPECT_THROW(list.RemoveAt(1), Failure);
    EXPECT_THROW(list.RemoveAt(-1), Failure);
    // With one item only index 0 exists for a move, although Insert accepts 1 further down.
    EXPECT_THROW(list.Move(0, 1), Failure);
    EXPECT_THROW(list.At(1), Failure);
    // An absent value is an ordinary outcome: false comes back instead of a Failure, and no change
    // is raised.
    EXPECT_FALSE(list.Remove(7));
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(list.Items(), QList<int>{5});
    list.Insert(1, 6); // the end is a valid place
    EXPECT_EQ(list.Items(), (QList<int>{5, 6}));
}

class Notifying : public PropertyChangedNotifier {
public:
    void Change(const QString& a, const QString& b) {
        RaisePropertyChanged(a);
        RaisePropertyChanged(b);
    }
};

TEST(PropertyChangedNotifier, RaisesSynchronouslyInOrder) {
    Notifying n;
    QStringList seen;
    QObject::connect(&n, &PropertyChangedNotifier::PropertyChanged, [&](const QString& name) { seen << name; });
    n.Change("B", "A");
    EXPECT_EQ(seen, (QStringList{"B", "A"}));
}

TEST(CompositeTransform, MapsScaleSkewRotationAboutTheCentreThenTranslates) {
    struct Case {
        CompositeTransform t;
        QPointF in;
        QPointF out;
    };
    CompositeTransform scale;
    // Only the distance from the centre is scaled: (11, 11) is (1, 1) away, which becomes (2, 3),
    // giving (12, 13).
    scale.CenterX = 10;
    scale.CenterY = 10;
    scale.ScaleX = 2;
    scale.ScaleY = 3;
    CompositeTransform rotate;
    rotate.CenterX = 960;
    rotate.CenterY = 540;
    rotate.Rotation = 90;
    CompositeTransform skew;
    // x gains y times the tangent of the angle: 0 + 10 x tan 45 = 10.
    skew.SkewX = 45;
    CompositeTransform all;
    all.CenterX = 1;
    all.ScaleX = 2;
    all.ScaleY = 2;
    all.Rotation = 180;
    all.TranslateX = 5;
    all.TranslateY = -5;
    const Case cases[] = {
        {CompositeTransform{}, {3, 4}, {3, 4}},
        {scale, {11, 11}, {12, 13}},
        {rotate, {1060, 540}, {960, 640}}, // clockwise on screen: right of centre goes below
        {skew, {0, 10}, {10, 10}},
        // scale about (1,0) to (3,0), turn half round to (-1,0), translate
        {all, {2, 0}, {4, -5}},
    };
    for (const Case& c : cases) {
        const QPointF p = c.t.Transform(c.in);
        EXPECT_NEAR(p.x(), c.out.x(), 1e-9);
        EXPECT_NEAR(p.y(), c.out.y(), 1e-9);
        // The matrix form has to map each point to the same place as Transform.
        const QPointF q = c.t.ToQTransform().map(c.in);
        EXPECT_NEAR(q.x(), c.out.x(), 1e-9);
        EXPECT_NEAR(q.y(), c.out.y(), 1e-9);
    }
}

QCoro::Task<void> FailLater(bool* reached) {
    // Suspending first returns control to the caller, so the throw happens on a later turn of the
    // event loop.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    *reached = true;
    throw Failure("boom");
}

TEST(FireAndForget, CatchesAndLogsAFailureAfterTheTaskSuspended) {
    bool reached = false;
    // Installing a handler returns the one before it, which is kept for restoring.
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // A message handler is a plain function pointer, so the lambda cannot capture a local. A
    // static outlives the test, hence the clear before use.
    static QStringList logged;
    logged.clear();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { logged << msg; });
    FireAndForget(FailLater(&reached), "test task");
    // Runs the event loop for 20 ms, well past the 1 ms sleep, so the failure is logged before the
    // checks. It also keeps reached alive while the task writes to it.
    testing::Await([]() -> QCoro::Task<void> { co_await QCoro::sleepFor(std::chrono::milliseconds(20)); }());
    // Restored before the ASSERT below, which would otherwise leave the test with the lambda still
    // installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(reached);
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.last().contains("test task")) << logged.last().toStdString();
    EXPECT_TRUE(logged.last().contains("boom"));
}

TEST(DisplayInformation, OverrideStandsInForTheScreen) {
    DisplayInformation info;
    info.ScreenWidthInRawPixels = 2560;
    info.ScreenHeightInRawPixels = 1600;
    info.ResolutionScale = 150;
    DisplayInformation::SetOverrideForTesting(info);
    EXPECT_EQ(DisplayInformation::GetForCurrentView().ScreenWidthInRawPixels, 2560);
    EXPECT_EQ(DisplayInformation::GetForCurrentView().ResolutionScale, 150);
    // An empty optional removes the override, so the next query goes to the real screen.
    DisplayInformation::SetOverrideForTesting(std::nullopt);
    // The offscreen platform reports a screen of its own.
    EXPECT_GT(DisplayInformation::GetForCurrentView().ScreenWidthInRawPixels, 0);
}

} // namespace
} // namespace mq::platform
