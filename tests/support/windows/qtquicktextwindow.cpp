// A Qt Quick window with a TextField holding "quick field", the caret at its end, for the paste
// tests: Qt Quick fields take no accessibility text writes. Prints "shown" once the window is up.
// With PARLENDO_TEXT_STAMPS naming a file, every change of the field's text appends
// "<CLOCK_MONOTONIC ns> <text>" to it (the benchmarks' stamp).
//   qtquick_text_window <title>

#include "monotonicclock.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include <cstdio>

namespace {

// Appends each text the field shows, with the moment it changed, when a stamp file is named.
class TextStamps : public QObject {
    Q_OBJECT
public:
    TextStamps()
    {
        const QString path = qEnvironmentVariable("PARLENDO_TEXT_STAMPS");
        if (!path.isEmpty()) {
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }

    Q_INVOKABLE void record(const QString &text)
    {
        if (!m_file.isOpen())
            return;
        m_file.write(QByteArray::number(parlendo::test::monotonicNs()) + ' ' + text.toUtf8() + '\n');
        m_file.flush();
    }

private:
    QFile m_file;
};

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    TextStamps stamps;  // outlives the engine whose field calls it
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("windowTitle"),
                                             argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("quick"));
    engine.rootContext()->setContextProperty(QStringLiteral("textStamps"), &stamps);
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
        onTextChanged: textStamps.record(text)
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    return app.exec();
}

#include "qtquicktextwindow.moc"
