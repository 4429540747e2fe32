// The yardstick of the start-up benchmark: the least a Qt Widgets program shows, one label in
// a window of its own.

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A bare window"));
    label.show();
    return QApplication::exec();
}
