#pragma once

#include "interfacelanguage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace parlendo {

// One built-in local language model that corrects (translates, rewrites) recognised text. The
// settings keep only `id`; consumers turn it back into a record with find(). Lab models are not
// in this catalogue.
struct CorrectionModelInfo {
    QString id;
    QString name;
    QString languageFocus;  // Chinese label; shown when no localised one exists
    QString paramSize;
    QString ggufSize;
    QString mlxSize;  // "—" when there is no MLX form
    QString memory;
    QString description;  // Chinese; shown when no localised one exists
    bool recommended = false;
    QStringList suitableLanguages;  // whisperCode values the model suits
    bool supportsMLX = false;

    // The catalogue, in the order of every model list.
    static const QList<CorrectionModelInfo> &availableModels();
    // The record with exactly this id; else the first recommended record; else the first. Never fails.
    static CorrectionModelInfo find(const QString &id);

    // Where the GGUF file downloads from: the hub base chosen now (currentHubBaseURL(), read on
    // every call) followed by the model's path. Nothing for an id outside the catalogue.
    // Thread-safe.
    std::optional<QUrl> ggufDownloadURL() const;
    // The model hub repository of the MLX form; always a repository, also for ids it does not know.
    QString mlxRepoId() const;
};

// The localised focus label / description of a model id; `fallback` for an id without a key.
QString localizedCorrectionFocus(const QString &modelId, const QString &fallback, AppSupportedLocale locale);
QString localizedCorrectionDescription(const QString &modelId, const QString &fallback, AppSupportedLocale locale);

}  // namespace parlendo
