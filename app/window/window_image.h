#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <filesystem>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"

namespace lumora::app {

// An image of the application's own bundle: the window's artwork ("Logo", the sidebar icons, …).
inline sdk::ImageRef windowImage(const std::string& name) { return {name, sdk::mainBundle()}; }

// The picture of an image, its "@2x" file on a screen of twice the density; a null picture when the
// bundle has no file by that name.
// The window paints its pictures on every frame (the spinner every 10 ms): each file is decoded once
// and kept in the pixmap cache.
inline QPixmap imageOf(const sdk::ImageRef& image) {
    const auto cached = [](const std::filesystem::path& file) {
        const QString name = QString::fromStdString(file.string());
        QPixmap picture;
        if (!QPixmapCache::find(name, &picture)) {
            picture = QPixmap::fromImage(sdk::readImageFile(name));
            QPixmapCache::insert(name, picture);
        }
        return picture;
    };
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        if (const auto twice = sdk::imagePath({image.name + "@2x", image.bundle})) {
            QPixmap picture = cached(*twice);
            picture.setDevicePixelRatio(2.0);
            return picture;
        }
    }
    const auto path = sdk::imagePath(image);
    return path ? cached(*path) : QPixmap();
}

}  // namespace lumora::app
