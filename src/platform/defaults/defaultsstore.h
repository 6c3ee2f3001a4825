#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace parlendo {

// The application's key-value preferences, kept as typed values like a property list:
// bool, qint64, double, QString, QByteArray (data), QDateTime (date), QVariantList (array)
// and QVariantMap (dictionary), nested freely. Every read and write is immediate in memory;
// persistence, where there is any, happens later and never blocks the caller.
// Used from the GUI thread only.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored value whatever its kind; an invalid QVariant when the key is absent.
    virtual QVariant object(const QString &key) const = 0;
    // Stores a value of one of the kinds above (other integer types are kept as qint64).
    // An invalid QVariant removes the key.
    virtual void setObject(const QString &key, const QVariant &value) = 0;
    virtual void removeObject(const QString &key) = 0;
    virtual QStringList keys() const = 0;

    bool contains(const QString &key) const { return object(key).isValid(); }

    // Typed reads with the conversions of a property-list store:
    // text: a stored text, or a number as its text; nothing for any other kind or an absent key.
    std::optional<QString> string(const QString &key) const;
    // Boolean: a bool; a number is true when not zero; a text when it reads "true"/"yes" or a non-zero
    // number; anything else, and an absent key, false.
    bool boolValue(const QString &key) const;
    // Integer: a number (doubles truncated), a bool as 0/1, a text holding a number; else 0, also
    // for a number no qint64 holds (NaN, infinities, beyond ±2^63).
    qint64 integer(const QString &key) const;
    // Double: a number, a bool as 0/1, a text holding a number; else 0, also for NaN and infinities.
    double doubleValue(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QVariantList> array(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;

    void setString(const QString &key, const QString &v) { setObject(key, v); }
    void setBool(const QString &key, bool v) { setObject(key, v); }
    void setInteger(const QString &key, qint64 v) { setObject(key, v); }
    void setDouble(const QString &key, double v) { setObject(key, v); }

    // True for every integer kind (the store itself keeps integers as qint64).
    static bool isInteger(const QVariant &value);
    // True when the value is of a kind the store keeps (recursively for arrays and dictionaries)
    // and can be written as it reads back: not a double that is not finite, not a date whose UTC
    // form falls outside the years 1 to 9999. Stores refuse everything else, so that what they
    // write is always what they can load.
    static bool isStorable(const QVariant &value);
    static bool isWritableDate(const QDateTime &date);
    // The value with every integer kind widened to qint64; the form the store keeps.
    static QVariant normalized(const QVariant &value);

    // Where the stored defaults went when they were found damaged at start: kept aside under this
    // path while the store started empty. Offered once; nothing afterwards, nor when they were
    // sound or absent.
    std::optional<QString> takeMovedAsidePath() { return std::exchange(m_movedAsidePath, std::nullopt); }

signals:
    void valueChanged(const QString &key);

protected:
    void reportMovedAside(const QString &path) { m_movedAsidePath = path; }

private:
    std::optional<QString> m_movedAsidePath;
};

}  // namespace parlendo
