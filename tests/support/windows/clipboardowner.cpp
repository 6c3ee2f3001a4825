// Another application owning the clipboard with plain text, HTML and a PNG image, for the paste
// tests. Prints "owned" once it holds the clipboard, "lost" when another client takes it over.
//   clipboard_owner [window]
// With window it shows a small window titled clipboard-owner instead and takes the clipboard at the
// first key pressed in it, as a user's Ctrl+C: a native Wayland client may set the clipboard only
// in answer to the user's input.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QRasterWindow>

#include <cstdio>

namespace {

QMimeData *ownContent()
{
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
    return data;
}

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

bool owned = false;

void takeClipboard()
{
    QGuiApplication::clipboard()->setMimeData(ownContent(), QClipboard::Clipboard);
    owned = true;
    say("owned");
}

class CopyWindow : public QRasterWindow {
protected:
    void keyPressEvent(QKeyEvent *) override
    {
        if (!owned)
            takeClipboard();
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // A Wayland client also hears of the clipboard it finds as its window takes the focus.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && owned && !QGuiApplication::clipboard()->ownsClipboard())
            say("lost");
    });
    if (app.arguments().value(1) != QStringLiteral("window")) {
        takeClipboard();
        return app.exec();
    }
    CopyWindow window;
    window.setTitle(QStringLiteral("clipboard-owner"));
    window.resize(160, 60);
    window.show();
    return app.exec();
}
