/*
 * Takes snapshots of an ink container around edits and checks that the older snapshot keeps the
 * old strokes while the newer one matches the container. Strokes are compared in two ways. Reduced
 * to Looks they show whether the content is right, and compared by address, as frozen strokes or
 * chunks, they show whether successive snapshots share memory. Most tests therefore run in the
 * same order: fill, snapshot, change, snapshot, compare. The remaining tests turn snapshots back
 * into live strokes, by cloning or restoring, and check that changing those leaves the snapshot
 * alone.
 */
#include "platform/ink/InkFile.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/ink/InkStrokeSnapshot.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using namespace mq::platform;

// Stroke counts and indices below are written relative to this, so that they stay on either side
// of a chunk boundary if the size changes.
constexpr int ChunkSize = InkStrokeSnapshot::ChunkSize;

// What a snapshot keeps of a stroke. Points are immutable, so the same point
// data is the same points.
struct Looks {
    // Compared by address and not owned. A Looks is meaningful only while some stroke or snapshot
    // still holds the points, since a freed list's address could be taken by another.
    const InkPointList* points;
    InkDrawingAttributes attributes;
    QTransform transform;

    friend bool operator==(const Looks&, const Looks&) = default;
};

// Serves live and frozen strokes alike, so both sides of a comparison are reduced in the same way.
// Selection is left out because a snapshot does not keep it.
Looks LooksOf(const InkStroke& stroke) {
    return {stroke.PointData().get(), stroke.DrawingAttributes(), stroke.PointTransform()};
}

// Keeps the list's order, so comparing two results also checks the number of strokes and their
// order.
std::vector<Looks> LooksOf(const QList<InkStrokePtr>& strokes) {
    std::vector<Looks> looks;
    for (const InkStrokePtr& stroke : strokes)
        looks.push_back(LooksOf(*stroke));
    return looks;
}

std::vector<Looks> LooksOf(const InkStrokeSnapshot& snapshot) {
    std::vector<Looks> looks;
    for (const FrozenInkStroke& stroke : snapshot)
        looks.push_back(LooksOf(*stroke));
    return looks;
}

// Allocates a fresh point list on each call. Two live strokes made here therefore differ in Looks
// even when n is the same, and a mixed-up stroke cannot pass for the right one.
InkStrokePtr MakeStroke(int n) {
    return std::make_shared<InkStroke>(std::make_shared<const InkPointList>(InkPointList{{{double(n), 1}}}),
                                       InkDrawingAttributes());
}

QList<InkStrokePtr> MakeStrokes(int count) {
    QList<InkStrokePtr> strokes;
    for (int i = 0; i < count; ++i)
        strokes.push_back(MakeStroke(i));
    return strokes;
}

// Has to differ from default attributes, which MakeStroke uses. Otherwise recolouring a stroke
// would leave its Looks equal and the comparisons would prove nothing.
InkDrawingAttributes RedPen() {
    InkDrawingAttributes pen;
    pen.Color = Qt::red;
    pen.Size = QSizeF(8, 8);
    return pen;
}

