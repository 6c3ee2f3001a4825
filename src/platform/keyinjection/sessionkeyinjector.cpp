/*
 * Forwards each key call to one of two owned injectors, chosen anew per call from where the focus
 * is at that moment. Until enterWaylandSession() is called the choice is fixed to the X11 road;
 * afterwards the focus callback decides. Either road may be null, and then sending yields an error
 * and queries yield a negative or empty answer.
 */
#include "platform/keyinjection/sessionkeyinjector.h"

namespace parlendo {
namespace {

Error noRoad()
{
    return Error::make(SessionKeyInjector::kNoRoad,
                       QStringLiteral("this desktop session offers no way to send keys to the window in front"));
}

}  // namespace

SessionKeyInjector::SessionKeyInjector(std::unique_ptr<KeyInjector> x11Road, X11WindowFocused x11WindowFocused)
    : m_x11Road(std::move(x11Road)),
      m_x11WindowFocused(std::move(x11WindowFocused))
{}

void SessionKeyInjector::enterWaylandSession(std::unique_ptr<KeyInjector> road, FrontApplication frontApplication,
                                             FrontNaming naming)
{
    m_wayland = true;
    m_waylandRoad = std::move(road);
    m_frontApplication = std::move(frontApplication);
    m_naming = naming;
}

KeyInjector *SessionKeyInjector::roadInFront() const
{
    // The order matters: outside a Wayland session the focus callback is not called at all.
    if (!m_wayland || m_x11WindowFocused())
        return m_x11Road.get();
    // Null when the session was entered without a road; callers check for it.
    return m_waylandRoad.get();
}

Result<void> SessionKeyInjector::postPaste(PasteChord chord, const TargetCheck &onTarget)
{
    KeyInjector *road = roadInFront();
    return road ? road->postPaste(chord, onTarget) : noRoad();
}

Result<void> SessionKeyInjector::postBackspace()
{
    KeyInjector *road = roadInFront();
    return road ? road->postBackspace() : noRoad();
}

Result<void> SessionKeyInjector::typeCharacter(const QString &character, const TargetCheck &onTarget)
{
    KeyInjector *road = roadInFront();
    return road ? road->typeCharacter(character, onTarget) : noRoad();
}

bool SessionKeyInjector::canType(const QString &character) const
{
    const KeyInjector *road = roadInFront();
    return road && road->canType(character);
}

// A text may start under one road and, the focus having moved, end under the other: both hear
// of it, so neither keeps a key held.
void SessionKeyInjector::startText(const QString &text)
{
    // Goes to both roads without asking for the focus, unlike the key calls.
    for (KeyInjector *road : {m_x11Road.get(), m_waylandRoad.get()}) {
        if (road)
            road->startText(text);
    }
}

void SessionKeyInjector::finishText()
{
    for (KeyInjector *road : {m_x11Road.get(), m_waylandRoad.get()}) {
        if (road)
            road->finishText();
    }
}

// The Wayland roads speak to the compositor as a keyboard, and no compositor tells a keyboard
// which window it types into.
std::optional<QString> SessionKeyInjector::focusedWindowClass()
{
    KeyInjector *road = roadInFront();
    std::optional<QString> windowClass = road ? road->focusedWindowClass() : std::nullopt;
    // A missing Wayland road still gets here, so the application in front can be named even where
    // no key can reach it. An X11 window without a class stays unnamed rather than taking the
    // session's name.
    if (!windowClass && road != m_x11Road.get() && m_frontApplication)
        windowClass = m_frontApplication();
    return windowClass;
}

bool SessionKeyInjector::focusedWindowIsUnnamed()
{
    // Under compositor naming this is false even when no class is found; under accessibilityOnly a
    // native window counts as unnamed once both its road and m_frontApplication have returned
    // nothing.
    return m_wayland && m_naming == FrontNaming::accessibilityOnly && roadInFront() != m_x11Road.get()
           && !focusedWindowClass();
}

}  // namespace parlendo
