/*
 * Holds one page's ink and pictures and gives the page a unique id when it is made. Strokes go in
 * and out through SetInkStrokes and CloneStrokes as clones, so edits on one side do not reach the
 * other.
 */
#include "book/DrawingPage.h"

#include "book/FileUtils.h"

namespace mq {

DrawingPage::DrawingPage() : Id(FileUtils::MakeUniqueId()) {}

void DrawingPage::SetPageNumber(int value) {
    _pageNumber = value;
    RaisePropertyChanged(QStringLiteral("PageNumber"));
}

void DrawingPage::SetThumbnail(const platform::WriteableBitmap& value) {
    _thumbnail = value;
    RaisePropertyChanged(QStringLiteral("Thumbnail"));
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

void DrawingPage::ClearInkStrokes() {
    // The container deletes by selection, so every stroke is selected first.
    for (const auto& stroke : InkContainer.GetStrokes())
        stroke->SetSelected(true);
    InkContainer.DeleteSelected();
}

QList<platform::InkStrokePtr> DrawingPage::CloneStrokes() const {
    QList<platform::InkStrokePtr> clones;
    for (const auto& stroke : InkContainer.GetStrokes())
        clones.append(stroke->Clone());
    return clones;
}

} // namespace mq