TEST(InkStrokeSnapshot, EarlierSnapshotsKeepTheStrokesAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(InkStrokeContainer&, const QList<InkStrokePtr>&)> change;
    };
    const Case cases[] = {
        {"transform through a stroke pointer",
         [](InkStrokeContainer&, const QList<InkStrokePtr>& s) {
             // Goes through the stroke alone, without a call on the container, so the next
             // snapshot has to find out by itself that the stroke changed.
             s[3]->SetPointTransform(QTransform(2, 0, 0, 2, 5, 5));
         }},
        {"attributes through a stroke pointer",
         [](InkStrokeContainer&, const QList<InkStrokePtr>& s) { s[ChunkSize + 1]->SetDrawingAttributes(RedPen()); }},
        {"delete selected",
         [](InkStrokeContainer& c, const QList<InkStrokePtr>& s) {
             // Takes the first stroke out of each of the two chunks, so the strokes behind them
             // move up in both.
             s[0]->SetSelected(true);
             s[ChunkSize]->SetSelected(true);
             c.DeleteSelected();
         }},
        {"clear", [](InkStrokeContainer& c, const QList<InkStrokePtr>&) { c.Clear(); }},
        {"clear, change and re-add",
         [](InkStrokeContainer& c, const QList<InkStrokePtr>& s) {
             c.Clear();
             // Changed while outside the container. The stroke is then added with the others and
             // once more by itself; the checks compare with GetStrokes, so they hold whatever the
             // container makes of the duplicate.
             s[7]->SetPointTransform(QTransform(1, 0, 0, 1, 0, 9));
             c.AddStrokes(s);
             c.AddStroke(s[7]);
         }},
        {"load other strokes",
         [](InkStrokeContainer& c, const QList<InkStrokePtr>&) {
             QBuffer file;
             file.setData(InkFile::Write(MakeStrokes(3)));
             EXPECT_TRUE(file.open(QIODevice::ReadOnly));
             // Waits for the load to end, because the buffer is local to this lambda and the next
             // snapshot has to see the loaded strokes.
             mq::testing::Await(c.LoadAsync(file));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<InkStrokePtr> strokes = MakeStrokes(ChunkSize + 8);
        InkStrokeContainer container;
        container.AddStrokes(strokes);
        // The result is dropped on purpose: it makes the snapshot kept below one that follows
        // another, rather than the container's first.
        container.TakeSnapshot();
        // Recorded from the live strokes before the change, by value, so later edits to the
        // strokes do not reach it.
        const std::vector<Looks> before = LooksOf(strokes);
        const InkStrokeSnapshot earlier = container.TakeSnapshot();

        c.change(container, strokes);
        const InkStrokeSnapshot later = container.TakeSnapshot();

        EXPECT_EQ(LooksOf(earlier), before);
        EXPECT_EQ(LooksOf(later), LooksOf(container.GetStrokes()));
        // A further snapshot with no change in between has to match as well, not just the first
        // one after the change.
        EXPECT_EQ(LooksOf(container.TakeSnapshot()), LooksOf(container.GetStrokes()));
    }
}

TEST(InkStrokeSnapshot, ClonesAreNewStrokesFreeToChange) {
    QList<InkStrokePtr> strokes = MakeStrokes(3);
    strokes[1]->SetSelected(true);
    // Built straight from a list, without a container. The stroke recoloured next must differ from
    // its frozen copy, which the EXPECT_NE confirms before the clones are looked at.
    const InkStrokeSnapshot snapshot(strokes);
    strokes[0]->SetDrawingAttributes(RedPen());
    const std::vector<Looks> frozen = LooksOf(snapshot);
    EXPECT_NE(frozen, LooksOf(strokes));

    const QList<InkStrokePtr> clones = snapshot.ToClones();
    ASSERT_EQ(clones.size(), 3);
    EXPECT_EQ(LooksOf(clones), frozen);
    for (int i = 0; i < 3; ++i) {
        // A clone is neither the frozen stroke nor the original, which is why the edits below may
        // not show in the snapshot. It also comes back unselected, though strokes[1] was selected
        // when frozen.
        EXPECT_NE(clones[i].get(), snapshot.At(i).get());
        EXPECT_NE(clones[i], strokes[i]);
        EXPECT_FALSE(clones[i]->Selected());
        clones[i]->SetPointTransform(QTransform(1, 0, 0, 1, 3, 3));
        clones[i]->SetDrawingAttributes(RedPen());
    }
    EXPECT_EQ(LooksOf(snapshot), frozen);
    // Cloning a second time, after the first clones were changed, shows that the snapshot hands
    // out new strokes and not the ones it gave before.
    const QList<InkStrokePtr> again = snapshot.ToClones();
    EXPECT_EQ(LooksOf(again), frozen);
    EXPECT_NE(again[0], clones[0]);
}

TEST(InkStrokeSnapshot, AfterOneNewStrokeAllButTheLastChunkAreShared) {
    // Covers an empty page and both sides of a chunk boundary. With ChunkSize - 1 strokes the new
    // one fills the last chunk; with ChunkSize it has to open another.
    for (int count : {0, 1, ChunkSize - 1, ChunkSize, ChunkSize + 1, 3 * ChunkSize + 5}) {
        SCOPED_TRACE(count);
        InkStrokeContainer container;
        container.AddStrokes(MakeStrokes(count));
        const InkStrokeSnapshot before = container.TakeSnapshot();
        container.AddStroke(MakeStroke(count));
        const InkStrokeSnapshot after = container.TakeSnapshot();

        ASSERT_EQ(after.Count(), count + 1);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(after.At(i), before.At(i)) << i;
        const auto chunks = after.Chunks();
        // This is (count + 1) / ChunkSize rounded up. For count = ChunkSize it gives 2: the full
        // chunk, which is shared, and a new one holding a single stroke.
        ASSERT_EQ(static_cast<int>(chunks.size()), count / ChunkSize + 1);
        for (std::size_t k = 0; k + 1 < chunks.size(); ++k)
            EXPECT_EQ(chunks[k], before.Chunks()[k]) << k;
        // The last chunk must be a new object even if it extends an old one, since the earlier
        // snapshot still uses the old chunk.
        for (const auto& old : before.Chunks())
            EXPECT_NE(chunks.back(), old);

        // Nothing changed since: the same chunks again.
        const InkStrokeSnapshot same = container.TakeSnapshot();
        EXPECT_TRUE(std::ranges::equal(same.Chunks(), after.Chunks()));
    }
}

// A change near the end of a full page costs the history the changed stroke,
// its chunk and one group of chunk pointers, however many strokes the page has.
struct LateChangeCase {
    const char* name;
    int strokes;
    std::function<void(InkStrokeContainer&, const QList<InkStrokePtr>&)> change;
};

class LateChange : public ::testing::TestWithParam<LateChangeCase> {};

TEST_P(LateChange, CostsTheSameOnAPageOfAnySize) {
    // One fixed limit for the small and the large page, which is what shows that the cost does not
    // grow with the number of strokes.
    constexpr std::size_t Allowance = 2048;
    InkStrokeContainer container;
    const QList<InkStrokePtr> strokes = MakeStrokes(GetParam().strokes);
    container.AddStrokes(strokes);
    const InkStrokeSnapshot before = container.TakeSnapshot();
    const std::vector<Looks> looksBefore = LooksOf(before);
    GetParam().change(container, strokes);
    const InkStrokeSnapshot after = container.TakeSnapshot();

    std::unordered_set<const void*> seen;
    std::size_t history = 0;
    // The earlier snapshot has to be walked first. The same set then goes into the second call, so
    // memory the two share is not charged to the later one.
    before.CollectMemory(seen, history);
    std::size_t added = 0;
    after.CollectMemory(seen, added);
    EXPECT_LE(added, Allowance);
    EXPECT_EQ(LooksOf(after), LooksOf(container.GetStrokes()));

    // Putting either back gives exactly its strokes.
    container.RestoreSnapshot(before);
    EXPECT_EQ(LooksOf(container.GetStrokes()), looksBefore);
    container.RestoreSnapshot(after);
    EXPECT_EQ(LooksOf(container.GetStrokes()), LooksOf(after));
}

// The strokes in one full group: GroupSize chunks of ChunkSize strokes.
constexpr int Group = InkStrokeSnapshot::GroupSize * ChunkSize;

// With 4 * Group strokes the groups are exactly full, so the added stroke is the first of a fifth.
// With 20 * Group + 5 the last group is only begun, and the added or recoloured stroke falls into
// it.
INSTANTIATE_TEST_SUITE_P(InkStrokeSnapshot, LateChange,
                         ::testing::Values(LateChangeCase{"StrokeAddedTo4Groups", 4 * Group,
                                                          [](InkStrokeContainer& c, const QList<InkStrokePtr>&) {
                                                              c.AddStroke(MakeStroke(-1));
                                                          }},
                                           LateChangeCase{"StrokeAddedTo20Groups", 20 * Group + 5,
                                                          [](InkStrokeContainer& c, const QList<InkStrokePtr>&) {
                                                              c.AddStroke(MakeStroke(-1));
                                                          }},
                                           LateChangeCase{"LastStrokeRecolouredOn20Groups", 20 * Group + 5,
                                                          [](InkStrokeContainer&, const QList<InkStrokePtr>& s) {
                                                              s.back()->SetDrawingAttributes(RedPen());
                                                          }}),
                         [](const ::testing::TestParamInfo<LateChangeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(InkStrokeSnapshot, OnlyAChangedStrokeIsFrozenAgain) {
    struct Case {
        const char* name;
        std::function<void(InkStroke&)> change;
        // Whether the next snapshot must hold a new frozen stroke. Setting equal attributes counts
        // as a change, though the Looks stay the same; selecting does not.
        bool refrozen;
    };
    const Case cases[] = {
        {"transform", [](InkStroke& s) { s.SetPointTransform(QTransform(0, 1, -1, 0, 0, 0)); }, true},
        {"attributes", [](InkStroke& s) { s.SetDrawingAttributes(RedPen()); }, true},
        {"same attributes set again", [](InkStroke& s) { s.SetDrawingAttributes(s.DrawingAttributes()); }, true},
        {"another stroke assigned", [](InkStroke& s) { s = *MakeStroke(500); }, true},
        {"selection only", [](InkStroke& s) { s.SetSelected(true); }, false},
    };
    // Lies in the middle one of three chunks, so there is a chunk on either side that must stay
    // shared.
    constexpr int Changed = ChunkSize + 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<InkStrokePtr> strokes = MakeStrokes(3 * ChunkSize);
        InkStrokeContainer container;
        container.AddStrokes(strokes);
        const InkStrokeSnapshot before = container.TakeSnapshot();

        c.change(*strokes[Changed]);
        const InkStrokeSnapshot after = container.TakeSnapshot();

        for (int i = 0; i < after.Count(); ++i) {
            if (i != Changed) {
                EXPECT_EQ(after.At(i), before.At(i)) << i;
            }
        }
        // Compares addresses and checks both directions: a changed stroke must be replaced, and
        // one that was merely selected must be kept.
        EXPECT_EQ(after.At(Changed) != before.At(Changed), c.refrozen);
        EXPECT_EQ(LooksOf(*after.At(Changed)), LooksOf(*strokes[Changed]));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after.Chunks()[k] != before.Chunks()[k], c.refrozen && k == Changed / ChunkSize) << k;
    }
}

// Removing stroke 5 shifts those after it, so after.At(5) must be the object that was
// before.At(6). Frozen strokes have to be found by their stroke, not by position.
TEST(InkStrokeSnapshot, FrozenStrokesFollowTheirStrokesWhenOthersAreRemoved) {
    const QList<InkStrokePtr> strokes = MakeStrokes(2 * ChunkSize);
    InkStrokeContainer container;
    container.AddStrokes(strokes);
    const InkStrokeSnapshot before = container.TakeSnapshot();
    strokes[5]->SetSelected(true);
    container.DeleteSelected();

    const InkStrokeSnapshot after = container.TakeSnapshot();

    ASSERT_EQ(after.Count(), 2 * ChunkSize - 1);
    for (int i = 0; i < after.Count(); ++i)
        EXPECT_EQ(after.At(i), before.At(i < 5 ? i : i + 1)) << i;
}

TEST(InkStrokeSnapshot, AStrokeMadeWhereADroppedOneLivedIsFrozenAfresh) {
    // Allocated apart from their counts, a new stroke may well take the
    // address of one just freed, at the same Version.
    const auto points = std::make_shared<const InkPointList>(InkPointList{{{1, 1}}});
    InkStrokeContainer container;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Uses new, not make_shared, which would put stroke and counts in one block that a
        // remaining weak pointer keeps from being reused. The strokes share their points and
        // differ in the x shift i, so a stale frozen stroke shows up as a wrong transform.
        container.AddStroke(InkStrokePtr(new InkStroke(points, {}, QTransform(1, 0, 0, 1, i, 0))));
        const InkStrokeSnapshot snapshot = container.TakeSnapshot();
        EXPECT_EQ(LooksOf(snapshot), LooksOf(container.GetStrokes()));
        container.Clear();
    }
}

