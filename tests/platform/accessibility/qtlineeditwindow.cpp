// A Qt Widgets window with a line edit holding "hello field" and the focus, for the accessibility
// tests: Qt's bridge takes text writes into widgets, unlike into Qt Quick fields. Prints "shown"
// once the window is up. With "proxies", a panel and a button ahead of the line edit hand their
// focus to it (as Qt Widgets editors' views and status bars do), so they report its focus too.
//   qt_line_edit_window <title> [proxies]

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("line edit"));
    auto *layout = new QVBoxLayout(&window);
    // Made first: accessibility lists a widget's children in the order they were made.
    auto *panel = argc > 2 && qstrcmp(argv[2], "proxies") == 0 ? new QFrame(&window) : nullptr;
    auto *field = new QLineEdit(QStringLiteral("hello field"), &window);
    if (panel) {
        auto *button = new QPushButton(QStringLiteral("status"), panel);
        (new QVBoxLayout(panel))->addWidget(button);
        panel->setFocusProxy(field);
        button->setFocusProxy(field);
        layout->addWidget(panel);
    }
    layout->addWidget(field);
    window.setGeometry(100, 120, 320, 60);
    window.show();
    field->setFocus();
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
