#pragma once

#include "platform/accessibility/linux/atspibus.h"

#include <QString>

#include <optional>

namespace parlendo {

// Asks an application itself which of its elements has the focus.
//
// Focus events are the cheap way to follow the focus, but an application that has just started
// sends none until it has learnt who listens, so the field it focused first is never announced.
// This walks the application's own tree instead: only its active window, only shown elements,
// never into containers that manage their descendants (long lists, tables), at most kMaxElements
// elements kMaxDepth deep, and it gives up once kBudgetMs have gone by.
//
// Qt Widgets report a widget focused whenever the widget it hands its focus to (its focus proxy)
// has it, so containers and buttons around a field report the focus too, ahead of the field in
// the walk: a focused element with text wins over the first focused one.
class AtspiFocusSearch {
public:
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxElements = 400;
    static constexpr int kBudgetMs = AtspiBus::kCallTimeoutMs;

    struct Found {
        QString service;
        QString path;
    };

    explicit AtspiFocusSearch(const AtspiBus &bus) : m_bus(bus) {}

    // The focused element of the application run by processId; nothing when it has none, does
    // not answer, or the walk runs out of time or elements.
    std::optional<Found> focusedElementOf(qint64 processId) const;

    // The top-level window that reports the active state, in any application but the process
    // skippedProcessId (ours: its bridge serves on our GUI thread); nothing when no window is
    // active or no application answers in time.
    std::optional<Found> activeWindow(qint64 skippedProcessId) const;

private:
    std::optional<QString> applicationOf(qint64 processId) const;
    std::optional<Found> focusedIn(const QString &service) const;
    bool holdsText(const Found &element) const;

    const AtspiBus &m_bus;
};

}  // namespace parlendo
