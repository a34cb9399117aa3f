// The floor of the start-up benchmark: a Qt Widgets program that shows one window and quits on the
// event loop's first turn, as "lumora-center --exit-after-ms 0" does, and nothing else.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(960, 640);
    window.show();
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return application.exec();
}
