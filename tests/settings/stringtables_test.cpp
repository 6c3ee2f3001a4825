// Every key the code or QML looks up must have a text in each of the seven string tables.
#include "settings/localization.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace parlendo {
namespace {

// The lookup forms: localizedText("key" …) and textKey("key") in C++ (also with QStringLiteral or
// u"…"), Localizer.text("key" …) in QML.
QSet<QString> keysUsedInSources()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"re((?:\blocalizedText|\btextKey|\bLocalizer\.text)\s*\(\s*(?:QStringLiteral\s*\(\s*|u)?"([^"]+)")re"));
    QSet<QString> keys;
    QDirIterator files(QStringLiteral(PARLENDO_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
            keys.insert(match.captured(1));
    }
    return keys;
}

TEST(StringTables, EveryKeyUsedHasATextInEveryLanguage)
{
    const QSet<QString> used = keysUsedInSources();
    ASSERT_GT(used.size(), 50) << "the key scan found too little; has the lookup form changed?";
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        const QHash<QString, QString> table = stringTable(locale);
        ASSERT_FALSE(table.isEmpty());
        for (const QString &key : used) {
            EXPECT_FALSE(table.value(key).trimmed().isEmpty()) << "missing: " << key.toStdString();
        }
    }
}

TEST(StringTables, AllTablesHoldTheSameKeys)
{
    const QHash<QString, QString> reference = stringTable(AppSupportedLocale::en);
    const QStringList expected = [&] {
        QStringList k = reference.keys();
        k.sort();
        return k;
    }();
    for (AppSupportedLocale locale : kAllAppSupportedLocales) {
        SCOPED_TRACE(rawValue(locale).toStdString());
        QStringList keys = stringTable(locale).keys();
        keys.sort();
        EXPECT_EQ(keys, expected);
    }
}

}  // namespace
}  // namespace parlendo
