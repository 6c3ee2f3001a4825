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
// u"…"), Localizer.text("key" …) in QML, and a file's own helpers around them, such as
// `const auto text = [&](const char *key) { return localizedText(…); };` or a QML
// `function tr(key) { return Localizer.text(key) }`, called with a literal key.
QSet<QString> keysUsedIn(const QString &source)
{
    static const QString lookup = QStringLiteral(R"re(\b(?:localizedText|textKey|Localizer\.text)\s*\()re");
    static const QRegularExpression helper(
        QStringLiteral(R"re(\b(?:auto|QString|function)\s+(\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\([^)]*\)[^{;]*\{[^}]*)re")
        + lookup);
    QStringList lookups{QStringLiteral(R"re(\blocalizedText|\btextKey|\bLocalizer\.text)re")};
    for (const QRegularExpressionMatch &match : helper.globalMatch(source))
        lookups.append(QStringLiteral("\\b") + match.captured(1));
    const QRegularExpression call(QStringLiteral("(?:") + lookups.join(QLatin1Char('|'))
                                  + QStringLiteral(R"re()\s*\(\s*(?:QStringLiteral\s*\(\s*|u)?"([^"]+)")re"));
    QSet<QString> keys;
    for (const QRegularExpressionMatch &match : call.globalMatch(source))
        keys.insert(match.captured(1));
    return keys;
}

QSet<QString> keysUsedInSources()
{
    QSet<QString> keys;
    QDirIterator files(QStringLiteral(PARLENDO_SOURCE_DIR "/src"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            keys.unite(keysUsedIn(QString::fromUtf8(file.readAll())));
    }
    return keys;
}

// A key looked up through a helper of the file's own must not slip past the check.
TEST(StringTables, KeyScanSeesKeysLookedUpThroughLocalHelpers)
{
    const QString source = QStringLiteral(R"cpp(
    const auto text = [&](const char *key) {
        return localizedText(QString::fromLatin1(key), locale).replace(QStringLiteral("%@"), name);
    };
    const Texts texts{text("model_alert.title"), text("model_alert.later")};
    QString label(const QString &key) const { return localizedText(key, m_locale); }
    setText(label(QStringLiteral("sidebar.models")));
    showError(Error::make(QStringLiteral("history.read")));
)cpp") + QStringLiteral(R"qml(
    function tr(key) { return Localizer.text(key) }
    Label { text: tr("settings.title") }
)qml");
    EXPECT_EQ(keysUsedIn(source),
              (QSet<QString>{QStringLiteral("model_alert.title"), QStringLiteral("model_alert.later"),
                             QStringLiteral("sidebar.models"), QStringLiteral("settings.title")}));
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
