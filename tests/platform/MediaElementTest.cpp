/*
 * Checks which addresses a MediaElement accepts as its source and when it gives up the player it
 * made for one. The fixture lays out a good file, an outside file and a link to it, and a table of
 * addresses is run through both ResolveLocalFile and SetSource, which must agree. Further tests
 * follow the player, audio output and video item through removal, deletion and a change of source,
 * and count who gets a tap. The last two tests are a pair: one starts this test program again with
 * an empty plug-in folder, and the other runs inside that child process.
 */
#include "platform/ui/MediaElement.h"

#include "platform/storage/ApplicationData.h"
#include "platform/ui/MediaBackend.h"
#include "platform/ui/PointerRouter.h"
#include "tests/platform/PageViewTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsVideoItem>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace mq::platform {
namespace {

using testing::PageViewTest;

// A shown page, a media file in the local folder, a file beside the local
// folder and a link in the local folder that leads to it. Nothing here needs
// a media backend that can really play.
class MediaElementTest : public PageViewTest {
protected:
    // The paths are canonical because resolved addresses are compared with them as text; a link
    // somewhere above the local folder would otherwise make the same file look different.
    // canonicalFilePath gives an empty string for a path that does not exist, so the folder must
    // be there by now. The link is made last because QFile::link creates no folders and needs
    // WorkBook to exist.
    void SetUp() override {
        PageViewTest::SetUp();
        local = QFileInfo(ApplicationData::LocalFolder().Path()).canonicalFilePath();
        mq::testing::WriteFile(local + QStringLiteral("/WorkBook/p1/f.mp4"), QByteArray("media"));
        outside = QFileInfo(local + QStringLiteral("/..")).canonicalFilePath() + QStringLiteral("/outside.mp4");
        mq::testing::WriteFile(outside, QByteArray("not ours"));
        ASSERT_TRUE(QFile::link(outside, local + QStringLiteral("/WorkBook/link.mp4")));
    }

    // The case table is static and cannot know the folder of this run, so it writes {local}
    // instead. An address without that mark comes back unchanged.
    QString Expand(QString address) const { return address.replace(QStringLiteral("{local}"), local); }
    QString MediaPath() const { return local + QStringLiteral("/WorkBook/p1/f.mp4"); }
    static QUrl Good() { return QUrl(QStringLiteral("ms-appdata:///local/WorkBook/p1/f.mp4")); }

    // The backend override is static state. Clearing it here, and not at the end of a test, also
    // covers a test that stopped at a failed ASSERT and would leave later ones without playback.
    void TearDown() override {
        MediaBackend::SetUnavailableForTest(std::nullopt);
        PageViewTest::TearDown();
    }

