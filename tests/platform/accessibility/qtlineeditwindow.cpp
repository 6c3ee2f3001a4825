// A Qt Widgets window with a line edit holding "hello field" and the focus, for the accessibility
// tests: Qt's bridge takes text writes into widgets, unlike into Qt Quick fields. Prints "shown"
// once the window is up.
//   qt_line_edit_window <title>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("line edit"));
    auto *field = new QLineEdit(QStringLiteral("hello field"), &window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.setGeometry(100, 120, 320, 60);
    window.show();
    field->setFocus();
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
