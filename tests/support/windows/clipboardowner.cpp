// Another application owning the clipboard with plain text, HTML and a PNG image, for the paste
// tests. Prints "owned" once it holds the clipboard, "lost" when another client takes it over.
//   clipboard_owner

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), "old");
    data->setData(QStringLiteral("text/html"), "<b>old</b>");
    data->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !QGuiApplication::clipboard()->ownsClipboard()) {
            std::printf("lost\n");
            std::fflush(stdout);
        }
    });
    std::printf("owned\n");
    std::fflush(stdout);
    return app.exec();
}