    QString local;
    QString outside;
};

// One row of the address table. The name ends the test's name, so it must be unique there and made
// of letters, digits or underscores.
struct AddressCase {
    const char* name;
    const char* address;
    bool accepted;
};

class MediaAddress : public MediaElementTest, public ::testing::WithParamInterface<AddressCase> {};

// Each address goes two ways: through the static resolver and through a fresh element. A refused
// address must leave no trace, so the source stays empty and neither a player nor a video item is
// made.
TEST_P(MediaAddress, ResolvesInsideTheLocalFolderAndNowhereElse) {
    const QUrl address(Expand(QString::fromUtf8(GetParam().address)));
    const QString resolved = MediaElement::ResolveLocalFile(address);
    MediaElement element;
    element.SetSource(address);

    if (GetParam().accepted) {
        EXPECT_EQ(resolved, MediaPath());
        EXPECT_EQ(element.Source(), address);
        ASSERT_NE(element.Player(), nullptr);
        EXPECT_EQ(element.Player()->source(), QUrl::fromLocalFile(MediaPath()));
    } else {
        EXPECT_TRUE(resolved.isEmpty()) << resolved.toStdString();
        EXPECT_TRUE(element.Source().isEmpty());
        EXPECT_EQ(element.Player(), nullptr);
        EXPECT_EQ(element.VideoItem(), nullptr);
    }
}

// Several refused rows would reach an existing file if they were simply followed.
// ClimbsOutFromDeeper goes up from p1 to WorkBook, to the local folder and to its parent, where
// outside.mp4 lies. EncodedSeparators, CurrentFolderStep and EmptyStep even lead to the good
// f.mp4, yet are refused for their spelling. LinkLeadingOut looks local as text, and only
// following the link shows that it leaves the folder.
INSTANTIATE_TEST_SUITE_P(
    MediaElement, MediaAddress,
    ::testing::Values(
        AddressCase{"PageMedia", "ms-appdata:///local/WorkBook/p1/f.mp4", true},
        AddressCase{"SchemeInCapitals", "MS-APPDATA:///local/WorkBook/p1/f.mp4", true},
        AddressCase{"EncodedLetter", "ms-appdata:///local/WorkBook/p1/%66.mp4", true},
        AddressCase{"ClimbsOut", "ms-appdata:///local/../outside.mp4", false},
        AddressCase{"ClimbsOutFromDeeper", "ms-appdata:///local/WorkBook/p1/../../../outside.mp4", false},
        AddressCase{"ClimbsOutEncoded", "ms-appdata:///local/WorkBook/%2E%2E/%2e%2e/%2E%2E/outside.mp4", false},
        AddressCase{"ClimbsOutWithBackslashes", "ms-appdata:///local/WorkBook/p1/..%5C..%5C..%5Coutside.mp4", false},
        AddressCase{"EncodedSeparators", "ms-appdata:///local/WorkBook%2Fp1%2Ff.mp4", false},
        AddressCase{"CurrentFolderStep", "ms-appdata:///local/WorkBook/./p1/f.mp4", false},
        AddressCase{"EmptyStep", "ms-appdata:///local/WorkBook//p1/f.mp4", false},
        AddressCase{"NulInName", "ms-appdata:///local/WorkBook/p1/f.mp4%00.txt", false},
        AddressCase{"LinkLeadingOut", "ms-appdata:///local/WorkBook/link.mp4", false},
        AddressCase{"MissingFile", "ms-appdata:///local/WorkBook/p1/missing.mp4", false},
        AddressCase{"AFolder", "ms-appdata:///local/WorkBook/p1", false},
        AddressCase{"TheLocalFolderItself", "ms-appdata:///local/", false},
        AddressCase{"AnotherFolder", "ms-appdata:///roaming/WorkBook/p1/f.mp4", false},
        AddressCase{"AHost", "ms-appdata://elsewhere/local/WorkBook/p1/f.mp4", false},
        AddressCase{"AQuery", "ms-appdata:///local/WorkBook/p1/f.mp4?start=3", false},
        AddressCase{"AFragment", "ms-appdata:///local/WorkBook/p1/f.mp4#t=3", false},
        AddressCase{"NoRoot", "ms-appdata:local/WorkBook/p1/f.mp4", false},
        AddressCase{"AFileAddress", "file://{local}/WorkBook/p1/f.mp4", false},
        AddressCase{"AWebAddress", "http://localhost/WorkBook/p1/f.mp4", false},
        AddressCase{"AnAbsolutePath", "{local}/WorkBook/p1/f.mp4", false},
        AddressCase{"ARelativePath", "WorkBook/p1/f.mp4", false}, AddressCase{"Nothing", "", false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

TEST_F(MediaElementTest, LeavingTheSceneStopsAndReleasesEverything) {
    auto* holder = Add<Canvas>(QStringLiteral("holder"), {0, 0, 800, 600});
    auto* media = Add<MediaElement>(QStringLiteral("media"), {100, 100, 320, 180}, holder);
    media->SetSource(Good());
    // QPointer turns null when its object is destroyed, so the checks below see a real deletion
    // and not just a getter that returns null.
    QPointer<QMediaPlayer> player = media->Player();
    QPointer<QAudioOutput> audio = media->AudioOutput();
    ASSERT_FALSE(player.isNull());
    ASSERT_FALSE(audio.isNull());
    ASSERT_NE(media->VideoItem(), nullptr);
    EXPECT_EQ(media->VideoItem()->parentItem(), media);
    EXPECT_EQ(media->VideoItem()->size(), QSizeF(320, 180));
    EXPECT_EQ(player->videoOutput(), media->VideoItem());

    // The element goes with the canvas that holds it.
    Grid().Remove(holder);
    // Once off the grid the canvas belongs to the test. It still holds the media element, so media
    // stays valid for the checks below and is deleted along with the canvas at the end.
    std::unique_ptr<Canvas> owned(holder);

    // No event loop has run since the removal, so a player merely marked with deleteLater would
    // still be alive here and fail this.
    EXPECT_TRUE(player.isNull());
    EXPECT_TRUE(audio.isNull());
    EXPECT_EQ(media->VideoItem(), nullptr);
    EXPECT_TRUE(media->Source().isEmpty());
    EXPECT_FALSE(media->IsPlaying());
}

TEST_F(MediaElementTest, DestroyingItReleasesThePlayerFirst) {
    auto* media = Add<MediaElement>(QStringLiteral("media"), {100, 100, 320, 180});
    media->SetSource(Good());
    QPointer<QMediaPlayer> player = media->Player();
    ASSERT_FALSE(player.isNull());
    // Playback is asked for so that the deletion meets a player that has been put to work.
    media->Play();

    delete media;

    EXPECT_TRUE(player.isNull());
    // Runs the event loop for a moment, so that anything still queued for the deleted element is
    // delivered within this test and not in a later one.
    QTest::qWait(50);
}

// Setting the same address again also makes a new player. The old one is watched through a
// QPointer because comparing plain addresses could mislead: a new object may be given the memory
// of the old. A refused address then clears the earlier source as well as the player.
TEST_F(MediaElementTest, ANewOrRefusedSourceReleasesTheOldPlayer) {
    MediaElement media;
    media.SetSource(Good());
    QPointer<QMediaPlayer> first = media.Player();
    media.SetSource(Good());
    EXPECT_TRUE(first.isNull());
    QPointer<QMediaPlayer> second = media.Player();
    ASSERT_FALSE(second.isNull());

    media.SetSource(QUrl(QStringLiteral("ms-appdata:///local/../outside.mp4")));

    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(media.Source().isEmpty());
}

// The size is changed after the source is set, so the video item has to follow a live change and
// cannot just take the size it was made with.
TEST_F(MediaElementTest, TheVideoFollowsTheElementsSize) {
    MediaElement media;
    media.SetWidth(100);
    media.SetHeight(50);
    media.SetSource(Good());
    media.SetWidth(640);
    media.SetHeight(360);
    EXPECT_EQ(media.VideoItem()->size(), QSizeF(640, 360));
}

// The panel starts at (50, 50) and the media lies at (50, 50) inside it, so the media covers (100,
// 100) to (420, 280) on the page and both clicks at (200, 150) hit it. Without a source the tap
// reaches the panel; with one the panel's count stays at 1.
TEST_F(MediaElementTest, ATapIsTheElementsOwnOnlyWhileItHasSomethingToPlay) {
    auto* panel = Add<UIElement>(QStringLiteral("panel"), {50, 50, 500, 400});
    panel->SetBackground(Transparent());
    int panelTaps = 0;
    QObject::connect(panel, &UIElement::Tapped, [&panelTaps](PointerRoutedEventArgs&) { ++panelTaps; });
    auto* media = Add<MediaElement>(QStringLiteral("media"), {50, 50, 320, 180}, panel);

    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({200, 150}));
    EXPECT_EQ(panelTaps, 1);

    media->SetSource(Good());
    // Waits out the double-tap time. Otherwise the second click could pair with the first, and the
    // unchanged count might come from that.
    QTest::qWait(PointerRouter::DoubleTapTime + 50);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({200, 150}));
    EXPECT_EQ(panelTaps, 1);
}

// Unlike a refused address, a good one that cannot be played stays in Source(). Only the player
// and video item are absent, and Play() has no effect.
TEST_F(MediaElementTest, WithoutABackendThatCanPlayItKeepsItsSourceSaysWhyAndLeavesTapsAlone) {
    MediaBackend::SetUnavailableForTest(QStringLiteral("Nothing plays here."));
    auto* panel = Add<UIElement>(QStringLiteral("panel"), {50, 50, 500, 400});
    panel->SetBackground(Transparent());
    int panelTaps = 0;
    QObject::connect(panel, &UIElement::Tapped, [&panelTaps](PointerRoutedEventArgs&) { ++panelTaps; });
    auto* media = Add<MediaElement>(QStringLiteral("media"), {50, 50, 320, 180}, panel);

    media->SetSource(Good());

    EXPECT_EQ(media->Source(), Good());
    EXPECT_EQ(media->Player(), nullptr);
    EXPECT_EQ(media->VideoItem(), nullptr);
    media->Play();
    EXPECT_FALSE(media->IsPlaying());
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, At({200, 150}));
    EXPECT_EQ(panelTaps, 1);

    // The reason is written on the item, in light letters on its dark backdrop.
    QImage picture(320, 180, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which could be counted as light ones below.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    media->paint(&painter, nullptr, nullptr);
    painter.end();
    int light = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            light += qGray(picture.pixel(x, y)) > 200;
    // Each pixel with a grey value above 200 adds 1. More than 20 of the 57600 pixels is enough to
    // show that something was written, without depending on a font.
    EXPECT_GT(light, 20);
}

// Run only as the child of the next test, on a GStreamer without plug-ins.
TEST_F(MediaElementTest, ProbeChildWithoutPlugins) {
    // In an ordinary run the variable is unset and the test skips itself, since the outcome
    // depends on the environment the parent prepares.
    if (qEnvironmentVariableIsEmpty("MQ_MEDIA_PROBE_CHILD"))
        GTEST_SKIP() << "runs as the child of TheMachinesCheckFindsMissingPluginsAndNothingCrashes";
    EXPECT_FALSE(MediaBackend::CanPlay());
    MediaElement media;
    media.SetSource(Good());
    EXPECT_EQ(media.Source(), Good());
    EXPECT_EQ(media.Player(), nullptr);
}

// A separate process is needed because GStreamer reads these variables and loads its plug-ins once
// per process. The registry file goes to the temporary folder too, so that a cached list of the
// machine's real plug-ins is not used.
TEST_F(MediaElementTest, TheMachinesCheckFindsMissingPluginsAndNothingCrashes) {
    QTemporaryDir gst;
    ASSERT_TRUE(gst.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_MEDIA_BACKEND"));
    env.insert(QStringLiteral("MQ_MEDIA_PROBE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), gst.path());
    env.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), gst.path());
    env.insert(QStringLiteral("GST_REGISTRY_1_0"), gst.filePath(QStringLiteral("registry.bin")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MediaElementTest.ProbeChildWithoutPlugins")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, but then the summary counts 0 passed tests. This line
    // proves that the child's checks ran, and that the filter above still matches the child's
    // name.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace mq::platform
