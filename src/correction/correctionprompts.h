#pragma once

#include "correction/prompttext.h"
#include "settings/sharedmodels.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace parlendo {

// The user's settings that shape a system prompt. Callers read them from the settings at the
// moment of each generation, so a change applies to the next one without a reload.
struct PromptSettings {
    bool fillerWordRemoval = false;
    QStringList customDictionaryWords;  // trimmed, non-empty, in stored order
    QString translationTargetLang;      // a translator-language value such as "英文"
    bool structuredOutputEnabled = false;
    bool structuredOutputUseCustom = false;
    QString structuredOutputPrompt;
};

// The chat format a model's family expects; decided by the catalogue entry the id resolves to.
enum class ChatFamily { llama3, gemma, chatML };
ChatFamily chatFamily(const QString &modelId);

struct PromptMessages {
    PromptText system;
    PromptText user;
};

// Every builder lower-cases the language code and compares it with two-letter codes exactly;
// "auto" and every code without a text of its own get the Chinese text. Builders are pure:
// everything a prompt depends on comes in through the arguments. Whatever the user typed,
// dictated or configured (dictionary words, the custom prompt, the translation target, the text,
// an application name) is a user segment; everything else is fixed.

// The strict correction prompt of a language.
QString baseCorrectionPrompt(const QString &languageCode);
// baseCorrectionPrompt("zh"), made once.
const QString &defaultCorrectionPrompt();

// The system prompt of a correction, translation or rewrite. `languageFocus` is the
// languageFocus of the model's catalogue entry.
PromptText buildSystemPrompt(const QString &languageFocus, const QString &languageCode, SessionMode mode,
                             SceneType scene, const PromptSettings &settings);
// `prompt` followed by the scene's paragraph in the code's language; unchanged for general.
PromptText sceneContextPrompt(const PromptText &prompt, const QString &languageCode, SceneType scene);
// The text itself, or for a rewrite with a non-blank source text the source and the instruction
// under their markers.
PromptText buildUserMessage(const QString &text, SessionMode mode, const std::optional<QString> &sourceText);
// A complete Llama 3 prompt ending with the assistant header.
PromptText llama3ChatTemplate(const PromptText &system, const PromptText &user);

// The scene-classifier prompt for an application name, wrapped in the chat format of the model's
// family (llama back end), or as system and user messages (MLX back end).
PromptText sceneClassifierPrompt(const QString &appName, const QString &modelId);
PromptMessages sceneClassifierMessages(const QString &appName, const QString &modelId);

}  // namespace parlendo
