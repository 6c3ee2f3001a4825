#pragma once

#include "interfacelanguage.h"

#include <QList>
#include <QString>

namespace parlendo {

// One spoken language the user can choose for recognition. The settings keep only `id`; every
// consumer turns it back into a record with find().
struct RecognitionLanguage {
    QString id;           // stored in the settings; the identity in lists
    QString appleLocale;  // locale identifier for locale-based recognisers
    QString whisperCode;  // language code for the local engines and correction ("auto": detect)
    QString displayName;  // the name in its own language
    QString flag;         // emoji

    // The catalogue, in picker order.
    static const QList<RecognitionLanguage> &all();
    // The record with exactly this id; the Simplified Chinese record for anything else (an unknown
    // id, the empty text, a different letter case). Never fails.
    static RecognitionLanguage find(const QString &id);

    // The name in an interface locale; displayName for an id outside the catalogue.
    QString localizedName(AppSupportedLocale locale) const;

    friend bool operator==(const RecognitionLanguage &, const RecognitionLanguage &) = default;
};

size_t qHash(const RecognitionLanguage &language, size_t seed = 0);

}  // namespace parlendo
