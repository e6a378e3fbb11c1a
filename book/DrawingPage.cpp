/*
 * Holds one page's ink and draws its thumbnail late. SetThumbnailWhenAsked only sets a flag, and
 * the next Thumbnail call draws from the ink and saved background as they are then. Ink enters
 * either as clones of given strokes or as a shared snapshot.
 */
#include "book/DrawingPage.h"

#include "book/FileUtils.h"
#include "book/PageImageGenerator.h"

namespace mq {

DrawingPage::DrawingPage() : Id(FileUtils::MakeUniqueId()) {}

void DrawingPage::SetPageNumber(int value) {
    _pageNumber = value;
    RaisePropertyChanged(QStringLiteral("PageNumber"));
}

const platform::WriteableBitmap& DrawingPage::Thumbnail() const {
    if (_thumbnailWhenAsked) {
        // Cleared before drawing, so one request leads to one drawing. No notification is raised,
        // since this runs inside a read.
        _thumbnailWhenAsked = false;
        _thumbnail = PageImageGenerator::DrawThumbnail(InkSnapshot(), SavedBackgroundImage);
    }
    return _thumbnail;
}

void DrawingPage::SetThumbnail(const platform::WriteableBitmap& value) {
    _thumbnailWhenAsked = false;
    _thumbnail = value;
    RaisePropertyChanged(QStringLiteral("Thumbnail"));
}

void DrawingPage::SetThumbnailWhenAsked() {
    _thumbnailWhenAsked = true;
}

void DrawingPage::SetInkStrokes(const QList<platform::InkStrokePtr>& strokes) {
    // Clone before clearing: the given list may be the page's own strokes.
    QList<platform::InkStrokePtr> clones;
    clones.reserve(strokes.size());
    for (const auto& stroke : strokes)
        if (stroke)
            clones.append(stroke->Clone());
    ClearInkStrokes();
    InkContainer.AddStrokes(clones);
}

void DrawingPage::SetInkStrokes(const platform::InkStrokeSnapshot& strokes) {
    InkContainer.RestoreSnapshot(strokes);
}

// The container deletes by selection, so every stroke is selected first; one left unselected would
// stay on the page.
void DrawingPage::ClearInkStrokes() {
    for (const auto& stroke : InkContainer.GetStrokes())
        stroke->SetSelected(true);
    InkContainer.DeleteSelected();
}

QList<platform::InkStrokePtr> DrawingPage::CloneStrokes() const {
    // From the snapshot: a page taken over has made no mutable strokes of its own.
    return InkSnapshot().ToClones();
}

} // namespace mq
