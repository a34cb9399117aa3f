#pragma once

#include <QPixmap>
#include <QString>

#include "lumora/contract/theme_key.h"
#include "lumora/uikit/kit_resources.h"

namespace lumora::app {

// The picture of a kit image, or a null picture when the kit has none by that name.
inline QPixmap imageOf(const sdk::ImageRef& image) {
    const auto path = sdk::imagePath(image);
    return path ? QPixmap(QString::fromStdString(path->string())) : QPixmap();
}

}  // namespace lumora::app
