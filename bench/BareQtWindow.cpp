// A bare Qt window for the window benches' baseline: a main window with an empty central widget,
// nothing else, shown at 1900 x 1000 under the title given (default "bare window").
//   bare_qt_window [TITLE]

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QWidget(&window));
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bare window"));
    window.resize(1900, 1000);
    window.show();
    return app.exec();
}
