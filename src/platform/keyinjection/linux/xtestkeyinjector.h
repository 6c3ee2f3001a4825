#pragma once

#include "platform/keyinjection/keyinjector.h"
#include "platform/keyinjection/keysequence.h"
#include "platform/keyinjection/sparekeycodes.h"
#include "platform/keys/ownkeyevents.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;

namespace parlendo {

// Key events through the X11 XTEST extension, on an X connection of its own (the display named
// by DISPLAY, opened on first use and reopened after a failure).
//
// A character no key of the layout produces unshifted is typed on a spare keycode (one the
// layout leaves empty), mapped to the character's keysym for the key press. The target reads the
// mapping only when it handles the key, so a spare keeps its character until a later text needs
// the spare, or until the injector goes (see SpareKeycodes).
//
// Every event sent is noted in `own`, so the key source of this process does not take our
// release and re-press of a held hotkey for the user's. While a key source listens, `own` also
// tells which modifiers the user still holds: only those are pressed again after our keys, and a
// key our device holds is released as soon as the user lets go of it.
class XTestKeyInjector final : public KeyInjector {
public:
    // Moments in the sending of one key, for tests that act at an exact point.
    enum class Stage {
        keymapChanged,  // a spare keycode was just mapped for the key
        beforeKey,      // the key's events go out next (before the target check)
        targetChecked,  // the target check passed; the events go out next
        afterChord,     // the key went down and up; the modifiers released for it are still up
    };
    using StageHook = std::function<void(Stage)>;

    explicit XTestKeyInjector(OwnKeyEvents &own = OwnKeyEvents::ofThisProcess());
    ~XTestKeyInjector() override;
    XTestKeyInjector(const XTestKeyInjector &) = delete;
    XTestKeyInjector &operator=(const XTestKeyInjector &) = delete;

    // Fail with keyinjection.no-display, keyinjection.no-xtest, keyinjection.no-keycode (also
    // when every spare carries another character of the text) or keyinjection.target-left.
    Result<void> postPaste(PasteChord chord, const TargetCheck &onTarget) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character, const TargetCheck &onTarget) override;
    void startText(const QString &text) override;
    void finishText() override;
    std::optional<QString> focusedWindowClass() override;

    // The spare keycodes mapped right now, each with the keysym it carries (for tests).
    const std::map<unsigned, unsigned long> &temporaryMappings() const { return m_spares.borrowed(); }
    void setStageHook(StageHook hook) { m_stageHook = std::move(hook); }

private:
    struct DisplayClose {
        void operator()(_XDisplay *display) const;
    };

    Result<void> ensureDisplay();
    std::optional<unsigned> keycodeFor(unsigned long keysym, bool *remapped);
    Result<void> sendChord(const std::vector<unsigned long> &keysyms, const TargetCheck &onTarget);
    std::vector<unsigned> heldModifiers() const;
    std::vector<unsigned> stillHeldByUser(const std::vector<unsigned> &released) const;
    std::optional<std::vector<unsigned>> sendWithServerHeld(const std::vector<unsigned> &chord,
                                                            std::optional<unsigned long> focusBefore);
    void sendAll(const std::vector<KeyEvent> &events);
    unsigned long inputFocus() const;
    void send(unsigned keycode, bool press);
    void releaseOurKey(unsigned keycode);
    void restoreKeymap();
    void reach(Stage stage);

    OwnKeyEvents &m_own;
    std::unique_ptr<_XDisplay, DisplayClose> m_display;
    SpareKeycodes m_spares;
    StageHook m_stageHook;
};

}  // namespace parlendo
