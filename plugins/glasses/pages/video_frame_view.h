#pragma once

#include <QImage>
#include <QWidget>

namespace lumora::veyra {

// Shows the latest picture of a clip, scaled to fit and centred on black. Main thread only.
class VideoFrameView : public QWidget {
public:
    explicit VideoFrameView(QWidget* parent = nullptr);

    // A null picture clears the view.
    void showFrame(QImage frame);
    bool hasFrame() const { return !frame_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
};

}  // namespace lumora::veyra
