// A Qt Quick window with a TextField holding "quick field", the caret at its end, for the paste
// tests: Qt Quick fields take no accessibility text writes. Prints "shown" once the window is up.
//   qtquick_text_window <title>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("windowTitle"),
                                             argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("quick"));
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true
    width: 320; height: 80; x: 100; y: 120
    title: windowTitle
    TextField {
        anchors.fill: parent
        text: "quick field"
        focus: true
        Component.onCompleted: cursorPosition = text.length
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}