TEST(InkStrokeContainer, RestoredSnapshotIsSharedByTheNextSnapshot) {
    InkStrokeContainer container;
    container.AddStrokes(MakeStrokes(ChunkSize + 2));
    const InkStrokeSnapshot recorded = container.TakeSnapshot();
    container.Clear();
    container.AddStroke(MakeStroke(99));
    // Makes the container's latest snapshot a different one, so that the sharing checked below has
    // to come from the restore.
    container.TakeSnapshot();

    container.RestoreSnapshot(recorded);

    const QList<InkStrokePtr> restored = container.GetStrokes();
    ASSERT_EQ(restored.size(), recorded.Count());
    EXPECT_EQ(LooksOf(restored), LooksOf(recorded));
    for (int i = 0; i < recorded.Count(); ++i)
        EXPECT_NE(restored[i].get(), recorded.At(i).get());
    EXPECT_TRUE(std::ranges::equal(container.TakeSnapshot().Chunks(), recorded.Chunks()));

    // Stroke 1 is in the first chunk. The second, with the last two strokes, must still be the
    // recorded one afterwards, and the recorded stroke must keep its identity transform.
    restored[1]->SetPointTransform(QTransform(1, 0, 0, 1, 4, 4));
    const InkStrokeSnapshot changed = container.TakeSnapshot();
    EXPECT_NE(changed.At(1), recorded.At(1));
    EXPECT_EQ(LooksOf(*changed.At(1)), LooksOf(*restored[1]));
    EXPECT_TRUE(recorded.At(1)->PointTransform().isIdentity());
    EXPECT_EQ(changed.Chunks()[1], recorded.Chunks()[1]);
}

} // namespace
