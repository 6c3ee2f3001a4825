#pragma once

#include <QString>

namespace parlendo {

// Where correction models live: "<data dir>/correction-models", a GGUF model as the file
// "<id>.gguf", an MLX model as the folder "mlx-<id>" (present once it holds "config.json").
// Stateless; GUI thread (the downloaders write there on the same thread).
//
// An id is one file-name component. An id that is empty, ".", "..", or holds "/" or a NUL
// names no model: presence tests answer false and deletes remove nothing, so an id from outside
// can never reach beyond the folder.

// True when `id` can name a model.
bool isValidCorrectionModelId(const QString &id);

// The folder, created with its parents on every call; a failure to create is ignored and the
// path is returned all the same.
QString correctionModelsDirectory();

// The paths of a model of `id`; empty for an id that names no model.
QString ggufModelPath(const QString &id);
QString mlxModelPath(const QString &id);

// Presence by path only: anything at "<id>.gguf" (a directory too); "mlx-<id>/config.json".
bool isGGUFModelDownloaded(const QString &id);
bool isMLXModelDownloaded(const QString &id);

// Remove the model's file (or whatever bears its name) / its whole folder. Never fail towards
// the caller; answer whether something was removed.
bool deleteGGUFModel(const QString &id);
bool deleteMLXModel(const QString &id);

}  // namespace parlendo
