#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace parlendo {

class DefaultsStore;

// One row of the what's-new sheet. iconColor names a fixed colour ("purple", "blue", "orange",
// "green"), not a theme colour.
struct WhatsNewFeature {
    QUuid id;
    QString icon;  // symbol name
    QString iconColor;
    QString titleKey;
    QString descKey;
};

// The releases whose features the app presents once after an update, compiled in, and the rule
// that decides whether one is due: the first release in table order newer than the version last
// acknowledged under "whatsnew_last_shown_version" ("0.0.0" when absent).
struct WhatsNewRelease {
    static constexpr char kLastShownKey[] = "whatsnew_last_shown_version";

    QString version;
    QList<WhatsNewFeature> features;

    // Built once; every call returns the same list with the same ids.
    static const QList<WhatsNewRelease> &releases();

    // Compares dotted versions piece by piece. A piece counts only when it is an optional sign
    // and ASCII digits within the 64-bit range (no blanks, no suffix); other pieces are dropped
    // and the later ones move up. Missing pieces count 0; equal versions are not newer.
    static bool isNewerVersion(const QString &candidate, const QString &reference);
    static std::optional<WhatsNewRelease> firstNewerThan(const QString &version);
    static QString lastShownVersion(const DefaultsStore &defaults);
    static bool hasReleaseToShow(const DefaultsStore &defaults);
    static std::optional<WhatsNewRelease> releaseToShow(const DefaultsStore &defaults);
    // Stores the version of the release due now, if any (the continue button).
    static void markShown(DefaultsStore &defaults);
};

}  // namespace parlendo
