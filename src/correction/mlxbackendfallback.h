#pragma once

#include <QString>

#include <optional>

namespace parlendo {

class ASRSettings;
class MLXRuntime;

// The note that tells the user their MLX correction now runs on llama.cpp, in the interface
// language.
struct MlxFallbackNote {
    QString title;
    QString message;
    QString button;
};

// Where mlx cannot run, a correction back end stored as MLX is stored as llama.cpp instead (the
// same models as GGUF files), so nothing offers MLX downloads that could never run; the note to
// show is returned. Nothing changes, and nothing is returned, otherwise. The stored choice no
// longer being MLX afterwards, the note comes once.
std::optional<MlxFallbackNote> fallBackFromUnavailableMlx(ASRSettings &settings, const MLXRuntime &mlx);

}  // namespace parlendo
