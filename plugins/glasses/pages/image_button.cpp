/*
 * Paints an image scaled to fit a fixed box and makes it clickable; a new image asks for a
 * repaint, a new box changes the widget's size.
 */
#include "pages/image_button.h"

#include <QPainter>

namespace lumora::veyra {

ImageButton::ImageButton(QImage image, QSize box, QWidget* parent)
    : QAbstractButton(parent), image_(std::move(image)) {
    setFixedSize(box);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void ImageButton::setBox(QSize box) { setFixedSize(box); }

void ImageButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // A 100 x 50 image in a 72 x 72 box becomes 72 x 36 and starts at y = 18.
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter.drawImage(target, image_);
}

}  // namespace lumora::veyra
