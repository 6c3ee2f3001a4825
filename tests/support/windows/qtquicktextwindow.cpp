// A Qt Quick window with a TextField holding "quick field", the caret at its end, for the paste
// tests: Qt Quick fields take no accessibility text writes. Prints "shown" once the window is up,
// then "focused" each time the window is active with the field holding the keyboard focus. A line
// "report-text" on standard input prints "text-now <text>".
// With PARLENDO_TEXT_STAMPS naming a file, every change of the field's text appends
// "<CLOCK_MONOTONIC ns> <text>" to it (the benchmarks' stamp).
//   qtquick_text_window <title>

#include "monotonicclock.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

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

// What the field shows, as the test asks for it on standard input, and when it has the focus.
class FieldReports : public QObject {
    Q_OBJECT
public:
    FieldReports() : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &FieldReports::readRequest);
    }

    Q_INVOKABLE void focusChanged(bool focused)
    {
        if (focused)
            say("focused");
    }
    Q_INVOKABLE void setText(const QString &text) { m_text = text; }

private:
    void readRequest()
    {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            m_input.setEnabled(false);  // the test closed its end
            return;
        }
        m_request.append(buffer, count);
        for (qsizetype end = m_request.indexOf('\n'); end >= 0; end = m_request.indexOf('\n')) {
            if (m_request.left(end).trimmed() == "report-text")
                say("text-now " + m_text.toUtf8());
            m_request.remove(0, end + 1);
        }
    }

    static void say(const QByteArray &line)
    {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }

    QSocketNotifier m_input;
    QByteArray m_request;
    QString m_text;
};

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    TextStamps stamps;  // these outlive the engine whose field calls them
    FieldReports reports;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("windowTitle"),
                                             argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("quick"));
    engine.rootContext()->setContextProperty(QStringLiteral("textStamps"), &stamps);
    engine.rootContext()->setContextProperty(QStringLiteral("fieldReports"), &reports);
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    visible: true
    width: 320; height: 80; x: 100; y: 120
    title: windowTitle
    TextField {
        id: field
        anchors.fill: parent
        text: "quick field"
        focus: true
        readonly property bool holdsKeyboard: field.activeFocus && Window.active
        Component.onCompleted: {
            cursorPosition = text.length
            fieldReports.setText(text)
        }
        onTextChanged: {
            textStamps.record(text)
            fieldReports.setText(text)
        }
        onHoldsKeyboardChanged: fieldReports.focusChanged(holdsKeyboard)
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
