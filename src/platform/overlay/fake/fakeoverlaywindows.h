#pragma once

#include "platform/overlay/overlaywindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <stdexcept>

namespace parlendo {

// A panel that only remembers: its state, and every call in order ("show", "hide", "geometry",
// "mask", "content", "keepComposited"; opacity changes are left out of the log, being many per fade).
// A QObject so that FakeOverlayWindows' view of it is guarded: its owner may destroy it at any time.
class FakeOverlayWindow final : public QObject, public OverlayWindow {
public:
    explicit FakeOverlayWindow(OverlayInput input) : m_input(input) {}

    void setContent(const QUrl &source, const QVariantMap &properties) override
    {
        m_source = source;
        m_properties = properties;
        m_calls.append(QStringLiteral("content"));
    }
    void setGeometry(const QRect &geometry) override
    {
        m_geometry = geometry;
        m_calls.append(QStringLiteral("geometry"));
    }
    QRect geometry() const override { return m_geometry; }
    void setContentOpacity(qreal opacity) override { m_opacity = opacity; }
    qreal contentOpacity() const override { return m_opacity; }
    void setMask(const QRegion &region) override
    {
        m_mask = region;
        m_calls.append(QStringLiteral("mask"));
    }
    void keepComposited() override { m_calls.append(QStringLiteral("keepComposited")); }
    void showAndRaise() override
    {
        m_visible = true;
        m_calls.append(QStringLiteral("show"));
    }
    void hide() override
    {
        m_visible = false;
        m_calls.append(QStringLiteral("hide"));
    }
    bool isVisible() const override { return m_visible; }

    OverlayInput input() const { return m_input; }
    QUrl source() const { return m_source; }
    QVariantMap properties() const { return m_properties; }
    QRegion mask() const { return m_mask; }
    const QStringList &calls() const { return m_calls; }

private:
    OverlayInput m_input;
    QUrl m_source;
    QVariantMap m_properties;
    QRect m_geometry;
    qreal m_opacity = 1;
    QRegion m_mask;
    bool m_visible = false;
    QStringList m_calls;
};

// Hands out fake panels and keeps a guarded view of each (owned by whoever asked for it).
class FakeOverlayWindows final : public OverlayWindows {
public:
    std::unique_ptr<OverlayWindow> create(OverlayInput input) override
    {
        auto window = std::make_unique<FakeOverlayWindow>(input);
        m_created.append(window.get());
        return window;
    }
    // Every panel handed out, in order; one its owner has destroyed since reads as null.
    const QList<QPointer<FakeOverlayWindow>> &created() const { return m_created; }
    // The panel handed out `index`-th; throws (failing the test that reads it) once it is destroyed.
    FakeOverlayWindow &live(qsizetype index) const
    {
        FakeOverlayWindow *window = m_created.at(index);
        if (!window)
            throw std::logic_error("the overlay panel read was destroyed by its owner");
        return *window;
    }

private:
    QList<QPointer<FakeOverlayWindow>> m_created;
};

}  // namespace parlendo
