// The yardsticks of the start-up benchmark: the least a Qt 6 Widgets program does to put a window
// of Tarnwick's size on the screen, blank, or with one line of text ("--text"), which is what
// first sets up the fonts.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(441, 281);
    if (app.arguments().contains(QStringLiteral("--text")))
        new QLabel(QStringLiteral("Files"), &window);
    window.show();
    return app.exec();
}
