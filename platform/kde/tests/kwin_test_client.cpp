// A window of another program for the KWin tests: a plain Qt window of the size and title given,
// painted in one colour, that stays until it is ended.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Window final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x60, 0x90)); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: kwin_test_client TITLE WIDTH HEIGHT");
        return 0;
    }
    if (argc != 4) return 2;
    QGuiApplication application(argc, argv);
    Window window;
    window.setTitle(QString::fromUtf8(argv[1]));
    window.resize(std::stoi(argv[2]), std::stoi(argv[3]));
    window.show();
    return application.exec();
}
