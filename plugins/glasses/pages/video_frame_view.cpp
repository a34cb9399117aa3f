/*
 * Keeps a single picture and paints it on request, so a newer frame simply replaces one not yet
 * drawn.
 */
#include "pages/video_frame_view.h"

#include <QPainter>

namespace lumora::veyra {

// Qt then skips erasing the background, so paintEvent must cover every pixel.
VideoFrameView::VideoFrameView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void VideoFrameView::showFrame(QImage frame) {
    frame_ = std::move(frame);
    update();
}

void VideoFrameView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A 1920x1080 frame in an 800x600 view becomes 800x450, starting at y = 75.
    QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                       fitted.height());
    painter.drawImage(target, frame_);
}

}  // namespace lumora::veyra
