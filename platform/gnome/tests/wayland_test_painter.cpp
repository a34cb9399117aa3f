// A Wayland client of the tests: one full-screen window per named output, each filled with one colour,
// e.g. `wayland_test_painter Meta-0=#ff0000 Meta-1=#00ff00`. Says "painted NAME" once each window
// has been drawn and stays until it is ended.
#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class ColourWindow final : public QRasterWindow {
public:
    ColourWindow(QString name, QColor colour) : name_(std::move(name)), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), colour_);
        if (!told_) {
            told_ = true;
            // After the frame is handed over, not while it is drawn.
            QTimer::singleShot(200, this, [this] {
                std::printf("painted %s\n", qPrintable(name_));
                std::fflush(stdout);
            });
        }
    }

private:
    QString name_;
    QColor colour_;
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    std::vector<std::unique_ptr<ColourWindow>> windows;
    for (const QString& argument : application.arguments().mid(1)) {
        const auto parts = argument.split('=');
        if (parts.size() != 2) return 2;
        QScreen* target = nullptr;
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == parts[0]) target = screen;
        }
        if (!target) {
            std::fprintf(stderr, "no output %s\n", qPrintable(parts[0]));
            return 1;
        }
        auto window = std::make_unique<ColourWindow>(parts[0], QColor(parts[1]));
        window->setFlag(Qt::FramelessWindowHint);
        window->setScreen(target);
        window->setGeometry(target->geometry());
        window->showFullScreen();
        windows.push_back(std::move(window));
    }
    return QGuiApplication::exec();
}
