#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QList>

#include <atspi/atspi-constants.h>

#include <optional>

namespace parlendo {

// An element's state set as GetState answers it: bit n of the word list is state n.
class AtspiStates {
public:
    static std::optional<AtspiStates> fromReply(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        AtspiStates states;
        reply.arguments().constFirst().value<QDBusArgument>() >> states.m_words;
        return states;
    }

    bool has(AtspiStateType state) const
    {
        const auto bit = uint(state);
        return uint(m_words.size()) > bit / 32 && (m_words.at(bit / 32) & (1u << (bit % 32)));
    }

private:
    QList<uint> m_words;
};

}  // namespace parlendo
