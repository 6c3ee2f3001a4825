#pragma once

// Doubles of what the final-text pipeline reaches: its settings, the punctuation model and the
// correction. Answers that come later in the real services come when the test says so.

#include "correction/textcorrector.h"
#include "recognition/punctuationrestorer.h"
#include "session/insertion/finaltextsettings.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace parlendo {

struct FakeFinalTextSettings final : FinalTextSettings {
    ASRProviderType provider() const override { return providerValue; }
    bool punctuationEnabled() const override { return punctuation; }
    bool typewriterOutputEnabled() const override { return typewriter; }
    AppSupportedLocale interfaceLocale() const override { return locale; }

    ASRProviderType providerValue = ASRProviderType::senseVoice;
    bool punctuation = false;
    bool typewriter = false;
    AppSupportedLocale locale = AppSupportedLocale::en;
};

// Loads and punctuates at once: appends `mark` to the text.
struct FakePunctuationRestorer final : PunctuationRestorer {
    bool isModelPresent() const override { return modelPresent; }
    void load(std::function<void(Result<void>)> done) override
    {
        ++loads;
        if (loadError)
            done(*loadError);
        else
            done(Result<void>());
    }
    void addPunctuation(const QString &text, std::function<void(QString)> done) override { done(text + mark); }

    bool modelPresent = false;
    std::optional<Error> loadError;
    QString mark = QStringLiteral("。");
    int loads = 0;
};

// Answers through `rewrite` (the identity by default), at once unless `holdAnswers` is set; held
// answers wait in `pending` for release().
struct FakeTextCorrector final : TextCorrector {
    void correct(const QString &text, SessionMode mode, SceneType scene, const std::optional<QString> &, Log log,
                 Completion done) override
    {
        asked << text;
        modes.push_back(mode);
        scenes.push_back(scene);
        if (!logLine.isEmpty())
            log(logLine);
        QString answer = rewrite ? rewrite(text) : text;
        if (holdAnswers)
            pending.push_back([done = std::move(done), answer] { done(answer); });
        else
            done(answer);
    }
    void release()
    {
        for (auto &answer : std::exchange(pending, {}))
            answer();
    }

    std::function<QString(const QString &)> rewrite;
    QString logLine;
    bool holdAnswers = false;
    QStringList asked;
    std::vector<SessionMode> modes;
    std::vector<SceneType> scenes;
    std::vector<std::function<void()>> pending;
};

}  // namespace parlendo
