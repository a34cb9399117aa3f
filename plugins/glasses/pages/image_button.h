#pragma once

#include <QAbstractButton>
#include <QImage>

namespace lumora::veyra {

// A plain button whose label is an image fitted into its box (no chrome); a missing image leaves
// the box empty but still clickable. Main thread only.
class ImageButton : public QAbstractButton {
public:
    ImageButton(QImage image, QSize box, QWidget* parent = nullptr);

    void setImage(QImage image);
    void setBox(QSize box);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace lumora::veyra
