#pragma once

#include "core/result.h"
#include "sharedmodels.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace parlendo {

class DefaultsStore;

// A model the user added in the lab: a Whisper model (ggml file) or a correction model (one GGUF
// file or an MLX folder). It becomes active when the engine's model id is set to "lab-" + id.
struct LabModelEntry {
    QString id;  // unique within its list; part of the file names below
    QString name;
    LabModelType type = LabModelType::whisper;
    QDateTime addedAt;
    std::optional<LabCorrectionFormat> correctionFormat;  // none for Whisper entries

    friend bool operator==(const LabModelEntry &, const LabModelEntry &) = default;

    // Where the entry's model lives, whatever its type: "<data>/models/ggml-lab-<id>.bin",
    // "<data>/correction-models/lab-<id>.gguf" and "<data>/correction-models/mlx-lab-<id>". The
    // folder is created when missing (a failure shows later, when the file is written). An id
    // that would not make a plain name inside that folder ("/", "..", NUL, too long) is refused.
    Result<QString> whisperFilePath() const;
    Result<QString> ggufFilePath() const;
    Result<QString> mlxDirectoryPath() const;

    // Whether the model is present: the ".bin" for Whisper, "config.json" inside the MLX folder
    // for format mlx, else the ".gguf" (an absent format counts as GGUF). False for a refused id.
    bool isDownloaded() const;
    // The bytes of the model file, or the sum over the MLX folder; none when it cannot be read,
    // the id is refused, or a folder's sum is zero.
    std::optional<qint64> sizeBytes() const;
};

// The two lists, each stored as JSON bytes (a data value) under its defaults key.
inline constexpr char kLabWhisperModelsKey[] = "lab_whisper_models";
inline constexpr char kLabCorrectionModelsKey[] = "lab_correction_models";

// Loading never fails. Elements that cannot be read are skipped, the others kept; when anything
// was unreadable, the stored value is first copied unchanged under "<key>.unreadable-<UTC time>"
// and a line is logged, so the next save cannot lose it.
QList<LabModelEntry> loadLabWhisperModels(DefaultsStore &store);
QList<LabModelEntry> loadLabCorrectionModels(DefaultsStore &store);
// Replace the whole stored list (the empty list is stored as "[]").
void saveLabWhisperModels(DefaultsStore &store, const QList<LabModelEntry> &entries);
void saveLabCorrectionModels(DefaultsStore &store, const QList<LabModelEntry> &entries);

// The JSON form: an array of {"id", "name", "type", "addedAt", "correctionFormat"?}, "addedAt" in
// seconds since 2001-01-01 00:00:00 UTC, an absent format left out.
QByteArray encodeLabModels(const QList<LabModelEntry> &entries);
struct DecodedLabModels {
    QList<LabModelEntry> entries;
    QStringList problems;  // one line per unreadable element, or for an unreadable whole
};
DecodedLabModels decodeLabModels(const QByteArray &json);

}  // namespace parlendo
