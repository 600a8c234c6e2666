// The yardstick of the start-up benchmark: an empty Qt main window, titled as the program's, shown
// maximised as the program shows its window (taking the screen's available area itself where no
// window manager maximises it), and the event loop. With "--label" the window shows one line of text
// in a label: the least a window a user could read shows, and what it pays for the fonts.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Orvilant");
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        window.setCentralWidget(new QLabel("Orvilant"));
    }
    if (const QScreen* screen = window.screen()) {
        window.setGeometry(screen->availableGeometry());
    }
    window.showMaximized();
    return QApplication::exec();
}
