#pragma once

#include "platform/keyinjection/keyinjector.h"

#include <QStringList>

#include <functional>

namespace parlendo {

// Records every key event sent ("paste ctrl+v", "paste ctrl+shift+v", "backspace", "type X");
// windowClass plays the focused window.
class FakeKeyInjector final : public KeyInjector {
public:
    Result<void> postPaste(PasteChord chord) override
    {
        if (failure)
            return *failure;
        events << (chord == PasteChord::control ? QStringLiteral("paste ctrl+v")
                                                : QStringLiteral("paste ctrl+shift+v"));
        if (onPaste)
            onPaste();
        return {};
    }
    Result<void> postBackspace() override
    {
        if (failure)
            return *failure;
        events << QStringLiteral("backspace");
        return {};
    }
    Result<void> typeCharacter(const QString &character) override
    {
        if (failure && typedBeforeFailure-- <= 0)
            return *failure;
        events << QStringLiteral("type ") + character;
        typed += character;
        return {};
    }
    std::optional<QString> focusedWindowClass() override { return windowClass; }

    std::optional<QString> windowClass;
    std::function<void()> onPaste;  // e.g. the target fetching the clipboard
    // Set, every key event fails with it (typed characters after the first typedBeforeFailure).
    std::optional<Error> failure;
    int typedBeforeFailure = 0;
    QStringList events;
    QString typed;
};

}  // namespace parlendo
