/*
 * Plays an audio or video file from the app's local folder inside a page element. Setting a source
 * first tears down the old player, then resolves the URL to a real file and, when the backend can
 * play, builds a player with its audio and video outputs. A tap switches between playing and
 * pausing, and playback changes trigger a repaint and a state signal. The same teardown runs when
 * the element leaves its scene or is destroyed.
 */
#include "platform/ui/MediaElement.h"

#include "platform/storage/ApplicationData.h"
#include "platform/storage/SafeName.h"
#include "platform/ui/MediaBackend.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

namespace mq::platform {

namespace {
const QString LocalRoot = QStringLiteral("/local/");
const QColor BackdropColor(0x20, 0x20, 0x20);
} // namespace

MediaElement::MediaElement(QGraphicsItem* parent) : UIElement(parent) {
    _backdrop = new QGraphicsRectItem(this);
    // Children normally paint over their parent. Stacked behind it, the backdrop and later the
    // video leave the play mark and the message from paint() on top.
    _backdrop->setFlag(QGraphicsItem::ItemStacksBehindParent);
    _backdrop->setPen(Qt::NoPen);
    _backdrop->setBrush(BackdropColor);
    _backdrop->setAcceptedMouseButtons(Qt::NoButton);
}

MediaElement::~MediaElement() {
    // Before the child items go: the player must not deliver frames to a
    // video item that is being destroyed.
    Release();
}

// Returns the file's canonical path, or an empty string when a check fails. A path of
// /local/clips/a%20b.mp4 becomes the names "clips" and "a b.mp4", joined below the local folder.
QString MediaElement::ResolveLocalFile(const QUrl& source) {
    if (!source.isValid() || source.scheme().compare(AppDataScheme, Qt::CaseInsensitive) != 0)
        return {};
    // Nothing but a scheme and a path is accepted; a query such as ?x=1 already gives an empty
    // result.
    if (!source.host().isEmpty() || !source.userInfo().isEmpty() || source.port() != -1 || source.hasQuery() ||
        source.hasFragment())
        return {};
    // Components are checked after decoding, so an encoded "." or "/" cannot slip through.
    const QString path = source.path(QUrl::FullyEncoded);
    if (!path.startsWith(LocalRoot))
        return {};
    QStringList names;
    for (const QString& encoded : path.mid(LocalRoot.size()).split(QLatin1Char('/'))) {
        const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (!SafeName(name))
            return {};
        names.append(name);
    }

    // The root is made canonical too, so that it can be compared with the file's canonical path
    // below. It is empty when the folder does not exist.
    const QString root = QFileInfo(ApplicationData::LocalFolder().Path()).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QFileInfo file(root + QLatin1Char('/') + names.join(QLatin1Char('/')));
    if (!file.exists() || !file.isFile())
        return {};
    // A link inside the folder may point anywhere: where it really leads decides.
    const QString canonical = file.canonicalFilePath();
    // The added slash keeps a sibling folder out: /data/local2/a.mp4 starts with /data/local but
    // not with /data/local/.
    if (!canonical.startsWith(root + QLatin1Char('/')))
        return {};
    return canonical;
}

void MediaElement::SetSource(const QUrl& source) {
    // Runs before the new source is checked, so a rejected URL leaves the element empty rather
    // than still playing the old file.
    Release();
    const QString file = ResolveLocalFile(source);
    if (file.isEmpty())
        return;
    _source = source;
    // Without a backend that can play, the element keeps its source and says why it stays still.
    if (!MediaBackend::CanPlay()) {
        update();
        emit CurrentStateChanged();
        return;
    }
    _player = new QMediaPlayer(this);
    _audio = new QAudioOutput(this);
    _player->setAudioOutput(_audio);
    _video = new QGraphicsVideoItem(this);
    _video->setFlag(QGraphicsItem::ItemStacksBehindParent);
    _video->setAspectRatioMode(Qt::KeepAspectRatio);
    _video->setAcceptedMouseButtons(Qt::NoButton);
    // OnSizeChanged passes on later sizes, but a size set before the video item existed has to be
    // applied here.
    _video->setSize(RenderSize());
    _player->setVideoOutput(_video);
    connect(_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        update();
        emit CurrentStateChanged();
    });
    _player->setSource(QUrl::fromLocalFile(file));
    update();
}

