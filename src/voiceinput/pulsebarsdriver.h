#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <functional>

namespace parlendo {

// The level meter's clock: the bar heights (barHeight) for the current moment, refreshed 30 times
// a second while active and not at all otherwise; inactive bars are all 4 high. GUI thread only.
class PulseBarsDriver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(float rms READ rms WRITE setRms NOTIFY rmsChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY barCountChanged)
    Q_PROPERTY(bool ticking READ isTicking NOTIFY activeChanged)
    Q_PROPERTY(QVariantList heights READ heights NOTIFY heightsChanged)
public:
    static constexpr int kTickIntervalMs = 33;

    explicit PulseBarsDriver(QObject *parent = nullptr);

    float rms() const { return m_rms; }
    void setRms(float rms);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    int barCount() const { return m_barCount; }
    void setBarCount(int count);
    bool isTicking() const { return m_timer.isActive(); }
    QVariantList heights() const { return m_heights; }

    // Tests set the moment the bars are drawn for.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void rmsChanged();
    void activeChanged();
    void barCountChanged();
    void heightsChanged();

private:
    void refresh();

    QTimer m_timer;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    float m_rms = 0;
    bool m_active = false;
    int m_barCount = 0;
    QVariantList m_heights;
};

}  // namespace parlendo
