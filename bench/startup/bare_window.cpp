// The floor of the start-up benchmark: a Qt Widgets program that shows one window and quits on the
// event loop's first turn, as "lumora-center --exit-after-ms 0" does, and nothing else. With
// "--screenshot FILE" it saves its own picture first, as "lumora-center --screenshot FILE" does once
// its page is ready. With "--stay" it stays up until it is ended, the floor of bench/idle/run.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(960, 640);
    window.show();
    if (argc == 2 && std::strcmp(argv[1], "--stay") == 0) return application.exec();
    const char* picture = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0 ? argv[2] : nullptr;
    int status = 0;
    QTimer::singleShot(0, &application, [&] {
        if (picture && !window.grab().save(QString::fromLocal8Bit(picture))) status = 1;
        QCoreApplication::exit(status);
    });
    return application.exec();
}
