/*
 * Finds the release to present by comparing the stored version with a compiled-in table, and
 * acknowledges it by storing that release's version, which moves the next lookup past it. The
 * store is read again on each query; only the table is kept. Versions are compared as lists of
 * numbers, not as text.
 */
#include "updates/whatsnewrelease.h"

#include "platform/defaults/defaultsstore.h"
#include "settings/localization.h"

#include <QRegularExpression>

namespace parlendo {

namespace {

QList<WhatsNewRelease> buildReleases()
{
    // Titles and descriptions stay keys here, so the table does not depend on the language in use
    // when it is built. The ids are random and differ from one run to the next.
    auto feature = [](const char *icon, const char *color, const char *titleKey, const char *descKey) {
        return WhatsNewFeature{QUuid::createUuid(), QString::fromLatin1(icon), QString::fromLatin1(color),
                               QString::fromLatin1(titleKey), QString::fromLatin1(descKey)};
    };
    return {WhatsNewRelease{
        QStringLiteral("1.0.1"),
        {
            feature("sparkles", "purple", textKey("whatsnew.1_0_3.correction.title"),
                    textKey("whatsnew.1_0_3.correction.desc")),
            feature("waveform.badge.mic", "blue", textKey("whatsnew.1_0_3.vad.title"),
                    textKey("whatsnew.1_0_3.vad.desc")),
            feature("textformat.abc", "orange", textKey("whatsnew.1_0_3.filler.title"),
                    textKey("whatsnew.1_0_3.filler.desc")),
            feature("keyboard", "green", textKey("whatsnew.1_0_3.hotkey.title"), textKey("whatsnew.1_0_3.hotkey.desc")),
        },
    }};
}

// QString::toLongLong takes surrounding blanks, so the form is matched first.
QList<qint64> versionNumbers(const QString &version)
{
    // \z matches only at the very end, where $ would also accept a trailing line feed.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    QList<qint64> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!integer.match(piece).hasMatch())
            continue;
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        // The form can match and the number still be too large for 64 bits; such a piece is
        // dropped. "1.beta.3" gives {1, 3} and so compares like "1.3".
        if (ok)
            numbers.append(number);
    }
    return numbers;
}

}  // namespace

const QList<WhatsNewRelease> &WhatsNewRelease::releases()
{
    static const QList<WhatsNewRelease> table = buildReleases();
    return table;
}

bool WhatsNewRelease::isNewerVersion(const QString &candidate, const QString &reference)
{
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(reference);
    // The first differing piece decides: "1.0.10" is newer than "1.0.9" because 10 > 9. The
    // shorter list is filled up with zeros, so "1.0" and "1.0.0" run through the loop and come out
    // equal.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

std::optional<WhatsNewRelease> WhatsNewRelease::firstNewerThan(const QString &version)
{
    // The scan stops at the first match, so the order of the table decides which release is shown
    // when several are newer.
    for (const WhatsNewRelease &release : releases()) {
        if (isNewerVersion(release.version, version))
            return release;
    }
    return std::nullopt;
}

QString WhatsNewRelease::lastShownVersion(const DefaultsStore &defaults)
{
    // The fallback covers only an absent value. A stored empty text has no pieces and compares
    // like "0.0.0" anyway.
    return defaults.string(QString::fromLatin1(kLastShownKey)).value_or(QStringLiteral("0.0.0"));
}

bool WhatsNewRelease::hasReleaseToShow(const DefaultsStore &defaults)
{
    return firstNewerThan(lastShownVersion(defaults)).has_value();
}

std::optional<WhatsNewRelease> WhatsNewRelease::releaseToShow(const DefaultsStore &defaults)
{
    return firstNewerThan(lastShownVersion(defaults));
}

void WhatsNewRelease::markShown(DefaultsStore &defaults)
{
    if (std::optional<WhatsNewRelease> release = releaseToShow(defaults))
        defaults.setString(QString::fromLatin1(kLastShownKey), release->version);
}

}  // namespace parlendo
