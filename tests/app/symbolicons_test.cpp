// Every symbol name a view uses has an icon of the bundled set.
#include "app/sidebarmodel.h"
#include "app/symbolicons.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The forms a symbol name takes in the sources: `symbol: "name"` (or any property whose name ends
// in "Symbol") and Theme.symbol("name", …) in QML, and the sidebar's row table in C++.
QSet<QString> symbolsUsed()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re((?:\b\w*[sS]ymbol\s*:|Theme\.symbol\s*\()\s*"([^"]+)")re"));
    QSet<QString> names;
    QDirIterator files(QStringLiteral(PARLENDO_SOURCE_DIR "/src"), {"*.qml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QRegularExpressionMatch &match : pattern.globalMatch(QString::fromUtf8(file.readAll())))
            names.insert(match.captured(1));
    }
    for (SidebarItem item : kAllSidebarItems) {
        for (const char *state : {"Idle", "Recording", "Armed", "Finalizing"})
            names.insert(sidebarRowLook(item, QLatin1String(state), Qt::black).symbol);
    }
    names.insert(QStringLiteral("mic.fill"));  // the tray icon
    return names;
}

TEST(SymbolIcons, EverySymbolUsedIsMapped)
{
    const QSet<QString> used = symbolsUsed();
    ASSERT_GT(used.size(), 10) << "the symbol scan found too little; has the form changed?";
    for (const QString &name : used)
        EXPECT_TRUE(symbolIconFile(name).has_value()) << "unmapped symbol: " << name.toStdString();
}

TEST(SymbolIcons, EveryMappedIconIsBundledAndDrawsInItsColour)
{
    SymbolImageProvider provider;
    for (const QString &name : mappedSymbols()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QFile::exists(symbolIconResource(*symbolIconFile(name))));
        const QImage image = provider.requestImage(name + QStringLiteral("?#ff0000"), nullptr, QSize(32, 32));
        ASSERT_EQ(image.size(), QSize(32, 32));
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y) {
            for (int x = 0; x < image.width() && !red; ++x)
                red = image.pixelColor(x, y) == QColor(Qt::red);
        }
        EXPECT_TRUE(red);
    }
    EXPECT_TRUE(provider.requestImage(QStringLiteral("no.such.symbol"), nullptr, QSize(16, 16)).isNull());
}

}  // namespace
}  // namespace parlendo