void MediaElement::Release() {
    // Remembered before the fields are cleared, so releasing an element that is already empty
    // emits no signal.
    const bool hadSource = _player || !_source.isEmpty();
    if (_player) {
        // Disconnected first, so that stop() does not reach the playback handler; the change is
        // announced once, at the end. The player lets go of both outputs and is deleted before
        // they are.
        _player->disconnect(this);
        _player->stop();
        _player->setVideoOutput(nullptr);
        _player->setAudioOutput(nullptr);
        delete _player;
        _player = nullptr;
    }
    delete _audio;
    _audio = nullptr;
    delete _video;
    _video = nullptr;
    _source.clear();
    if (hadSource) {
        update();
        emit CurrentStateChanged();
    }
}

void MediaElement::Play() {
    // Without a player, which is the case before a source is set, after a release or when the
    // backend cannot play, Play, Pause and Stop do nothing.
    if (_player)
        _player->play();
}

void MediaElement::Pause() {
    if (_player)
        _player->pause();
}

void MediaElement::Stop() {
    if (_player)
        _player->stop();
}

bool MediaElement::IsPlaying() const {
    return _player && _player->playbackState() == QMediaPlayer::PlayingState;
}

QVariant MediaElement::itemChange(GraphicsItemChange change, const QVariant& value) {
    // Leaving the page: nothing may go on playing unseen.
    if (change == ItemSceneChange && !value.value<QGraphicsScene*>())
        Release();
    // Release() has also cleared the source by now, so an element put back into a scene needs
    // SetSource again.
    return UIElement::itemChange(change, value);
}

bool MediaElement::HitTestCore(QPointF localPosition) const {
    return QRectF(QPointF(), RenderSize()).contains(localPosition);
}

void MediaElement::OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) {
    // Without a player the tap is left unhandled.
    if (event != RoutedEvent::Tapped || !_player)
        return;
    if (IsPlaying())
        Pause();
    else
        Play();
    e.Handled = true;
}

void MediaElement::OnSizeChanged() {
    _backdrop->setRect(QRectF(QPointF(), RenderSize()));
    if (_video)
        _video->setSize(RenderSize());
}

void MediaElement::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
    // While playing, nothing is drawn over the video.
    if (IsPlaying() || Width() <= 0 || Height() <= 0)
        return;
    // A source without a player means SetSource found the backend unable to play, so the reason
    // takes the place of the play mark.
    if (!_player && !_source.isEmpty()) {
        painter->setPen(Qt::white);
        painter->drawText(QRectF(QPointF(), RenderSize()).adjusted(12, 12, -12, -12),
                          Qt::AlignCenter | Qt::TextWordWrap, MediaBackend::Unavailable());
        return;
    }
    // Not playing: a play mark over the picture says what a tap does.
    const double side = std::min(Width(), Height()) / 5;
    // For a 500 by 300 element, side is 60: the disc has a radius of 45, and the triangle reaches
    // from 15 left to 24 right of the centre.
    const QPointF c(Width() / 2, Height() / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 110));
    painter->drawEllipse(c, side * 0.75, side * 0.75);
    QPainterPath mark;
    mark.moveTo(c + QPointF(-side * 0.25, -side * 0.35));
    mark.lineTo(c + QPointF(side * 0.4, 0));
    mark.lineTo(c + QPointF(-side * 0.25, side * 0.35));
    mark.closeSubpath();
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawPath(mark);
}

} // namespace mq::platform
