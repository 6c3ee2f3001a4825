#pragma once

#include "platform/defaults/defaultsstore.h"

#include <QMap>

namespace parlendo {

// Defaults kept in memory only; counts writes so tests can tell "written again" from "untouched".
class FakeDefaultsStore final : public DefaultsStore {
public:
    using DefaultsStore::DefaultsStore;

    QVariant object(const QString &key) const override { return m_values.value(key); }
    void setObject(const QString &key, const QVariant &value) override
    {
        if (!value.isValid()) {
            removeObject(key);
            return;
        }
        if (!isStorable(value))
            return;  // as the real store refuses it
        m_values.insert(key, normalized(value));
        ++m_writeCount[key];
        emit valueChanged(key);
    }
    void removeObject(const QString &key) override
    {
        if (m_values.remove(key) > 0)
            emit valueChanged(key);
        ++m_writeCount[key];
    }
    QStringList keys() const override { return m_values.keys(); }
    // As if a damaged file had been kept aside under `path` at start.
    using DefaultsStore::reportMovedAside;

    int writeCount(const QString &key) const { return m_writeCount.value(key); }
    int totalWrites() const
    {
        int n = 0;
        for (int c : m_writeCount)
            n += c;
        return n;
    }

private:
    QMap<QString, QVariant> m_values;
    QMap<QString, int> m_writeCount;
};

}  // namespace parlendo
