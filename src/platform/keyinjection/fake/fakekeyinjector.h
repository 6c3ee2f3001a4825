#pragma once

#include "platform/keyinjection/keyinjector.h"

#include <QStringList>

#include <functional>

namespace parlendo {

// Records every key event sent ("paste ctrl+v", "paste ctrl+shift+v", "backspace", "type X");
// windowClass plays the focused window. A target check
// answering false holds the key back and fails with keyinjection.target-left.
class FakeKeyInjector final : public KeyInjector {
public:
    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override
    {
        if (failure)
            return *failure;
        if (beforeKey)
            beforeKey();
        if (onTarget && !onTarget())
            return targetLeft();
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
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override
    {
        if (failure && typedBeforeFailure-- <= 0)
            return *failure;
        if (beforeKey)
            beforeKey();
        if (onTarget && !onTarget())
            return targetLeft();
        events << QStringLiteral("type ") + character;
        typed += character;
        return {};
    }
    bool canType(const QString &character) const override { return !untypeable.contains(character); }
    void startText(const QString &) override {}
    void finishText() override {}
    std::optional<QString> focusedWindowClass() override { return windowClass; }
    bool focusedWindowIsUnnamed() override { return windowUnnamed; }

    std::optional<QString> windowClass;
    bool windowUnnamed = false;
    std::function<void()> onPaste;  // e.g. the target fetching the clipboard
    // Runs right before a key's target check, where a real injector has just remapped a keycode.
    std::function<void()> beforeKey;
    // Set, every key event fails with it (typed characters after the first typedBeforeFailure).
    std::optional<Error> failure;
    int typedBeforeFailure = 0;
    QStringList untypeable;  // characters canType refuses
    QStringList events;
    QString typed;

private:
    static Error targetLeft() { return Error::make(QStringLiteral("keyinjection.target-left")); }
};

}  // namespace parlendo
