/*
 * Lists the screens Qt knows, each with its full frame and the area left free for windows, and
 * passes the list through workAreas_ if that is set.
 */
#include "lumora/app/qt_screen_source.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumora::app {

std::vector<platform::ScreenGeometry> QtScreenSource::screens() {
    std::vector<platform::ScreenGeometry> list;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&list](const QScreen& screen) {
        const QRect frame = screen.geometry();
        const QRect work = screen.availableGeometry();
        list.push_back({screen.name().toStdString(), double(frame.x()), double(frame.y()),
                        double(frame.width()), double(frame.height()), double(work.x()), double(work.y()),
                        double(work.width()), double(work.height())});
    };
    // The primary screen goes first, and the loop skips it so that it is not listed twice. It is
    // null when Qt has no screen.
    if (primary != nullptr) add(*primary);
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) add(*screen);
    }
    return workAreas_ ? workAreas_(std::move(list)) : list;
}

}  // namespace lumora::app
