/*
 * Connects the correction service to the concrete back ends: the returned closure turns a back-end
 * type and model id into a new object that the caller owns. Both kinds of back end receive a
 * callable that rebuilds the prompt settings on demand. The closure holds references, so the
 * settings, runtime and machine info must outlive it.
 */
#include "correction/correctionbackendfactory.h"

#include "correction/llamacorrectionbackend.h"
#include "correction/mlxcorrectionbackend.h"
#include "settings/asrsettings.h"

namespace parlendo {

PromptSettings promptSettings(const ASRSettings &settings)
{
    PromptSettings prompt;
    prompt.fillerWordRemoval = settings.fillerWordRemoval();
    prompt.customDictionaryWords = settings.customDictionaryWords();
    prompt.translationTargetLang = settings.translationTargetLang();
    prompt.structuredOutputEnabled = settings.structuredOutputEnabled();
    prompt.structuredOutputUseCustom = settings.structuredOutputUseCustom();
    prompt.structuredOutputPrompt = settings.structuredOutputPrompt();
    return prompt;
}

TextCorrectionService::BackendFactory correctionBackendFactory(const ASRSettings &settings, MLXRuntime &runtime,
                                                               const MachineInfo &machine)
{
    return [&settings, &runtime, &machine](CorrectionBackend type,
                                           const QString &modelId) -> std::unique_ptr<CorrectionBackendProtocol> {
        // Runs promptSettings() again at each call, so a setting changed after the back end was
        // made shows up in the next read.
        auto readSettings = [&settings] { return promptSettings(settings); };
        switch (type) {
        case CorrectionBackend::llamaCpp:
            return std::make_unique<LlamaCorrectionBackend>(modelId, readSettings);
        case CorrectionBackend::appleMlx:
            return std::make_unique<MLXCorrectionBackend>(modelId, runtime, machine, readSettings);
        // Ends in the null pointer below, which the receiver must expect.
        case CorrectionBackend::disabled:
            break;
        }
        return nullptr;
    };
}

}  // namespace parlendo
