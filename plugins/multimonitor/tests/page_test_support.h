#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "lumora/uikit/kit_qt.h"

namespace lumora::multimonitor::testing {

// The folder for pictures a reviewer looks at: LUMORA_TEST_ARTIFACTS, else the build's own folder.
inline std::filesystem::path artifactsFolder() {
    const char* folder = std::getenv("LUMORA_TEST_ARTIFACTS");
    std::filesystem::path path = folder != nullptr && *folder
                                     ? std::filesystem::path(folder)
                                     : std::filesystem::path(TESSALY_ARTIFACTS_FALLBACK);
    std::filesystem::create_directories(path);
    return path;
}

struct Picture {
    bool saved = false;
    std::optional<QPoint> unpainted;  // the first pixel of `ownRegion` that nothing paints
};

// Renders the widget offscreen over the probe colour into a PNG of the artifacts folder. Where the host
// paints the ground (everything outside `ownRegion`, in the widget's coordinates) `background`, the host's
// page colour, is painted first; inside `ownRegion`, the parts the widget paints itself, every pixel must
// be painted.
inline Picture takePicture(QWidget& widget, const std::string& fileName, const QColor& background,
                           const QRegion& ownRegion) {
    QApplication::processEvents();  // pending layouts, so the picture shows what the widgets hold
    const sdk::ProbedPicture probed = sdk::probedPicture(widget.size(), ownRegion, [&](QImage& image) {
        {
            QPainter ground(&image);
            ground.setCompositionMode(QPainter::CompositionMode_Source);
            ground.setClipRegion(QRegion(widget.rect()).subtracted(ownRegion));
            ground.fillRect(widget.rect(), background);
        }
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    Picture picture;
    picture.saved = probed.image.save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
    picture.unpainted = probed.unpainted;
    return picture;
}

// A rectangle of the widget's own ground, without its rounded corners (radius `corner`).
inline QRegion roundedBoxRegion(const QRect& box, int corner) {
    QRegion region(box);
    for (const QPoint& at : {box.topLeft(), QPoint(box.right() - corner + 1, box.top()),
                             QPoint(box.left(), box.bottom() - corner + 1),
                             QPoint(box.right() - corner + 1, box.bottom() - corner + 1)}) {
        region -= QRect(at, QSize(corner, corner));
    }
    return region;
}

// What a root page paints itself: the 968 x 396 panel of its shown mode page and an open 616 x 376
// settings sheet, both with corners of radius 8; the rest is the host's ground.
inline QRegion modePageRegion(QWidget& page) {
    QRegion region;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        if (widget->isVisible() && (widget->size() == QSize(968, 396) || widget->size() == QSize(616, 376))) {
            region += roundedBoxRegion(QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size()), 8);
        }
    }
    return region;
}

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "multimonitor_page_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

}  // namespace lumora::multimonitor::testing
