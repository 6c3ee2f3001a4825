#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace parlendo {

// One downloadable Whisper model (a ggml file), as the model manager lists it.
struct WhisperModelInfo {
    QString id;  // also the middle of the file name "ggml-<id>.bin"
    QString name;
    QString size;      // download size as shown
    QString accuracy;  // a row of stars
    QString speed;
    QString memory;  // when loaded
    QString description;
    bool recommended = false;
    // A full address that replaces the default one; built from the main site at each call, so it
    // follows a run-time change of the hub address.
    std::optional<QString> customDownloadURL;
    // Whisper language codes the model is made for; empty: every language.
    QStringList suitableLanguages;
};

// The seven catalogue models, in display order.
std::vector<WhisperModelInfo> whisperAvailableModels();
std::optional<WhisperModelInfo> findWhisperModel(const QString &id);

// Where model `id` downloads from: the catalogue's own address, else the default repository
// ("<main site>/tresholm/whisper.cpp/resolve/main/ggml-<id>.bin"); either way rewritten for the
// host the probe chose. Any id goes (lab models too); whether it is usable is checked elsewhere.
QString whisperDownloadAddress(const QString &id);

// Whether `id` can name a model file inside the models folder: not empty, at most 200 characters,
// no '/', backslash, NUL or line break, not starting with a dot (so no "..").
bool isValidWhisperModelId(const QString &id);

}  // namespace parlendo
