/*
 * Switches a stored MLX correction choice to llama.cpp when the given runtime reports itself
 * unavailable, then builds the note in the resolved interface language.
 */
#include "correction/mlxbackendfallback.h"

#include "correction/mlxruntime.h"
#include "settings/asrsettings.h"
#include "settings/interfacelanguage.h"
#include "settings/localization.h"

namespace parlendo {

std::optional<MlxFallbackNote> fallBackFromUnavailableMlx(ASRSettings &settings, const MLXRuntime &mlx)
{
    if (settings.correctionBackend() != CorrectionBackend::appleMlx || mlx.isAvailable())
        return std::nullopt;
    // Stored before the note is built; the next call then fails the appleMlx test above and
    // returns nothing.
    settings.setCorrectionBackend(CorrectionBackend::llamaCpp);
    const AppSupportedLocale locale = resolvedLocale(settings.interfaceLanguage());
    return MlxFallbackNote{localizedText(QStringLiteral("correction.mlx_fallback.title"), locale),
                           localizedText(QStringLiteral("correction.mlx_fallback.message"), locale),
                           localizedText(QStringLiteral("common.ok"), locale)};
}

}  // namespace parlendo
