#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/contract/theme_key.h"
#include "lumora/uikit/kit_resources.h"

namespace lumora::app {

// An image of the application's own bundle: the window's artwork ("Logo", the sidebar icons, …).
inline sdk::ImageRef windowImage(const std::string& name) { return {name, sdk::mainBundle()}; }

// The picture of an image, its "@2x" file on a screen of twice the density; a null picture when the
// bundle has no file by that name.
inline QPixmap imageOf(const sdk::ImageRef& image) {
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0) {
        if (const auto twice = sdk::imagePath({image.name + "@2x", image.bundle})) {
            QPixmap picture(QString::fromStdString(twice->string()));
            picture.setDevicePixelRatio(2.0);
            return picture;
        }
    }
    const auto path = sdk::imagePath(image);
    return path ? QPixmap(QString::fromStdString(path->string())) : QPixmap();
}

}  // namespace lumora::app
