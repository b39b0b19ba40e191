#include "recorder/window/video_preview.h"

#include "platform/capture/filter_graph.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <atomic>
#include <memory>
#include <mutex>

namespace kestrune {

PreviewRenderer ProbePreviewRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return PreviewRenderer::Plain;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return PreviewRenderer::Plain;
    // A software rasteriser (llvmpipe, softpipe, swrast) costs more than plain painting.
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer = QByteArray(name ? name : "").toLower();
    context.doneCurrent();
    const bool software = renderer.contains("llvmpipe") || renderer.contains("softpipe") ||
                          renderer.contains("swrast") || renderer.contains("software");
    return software ? PreviewRenderer::Plain : PreviewRenderer::OpenGL;
}

namespace {

// What the streaming thread reaches: the widget, while it exists, and whether it is on screen.
struct PreviewLink {
    std::mutex lock;
    QWidget *widget = nullptr;
    std::atomic<bool> shown{false};
    std::atomic<bool> pending{false};
};

// The painting shared by both renderers. While the widget is not on screen (another tab, the
// window minimised or hidden in the notification area) a sample costs one flag test.
class PreviewCore {
public:
    PreviewCore(QWidget *widget, FilterGraph *graph) : m_graph(graph), m_link(std::make_shared<PreviewLink>())
    {
        m_link->widget = widget;
        std::shared_ptr<PreviewLink> link = m_link;
        m_graph->SetSampleNotify([link] {
            if (!link->shown.load(std::memory_order_relaxed) || link->pending.exchange(true))
                return; // not on screen, or a repaint is already on its way
            std::lock_guard<std::mutex> g(link->lock);
            if (QWidget *w = link->widget)
                QMetaObject::invokeMethod(w, [w] { w->update(); }, Qt::QueuedConnection);
        });
    }

    ~PreviewCore()
    {
        std::lock_guard<std::mutex> g(m_link->lock);
        m_link->widget = nullptr;
    }

    void SetShown(bool shown)
    {
        m_link->shown = shown;
        if (!shown)
            m_image = QImage(); // nothing kept while nothing is shown
        m_shownSerial = 0;
    }

    void Paint(QPainter &p, const QRect &area)
    {
        m_link->pending = false; // samples from now on ask for the next paint
        if (!m_link->shown) {
            // An expose that the window system sends after the widget was told it is out of
            // sight (a minimised window) converts nothing.
            p.fillRect(area, Qt::black);
            return;
        }
        ++m_paints;
        // A repaint without a new sample (an expose) draws what was made for the last one.
        const quint64 serial = m_graph->NewestSerial();
        if (serial != m_shownSerial || area.size() != m_shownBox) {
            if (!m_graph->CopyNewestPreview(m_image, area.size()))
                m_image = QImage();
            m_shownSerial = serial;
            m_shownBox = area.size();
        }
        if (m_image.isNull()) {
            p.fillRect(area, Qt::black);
            return;
        }
        QRect target(QPoint(0, 0), m_image.size().scaled(area.size(), Qt::KeepAspectRatio));
        target.moveCenter(area.center());
        // Black around the picture only.
        const QRegion border = QRegion(area).subtracted(target);
        for (const QRect &r : border)
            p.fillRect(r, Qt::black);
        p.drawImage(target, m_image);
    }

    quint64 paints() const { return m_paints; }
    QSize pictureSize() const { return m_image.size(); }

private:
    FilterGraph *m_graph;
    std::shared_ptr<PreviewLink> m_link;
    QImage m_image; // the preview of the sample numbered m_shownSerial, reused from paint to paint
    quint64 m_shownSerial = 0;
    QSize m_shownBox;
    quint64 m_paints = 0;
};

class PlainPreview : public QWidget {
public:
    PlainPreview(FilterGraph *graph, QWidget *parent) : QWidget(parent), core(this, graph)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
    }
    PreviewCore core;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        core.Paint(p, rect());
    }
    void showEvent(QShowEvent *) override
    {
        core.SetShown(true);
        update();
    }
    void hideEvent(QHideEvent *) override { core.SetShown(false); }
};

class GlPreview : public QOpenGLWidget {
public:
    GlPreview(FilterGraph *graph, QWidget *parent) : QOpenGLWidget(parent), core(this, graph) {}
    PreviewCore core;

protected:
    void paintGL() override
    {
        QPainter p(this);
        core.Paint(p, rect());
    }
    void showEvent(QShowEvent *e) override
    {
        QOpenGLWidget::showEvent(e);
        core.SetShown(true);
        update();
    }
    void hideEvent(QHideEvent *e) override
    {
        core.SetShown(false);
        QOpenGLWidget::hideEvent(e);
    }
};

PreviewCore *coreOf(QWidget *preview)
{
    if (auto *p = dynamic_cast<PlainPreview *>(preview))
        return &p->core;
    if (auto *g = dynamic_cast<GlPreview *>(preview))
        return &g->core;
    return nullptr;
}

} // namespace

QWidget *CreateVideoPreview(PreviewRenderer renderer, FilterGraph *graph, QWidget *parent)
{
    QWidget *w = renderer == PreviewRenderer::OpenGL ? static_cast<QWidget *>(new GlPreview(graph, parent))
                                                     : new PlainPreview(graph, parent);
    w->setObjectName(QStringLiteral("VideoPreview"));
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}

void RefreshVideoPreview(QWidget *preview)
{
    if (preview)
        preview->update();
}

quint64 VideoPreviewPaintCount(QWidget *preview)
{
    PreviewCore *core = coreOf(preview);
    return core ? core->paints() : 0;
}

QSize VideoPreviewPictureSize(QWidget *preview)
{
    PreviewCore *core = coreOf(preview);
    return core ? core->pictureSize() : QSize();
}

} // namespace kestrune
