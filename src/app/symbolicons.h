#pragma once

#include <QQuickImageProvider>
#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// The symbol names the views use (the names of the platform symbol set the design is drawn with)
// and the icon of the bundled icon package that stands for each: "mic.fill" → "microphone-fill".
std::optional<QString> symbolIconFile(const QString &symbol);
QStringList mappedSymbols();
// The resource path of a mapped icon's SVG.
QString symbolIconResource(const QString &iconFile);

// Serves "image://symbol/<name>?<color>" (the colour as #rrggbb or #aarrggbb, default black): the
// mapped SVG drawn in that colour at the requested size. An unmapped name gives an empty image and
// a warning.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr char kProviderId[] = "symbol";
    SymbolImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

}  // namespace parlendo
