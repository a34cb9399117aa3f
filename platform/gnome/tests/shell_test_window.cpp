// A window of another program for the GNOME Shell tests: a plain Qt window of the title and size given,
// painted in one colour, that stays until it is ended. On the Shell, Qt draws its title bar itself.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Window final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0x90, 0x60, 0x30)); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: shell_test_window TITLE WIDTH HEIGHT");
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
