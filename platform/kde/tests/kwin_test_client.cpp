// A window of another program for the KWin tests: a plain Qt window of the size and title given,
// painted in one colour, that stays until it is ended. Its top 30 pixels are its title bar, drawn by
// itself as a client-side title is: a left press there starts KWin's move of the window.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class Window final : public QRasterWindow {
public:
    static constexpr int kTitleHeight = 30;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x60, 0x90));
        painter.fillRect(QRect(0, 0, width(), kTitleHeight), QColor(0x20, 0x30, 0x40));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && event->position().y() < kTitleHeight) startSystemMove();
    }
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
