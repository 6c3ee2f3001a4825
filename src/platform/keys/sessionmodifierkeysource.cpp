/*
 * Forwards the key signals of one source at a time: the X11 source at first, then, once a Wayland
 * session is entered, one of an ordered list of roads. Starting walks that list until a road
 * starts, and a road that later reports itself unbound is stopped and the walk resumes behind it.
 * Key choices and the own-keys flag go to every source, so whichever takes over is already set up.
 */
#include "platform/keys/sessionmodifierkeysource.h"

namespace parlendo {

SessionModifierKeySource::SessionModifierKeySource(std::unique_ptr<ModifierKeySource> x11Source, QObject *parent)
    : ModifierKeySource(parent), m_x11Source(std::move(x11Source))
{
    follow(m_x11Source.get());
}

SessionModifierKeySource::~SessionModifierKeySource() = default;

void SessionModifierKeySource::enterWaylandSession(Roads roads)
{
    // Read before stop(), which clears the wish to run. stop() in turn must precede m_wayland,
    // since current() would otherwise no longer name the X11 source.
    const bool running = m_wantRunning;
    stop();
    m_wayland = true;
    m_roads = std::move(roads);
    m_road = 0;
    for (auto &road : m_roads) {
        road->watchKeys(m_keyCodes);
        road->setOwnKeysSending(m_ownKeysSending);
    }
    if (running)
        start();
    else if (m_roads.empty())
        reportBinding({{}, kNoHotkeyRoad, {}});
}

ModifierKeySource *SessionModifierKeySource::current() const
{
    if (!m_wayland)
        return m_x11Source.get();
    // When every road failed, m_road equals the size (2 of 2, say) and there is no current source.
    return m_road < m_roads.size() ? m_roads[m_road].get() : nullptr;
}

void SessionModifierKeySource::follow(ModifierKeySource *source)
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (!source)
        return;
    // Key signals pass straight through; binding states take a detour so that a refusal can move
    // on to the next road.
    m_connections = {
        connect(source, &ModifierKeySource::modifiersChanged, this, &ModifierKeySource::modifiersChanged),
        connect(source, &ModifierKeySource::keyPressed, this, &ModifierKeySource::keyPressed),
        connect(source, &ModifierKeySource::bindingChanged, this, &SessionModifierKeySource::onBindingChanged),
    };
}

Result<void> SessionModifierKeySource::start()
{
    m_wantRunning = true;
    if (!m_wayland) {
        follow(m_x11Source.get());
        return m_x11Source->start();
    }
    if (ModifierKeySource *source = current(); source && source->isRunning())
        return {};
    Result<void> started = startFrom(m_road);
    if (!started)
        reportBinding({{}, kNoHotkeyRoad, {}});
    return started;
}

// A road that cannot even connect hands over to the next; the last one's failure is the answer.
Result<void> SessionModifierKeySource::startFrom(size_t road)
{
    Result<void> started =
        Error::make(QStringLiteral("keys.") + kNoHotkeyRoad, QStringLiteral("no key source in this desktop session"));
    for (m_road = road; m_road < m_roads.size(); ++m_road) {
        // Connected before start(), because a source may report its binding before start()
        // returns.
        follow(m_roads[m_road].get());
        started = m_roads[m_road]->start();
        if (started)
            return started;
    }
    follow(nullptr);
    return started;
}

void SessionModifierKeySource::stop()
{
    m_wantRunning = false;
    if (ModifierKeySource *source = current())
        source->stop();
}

bool SessionModifierKeySource::isRunning() const
{
    const ModifierKeySource *source = current();
    return source && source->isRunning();
}

quint32 SessionModifierKeySource::lastEventTime() const
{
    const ModifierKeySource *source = current();
    return source ? source->lastEventTime() : 0;
}

void SessionModifierKeySource::watchKeys(const QList<quint16> &keyCodes)
{
    if (keyCodes == m_keyCodes)
        return;
    m_keyCodes = keyCodes;
    m_x11Source->watchKeys(keyCodes);
    for (auto &road : m_roads)
        road->watchKeys(keyCodes);
}

void SessionModifierKeySource::setOwnKeysSending(bool sending)
{
    m_ownKeysSending = sending;
    m_x11Source->setOwnKeysSending(sending);
    for (auto &road : m_roads)
        road->setOwnKeysSending(sending);
}

// The desktop refused the keys or ended the binding: the next road, if there is one, tries.
void SessionModifierKeySource::onBindingChanged(const KeyBindingState &state)
{
    // Adding to m_road rather than subtracting from size() keeps an empty list from wrapping
    // around. In X11 this is 1 < 0, so the state is simply reported.
    if (!state.isBound() && m_road + 1 < m_roads.size()) {
        m_roads[m_road]->stop();
        if (startFrom(m_road + 1))
            return;
    }
    reportBinding(state);
}

}  // namespace parlendo
