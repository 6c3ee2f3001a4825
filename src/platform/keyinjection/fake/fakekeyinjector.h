#pragma once

#include "platform/keyinjection/keyinjector.h"

#include <QStringList>

#include <functional>

namespace parlendo {

// Records every key event asked for ("paste ctrl+v", "paste ctrl+shift+v", "backspace",
// "type X"); windowClass plays the focused window.
class FakeKeyInjector final : public KeyInjector {
public:
    Result<void> postPaste(PasteChord chord) override
    {
        events << (chord == PasteChord::control ? QStringLiteral("paste ctrl+v")
                                                : QStringLiteral("paste ctrl+shift+v"));
        if (onPaste)
            onPaste();
        return {};
    }
    Result<void> postBackspace() override
    {
        events << QStringLiteral("backspace");
        return {};
    }
    Result<void> typeCharacter(const QString &character) override
    {
        events << QStringLiteral("type ") + character;
        typed += character;
        return {};
    }
    std::optional<QString> focusedWindowClass() override { return windowClass; }

    std::optional<QString> windowClass;
    std::function<void()> onPaste;  // e.g. the target fetching the clipboard
    QStringList events;
    QString typed;
};

}  // namespace parlendo
