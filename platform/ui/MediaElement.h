#pragma once

#include "platform/ui/UIElement.h"

#include <QString>
#include <QUrl>

class QAudioOutput;
class QGraphicsRectItem;
class QGraphicsVideoItem;
class QMediaPlayer;

namespace mq::platform {

// Plays an audio or video file in Width x Height, the picture fitted with
// its aspect kept. Its sources are the application's own files: an address
// "ms-appdata:///local/<path>" names a file inside the local folder, and any
// other address (another scheme, a host, a query, a path that is absolute
// or climbs out with "..", a link that leads elsewhere, a missing file)
// leaves the element without a source. A tap plays or pauses. The player
// and its outputs exist only while a source is set: leaving the scene or
// being destroyed stops and releases them and clears the source.
class MediaElement : public UIElement {
    Q_OBJECT
public:
    static inline const QString AppDataScheme = QStringLiteral("ms-appdata");

    explicit MediaElement(QGraphicsItem* parent = nullptr);
    ~MediaElement() override;

    QUrl Source() const { return _source; }
    // A refused address releases the current source and sets none.
    void SetSource(const QUrl& source);
    // The file an address names inside the local folder, canonical, or an
    // empty string when the address is refused.
    static QString ResolveLocalFile(const QUrl& source);

    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const;

    // While a source is set; nullptr otherwise.
    QMediaPlayer* Player() const { return _player; }
    QAudioOutput* AudioOutput() const { return _audio; }
    QGraphicsVideoItem* VideoItem() const { return _video; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    // Playing, paused or stopped; also when the source goes.
    void CurrentStateChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    bool HitTestCore(QPointF localPosition) const override;
    void OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) override;
    void OnSizeChanged() override;

private:
    void Release();

    QUrl _source;
    QGraphicsRectItem* _backdrop = nullptr;
    QMediaPlayer* _player = nullptr;
    QAudioOutput* _audio = nullptr;
    QGraphicsVideoItem* _video = nullptr;
};

} // namespace mq::platform
