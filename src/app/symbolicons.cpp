/*
 * Turns symbol names used by the interface into tinted icon images for QML. A request carries a
 * symbol name and, after a question mark, a colour. The name goes through a fixed table to an SVG
 * file in the resources, whose colour placeholder is replaced before the drawing is rendered at
 * the wanted size. The provider keeps no state between requests and caches nothing itself, so each
 * request reads and renders the file anew.
 */
#include "app/symbolicons.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtDebug>

namespace parlendo {

namespace {

// Built on the first call and constant from then on. C++ makes that first construction
// thread-safe, which matters because Qt Quick may request images from several threads. Callers get
// a reference to the one table, so it must not be changed after it is built.
const QHash<QString, QString> &symbolTable()
{
    // Keys are whole, case-sensitive names; values are file names without folder or extension.
    // Several symbols may share an icon, as "brain" and "brain.head.profile" do, so the table
    // cannot be reversed. The ending of a key does not predict the value: "mic.slash" maps to a
    // filled icon, "arrow.right" to an outline. "doc.text" and "info.circle.fill" are listed twice
    // with equal values; the later entry wins, so a change to one must be made in both places.
    static const QHash<QString, QString> table{
        {QStringLiteral("mic.fill"), QStringLiteral("microphone-fill")},
        {QStringLiteral("waveform"), QStringLiteral("waveform-fill")},
        {QStringLiteral("house.fill"), QStringLiteral("house-fill")},
        {QStringLiteral("character.bubble.fill"), QStringLiteral("chat-centered-text-fill")},
        {QStringLiteral("clock.fill"), QStringLiteral("clock-fill")},
        {QStringLiteral("cpu"), QStringLiteral("cpu-fill")},
        {QStringLiteral("flask.fill"), QStringLiteral("flask-fill")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard-fill")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkle-fill")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("shield-check-fill")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("gear-six-fill")},
        {QStringLiteral("terminal.fill"), QStringLiteral("terminal-window-fill")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("dots-three-circle-fill")},
        {QStringLiteral("hammer.fill"), QStringLiteral("hammer-fill")},
        {QStringLiteral("apple.logo"), QStringLiteral("apple-logo-fill")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("desktop-fill")},
        {QStringLiteral("waveform.and.mic"), QStringLiteral("microphone-stage-fill")},
        {QStringLiteral("text.bubble.fill"), QStringLiteral("chat-text-fill")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("brain-fill")},
        {QStringLiteral("globe"), QStringLiteral("globe")},
        {QStringLiteral("command"), QStringLiteral("command")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning-fill")},
        {QStringLiteral("stop.fill"), QStringLiteral("stop-fill")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("arrow-u-up-left")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("copy")},
        {QStringLiteral("trash"), QStringLiteral("trash")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        // Onboarding, privacy page and open-source notices.
        {QStringLiteral("lock.shield"), QStringLiteral("shield-check")},
        {QStringLiteral("accessibility"), QStringLiteral("person-arms-spread")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
        {QStringLiteral("hand.point.down.fill"), QStringLiteral("hand-tap-fill")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow-circle-up-fill")},
        {QStringLiteral("chevron.right"), QStringLiteral("caret-right")},
        {QStringLiteral("chevron.down"), QStringLiteral("caret-down")},
        {QStringLiteral("paintbrush.fill"), QStringLiteral("paint-brush-fill")},
        {QStringLiteral("leaf.fill"), QStringLiteral("leaf-fill")},
        {QStringLiteral("record.circle"), QStringLiteral("record")},
        {QStringLiteral("eye"), QStringLiteral("eye")},
        {QStringLiteral("shield.checkered"), QStringLiteral("shield-checkered")},
        {QStringLiteral("network.slash"), QStringLiteral("wifi-slash")},
        {QStringLiteral("externaldrive"), QStringLiteral("hard-drive")},
        {QStringLiteral("lock.open.laptopcomputer"), QStringLiteral("lock-key-open")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("seal-check")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("arrow-up-right")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-slash-fill")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("check-circle")},
        {QStringLiteral("waveform.badge.mic"), QStringLiteral("microphone-stage")},
        {QStringLiteral("textformat.abc"), QStringLiteral("text-aa-fill")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow-circle-down-fill")},
        {QStringLiteral("pin.fill"), QStringLiteral("push-pin-fill")},
        {QStringLiteral("pin"), QStringLiteral("push-pin")},
        {QStringLiteral("xmark"), QStringLiteral("x-fill")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrows-down-up-fill")},
        {QStringLiteral("return"), QStringLiteral("arrow-elbow-down-left-fill")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-circle-down-fill")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock-counter-clockwise-fill")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifying-glass-fill")},
        // The lab page.
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counter-clockwise")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus-fill")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("file-plus-fill")},
        {QStringLiteral("text.badge.checkmark"), QStringLiteral("list-checks-fill")},
        {QStringLiteral("text.badge.star"), QStringLiteral("star-fill")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text-fill")},
        {QStringLiteral("character.cursor.ibeam"), QStringLiteral("cursor-text-fill")},
        // The models page.
        {QStringLiteral("trophy.fill"), QStringLiteral("trophy-fill")},
        {QStringLiteral("star.fill"), QStringLiteral("star-fill")},
        {QStringLiteral("circle"), QStringLiteral("circle")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info-fill")},
        {QStringLiteral("xmark.circle"), QStringLiteral("x-circle")},
        {QStringLiteral("text.badge.plus"), QStringLiteral("paragraph-fill")},
        // Settings screens.
        {QStringLiteral("mic.circle.fill"), QStringLiteral("microphone-fill")},
        {QStringLiteral("globe.badge.chevron.backward"), QStringLiteral("globe-simple-fill")},
        {QStringLiteral("waveform.slash"), QStringLiteral("waveform-slash-fill")},
        {QStringLiteral("timer"), QStringLiteral("timer-fill")},
        {QStringLiteral("rectangle.and.text.magnifyingglass"), QStringLiteral("translate-fill")},
        {QStringLiteral("switch.2"), QStringLiteral("toggle-right-fill")},
        {QStringLiteral("text.book.closed"), QStringLiteral("book-fill")},
        {QStringLiteral("character.book.closed.zh"), QStringLiteral("book-open-text-fill")},
        {QStringLiteral("icloud"), QStringLiteral("cloud-fill")},
        {QStringLiteral("arrow.triangle.2.circlepath.icloud"), QStringLiteral("arrows-clockwise-fill")},
        {QStringLiteral("folder"), QStringLiteral("folder-fill")},
        {QStringLiteral("trash.circle"), QStringLiteral("trash-fill")},
        {QStringLiteral("info.circle"), QStringLiteral("info-fill")},
        {QStringLiteral("app.badge"), QStringLiteral("app-window-fill")},
        {QStringLiteral("barcode"), QStringLiteral("barcode-fill")},
        {QStringLiteral("doc.text"), QStringLiteral("file-text-fill")},
        // Storage sheet, appearance and hotkey pages.
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("magnifying-glass-fill")},
        {QStringLiteral("ear"), QStringLiteral("ear-fill")},
        {QStringLiteral("person.wave.2"), QStringLiteral("user-sound-fill")},
        {QStringLiteral("textformat.abc.dottedunderline"), QStringLiteral("text-underline-fill")},
        {QStringLiteral("brain"), QStringLiteral("brain-fill")},
        {QStringLiteral("chart.bar"), QStringLiteral("chart-bar-fill")},
        {QStringLiteral("chevron.left"), QStringLiteral("caret-left")},
        {QStringLiteral("tray"), QStringLiteral("tray")},
        {QStringLiteral("paintpalette"), QStringLiteral("palette-fill")},
        {QStringLiteral("gearshape"), QStringLiteral("gear-six")},
        {QStringLiteral("character.bubble"), QStringLiteral("chat-centered-text-fill")},
        {QStringLiteral("power"), QStringLiteral("power")},
        {QStringLiteral("hand.raised"), QStringLiteral("hand-palm")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("hand-palm-fill")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("info-fill")},
        // Update sheet and forced-update overlay.
        {QStringLiteral("arrow.down.to.line.circle.fill"), QStringLiteral("download-simple-fill")},
        {QStringLiteral("gear.circle.fill"), QStringLiteral("gear-fill")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("arrow-clockwise-fill")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
    };
    return table;
}

// Width or height in pixels when the request leaves that dimension open.
constexpr int kDefaultSize = 64;

}  // namespace

// Looks only at the table, not at the resources: a name returned here can still lack its file,
// which shows when requestImage() opens it. An empty optional means that the symbol is not mapped.
std::optional<QString> symbolIconFile(const QString &symbol)
{
    const auto found = symbolTable().constFind(symbol);
    if (found == symbolTable().constEnd())
        return std::nullopt;
    return *found;
}

// Each symbol once, in no particular order because the table is a hash; sort the list before
// comparing or showing it.
QStringList mappedSymbols() { return symbolTable().keys(); }

// The leading colon makes QFile read from the resources compiled into the program. "house-fill"
// becomes ":/ParlendoAi/App/symbols/house-fill.svg". The path is put together without a check that
// the file exists.
QString symbolIconResource(const QString &iconFile)
{
    return QStringLiteral(":/ParlendoAi/App/symbols/") + iconFile + QStringLiteral(".svg");
}

// The Image type makes the engine call requestImage(), the one request method overridden here, and
// allows it to do so outside the GUI thread.
SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

// Works on local variables and the constant table only, so parallel calls do not disturb each
// other; keep it that way when adding a cache. For the id "mic.fill?#ff0000" it loads
// microphone-fill.svg and paints it red.
QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // The first question mark separates name and colour. Without one the whole id is the symbol
    // and the icon is black.
    const qsizetype query = id.indexOf(QLatin1Char('?'));
    const QString symbol = query < 0 ? id : id.left(query);
    // Eight digits put alpha first, so "#80ff0000" is red at about half opacity. Text that is no
    // colour, including nothing after the question mark, gives an invalid QColor, whose name is
    // "#000000" and whose alpha is full: the icon then comes out black instead of failing.
    const QColor color(query < 0 ? QStringLiteral("#000000") : id.mid(query + 1));
    // Each dimension falls back by itself: a request of 24 by 0 gives an image of 24 by 64. Unset
    // sizes arrive as zero or negative, and both take the default.
    const QSize target(requestedSize.width() > 0 ? requestedSize.width() : kDefaultSize,
                       requestedSize.height() > 0 ? requestedSize.height() : kDefaultSize);
    // The engine may pass no pointer. The size is set before the lookup, so it is reported even
    // when no icon is found.
    if (size)
        *size = target;
    const std::optional<QString> file = symbolIconFile(symbol);
    // An unmapped symbol leaves the file without a name; the test below then stops before trying
    // to open it.
    QFile svg(file ? symbolIconResource(*file) : QString());
    // A symbol missing from the table and a file missing from the resources end the same way: a
    // warning with the symbol's name and a null image, which QML treats as a failed load.
    if (!file || !svg.open(QIODevice::ReadOnly)) {
        qWarning("symbol icon: no icon for \"%s\"", qPrintable(symbol));
        return {};
    }
    // The package's icons paint in currentColor, which the SVG renderer has no value for.
    QByteArray source = svg.readAll();
    // Written as "#rrggbb" without alpha, because the opacity is applied by the painter below.
    // Every occurrence in the file is replaced, so all parts drawn in the placeholder colour get
    // the same tint; colours written out in the file stay.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // Source that does not parse is not reported here: render() then draws nothing and the caller
    // gets a fully transparent image.
    QSvgRenderer renderer(source);
    // Premultiplied alpha is the format QPainter blends into efficiently, and it keeps smooth
    // edges correct over any background.
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the area around the icon would show
    // garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Has to be set before rendering. For "#80ff0000" it is about 0.5, which together with the
    // opaque red put into the source gives the requested colour.
    painter.setOpacity(color.alphaF());
    // Without a target rectangle the drawing is scaled to fill the whole image. By default its
    // proportions are not kept, so a square icon requested at 24 by 48 comes out stretched.
    renderer.render(&painter);
    return image;
}

}  // namespace parlendo
