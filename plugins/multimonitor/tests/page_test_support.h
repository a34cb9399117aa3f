#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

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

// Renders the widget offscreen into a PNG of the artifacts folder, over `background` (the host's page
// colour); true when it was written.
inline bool savePicture(QWidget& widget, const std::string& fileName, const QColor& background = Qt::white) {
    QApplication::processEvents();  // pending layouts, so the picture shows what the widgets hold
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.save(QString::fromStdString((artifactsFolder() / fileName).string()), "PNG");
}

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "multimonitor_page_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

}  // namespace lumora::multimonitor::testing
