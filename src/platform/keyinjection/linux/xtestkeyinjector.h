#pragma once

#include "core/lifetimeguard.h"
#include "core/scheduler.h"
#include "platform/keyinjection/keyinjector.h"
#include "platform/keys/ownkeyevents.h"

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
// new mapping only when it handles the key, so mappings are rotated over several spare keycodes
// and put back kKeymapRestoreDelay after the last character, or when the injector goes.
//
// Every event sent is noted in `own`, so the key source of this process does not take our
// release and re-press of a held hotkey for the user's.
class XTestKeyInjector final : public KeyInjector {
public:
    static constexpr std::chrono::milliseconds kKeymapRestoreDelay{500};
    static constexpr int kMaxSpareKeycodes = 16;

    explicit XTestKeyInjector(Scheduler &scheduler, OwnKeyEvents &own = OwnKeyEvents::ofThisProcess());
    ~XTestKeyInjector() override;
    XTestKeyInjector(const XTestKeyInjector &) = delete;
    XTestKeyInjector &operator=(const XTestKeyInjector &) = delete;

    // Fail with keyinjection.no-display, keyinjection.no-xtest or keyinjection.no-keycode.
    Result<void> postPaste(PasteChord chord) override;
    Result<void> postBackspace() override;
    Result<void> typeCharacter(const QString &character) override;
    std::optional<QString> focusedWindowClass() override;

    // Whether spare keycodes are mapped right now (for tests: the layout is restored).
    bool hasTemporaryMappings() const { return !m_mapped.empty(); }

private:
    struct DisplayClose {
        void operator()(_XDisplay *display) const;
    };

    Result<void> ensureDisplay();
    std::optional<unsigned> keycodeFor(unsigned long keysym);
    std::optional<unsigned> mapSpare(unsigned long keysym);
    Result<void> sendChord(const std::vector<unsigned long> &keysyms);
    std::vector<unsigned> heldModifiers() const;
    void scheduleRestore();
    void restoreKeymap();

    Scheduler &m_scheduler;
    OwnKeyEvents &m_own;
    std::unique_ptr<_XDisplay, DisplayClose> m_display;
    std::vector<unsigned> m_spare;               // empty keycodes of the layout
    std::map<unsigned, unsigned long> m_mapped;  // spare keycode → keysym put there
    size_t m_nextSpare = 0;
    std::optional<Scheduler::TaskId> m_restoreTask;
    LifetimeGuard m_lifetime;
};

}  // namespace parlendo
