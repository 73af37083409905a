// The floor of a Qt window that shows text: a fixed-size QWidget with a title and one label.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    QLabel label(QStringLiteral("Körpergewicht in Kg"), &window);
    label.move(64, 16);
    window.setGeometry(143, 116, 235, 284);
    window.setFixedSize(235, 284);
    window.show();
    return app.exec();
}
