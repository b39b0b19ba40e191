#pragma once
// The live preview of the capture graph: black, with the newest sample drawn to fit, repainted on
// the main thread whenever a sample arrives while the preview is on screen. Each paint converts
// the newest sample once, straight to the size shown; nothing is converted or painted while the
// preview is hidden (another tab, the window minimised or in the notification area). Repaints
// are coalesced: however slow a paint is, at most one repaint request waits.
#include <QWidget>

class FilterGraph;

namespace kestrune {

enum class PreviewRenderer { OpenGL, Plain };

// Whether an OpenGL context can be made here (OpenGL) or the preview paints with the raster engine.
PreviewRenderer ProbePreviewRenderer();

// A preview widget for graph in the chosen renderer; it follows graph's samples from now on.
// The graph must outlive the widget or be destroyed first (it stops notifying when destroyed).
QWidget *CreateVideoPreview(PreviewRenderer renderer, FilterGraph *graph, QWidget *parent);

// Asks a preview made above to repaint now (after the graph was torn down or rebuilt).
void RefreshVideoPreview(QWidget *preview);

// Paints so far made by a preview made above (for tests and the benchmark).
quint64 VideoPreviewPaintCount(QWidget *preview);
// The size of the picture that preview made for its last paint (empty when it drew none).
QSize VideoPreviewPictureSize(QWidget *preview);

} // namespace kestrune
