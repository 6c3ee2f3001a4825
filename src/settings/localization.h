#pragma once

#include "interfacelanguage.h"
#include "sharedmodels.h"

#include <QDate>
#include <QHash>
#include <QString>

namespace parlendo {

// Marks a literal as a string-table key where it is not passed straight to localizedText (key
// tables, for instance), so the key-coverage test finds it.
constexpr const char *textKey(const char *key) { return key; }

// The text of a key in a locale's string table. A key the table lacks, or a table that cannot be
// read, shows as the key itself. Tables load once per locale and stay for the process; thread-safe.
QString localizedText(const QString &key, AppSupportedLocale locale);

// The whole string table of a locale (empty when it cannot be read).
QHash<QString, QString> stringTable(AppSupportedLocale locale);

// The naming functions of the shared enumerations: each looks up the key its case selects.
QString localizedName(AppInterfaceLanguage language, AppSupportedLocale locale);
QString localizedName(ASRProviderType provider, AppSupportedLocale locale);
QString localizedSubtitle(ASRProviderType provider, AppSupportedLocale locale);
QString localizedSubtitle(CorrectionBackend backend, AppSupportedLocale locale);
QString localizedName(AppearanceMode mode, AppSupportedLocale locale);
QString localizedName(OverlayIndicatorStyle style, AppSupportedLocale locale);
QString localizedDescription(OverlayIndicatorStyle style, AppSupportedLocale locale);
QString localizedTitle(SidebarItem item, AppSupportedLocale locale);
// Built in code: "Fn" for fn in every locale, else the side word followed directly by the symbol.
QString localizedLabel(HotkeyType hotkey, AppSupportedLocale locale);
// The text of a hotkey choice in pickers: "Fn", else the side word followed directly by the key's
// symbol and its name on this desktop ("⌘ Super", "⌃ Ctrl", "⌥ Alt"; the names stay English).
QString hotkeyOptionLabel(HotkeyType hotkey, AppSupportedLocale locale);

enum class CountUnit { times, records, entries, people, characters };
QString localizedUnit(CountUnit unit, AppSupportedLocale locale);
// The number in plain decimal digits (sign kept, no grouping), a blank for en/fr/de/es and none
// for zh-Hans/ja/ko, then the unit word.
QString localizedCount(qint64 count, CountUnit unit, AppSupportedLocale locale);

// A byte count the way file sizes are shown, in decimal units (1 KB = 1000 bytes): English
// "Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "1.05 GB"; the other languages use their
// own words for zero and bytes, their unit letters (French "Ko", "Mo") and decimal sign.
QString fileSizeText(qint64 bytes, AppSupportedLocale locale);

// Translate a fixed text; any text outside their table comes back unchanged.
QString localizedSessionState(const QString &stateRawValue, AppSupportedLocale locale);
QString localizedTargetLanguage(const QString &targetName, AppSupportedLocale locale);
QString localizedWhisperSpeed(const QString &speedLabel, AppSupportedLocale locale);
// By Whisper model id; any other id gives the fallback unchanged.
QString localizedWhisperDescription(const QString &modelId, const QString &fallback, AppSupportedLocale locale);

// The side word of a hotkey label, its trailing blank included where the language has one.
QString hotkeySideLabel(bool isRight, AppSupportedLocale locale);

// Sentences built around a key name (a hotkey label).
QString tryHoldingHint(const QString &keyName, AppSupportedLocale locale);
QString holdKeyLabel(const QString &keyName, AppSupportedLocale locale);
QString historyEmptyHint(const QString &keyName, AppSupportedLocale locale);

// The short month name of a date in the locale ("MMM").
QString monthAbbreviation(const QDate &date, AppSupportedLocale locale);

}  // namespace parlendo
