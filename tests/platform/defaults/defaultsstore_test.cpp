/*
 * Stores single values in a fake store and checks what each typed read makes of them. The two
 * table tests give each row a fresh store and the one key k, so rows cannot affect each other. The
 * other tests check which kinds survive storage unchanged, which are widened, and which are
 * refused before they are stored.
 */
#include "platform/defaults/fake/fakedefaultsstore.h"

#include <QDateTime>
#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

#include <limits>

using namespace parlendo;

// The typed reads convert the way a property-list store does; settings loading depends on it.
TEST(DefaultsStore, TypedReadsConvertLikeAPropertyListStore)
{
    // text is nullopt where the string read must report that there is no text; the boolean and
    // integer reads have no such state and answer false and 0.
    struct Case {
        const char *name;
        QVariant stored;
        std::optional<QString> text;
        bool boolean;
        qint64 integer;
    };
    // The three reads judge a value separately: "YES" is true yet reads 0 as an integer, a stored
    // true reads 1 but has no text, and 2.9 loses its fraction and reads 2.
    const Case cases[] = {
        {"absent", QVariant(), std::nullopt, false, 0},
        {"text", QStringLiteral("深色"), QStringLiteral("深色"), false, 0},
        {"text true", QStringLiteral("YES"), QStringLiteral("YES"), true, 0},
        {"text number", QStringLiteral("42"), QStringLiteral("42"), true, 42},
        {"bool", true, std::nullopt, true, 1},
        {"integer", QVariant::fromValue<qint64>(7), QStringLiteral("7"), true, 7},
        {"double", 2.9, QStringLiteral("2.9"), true, 2},
        {"zero", QVariant::fromValue<qint64>(0), QStringLiteral("0"), false, 0},
        {"data", QByteArray("x"), std::nullopt, false, 0},
        {"array", QVariantList{1}, std::nullopt, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore store;
        // The invalid variant marks the absent row: nothing is stored, so the reads meet a missing
        // key.
        if (c.stored.isValid())
            store.setObject(QStringLiteral("k"), c.stored);
        EXPECT_EQ(store.string(QStringLiteral("k")), c.text);
        EXPECT_EQ(store.boolValue(QStringLiteral("k")), c.boolean);
        EXPECT_EQ(store.integer(QStringLiteral("k")), c.integer);
    }
}

// The file is the user's to edit: a number no integer can hold is a damaged value and reads like
// any other unreadable one, never as whatever an out-of-range conversion makes of it.
TEST(DefaultsStore, NaNOrHugeNumbersAreDamagedValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QVariant stored;
        qint64 integer;
        double number;
    };
    // A qint64 ends near 9.223e18, so 9.3e18 reads 0 as an integer while the double read still
    // returns it, and -9.2e18 fits both. NaN and infinity read 0 either way, also when stored as
    // text.
    const Case cases[] = {
        {"NaN", nan, 0, 0.0},
        {"infinity", -inf, 0, 0.0},
        {"huge", 1e300, 0, 1e300},
        {"just past the range", 9.3e18, 0, 9.3e18},
        {"within the range", -9.2e18, qint64(-9.2e18), -9.2e18},
        {"text NaN", QStringLiteral("nan"), 0, 0.0},
        {"text infinity", QStringLiteral("inf"), 0, 0.0},
        {"text huge", QStringLiteral("1e300"), 0, 1e300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDefaultsStore store;
        store.setObject(QStringLiteral("k"), c.stored);
        EXPECT_EQ(store.integer(QStringLiteral("k")), c.integer);
        EXPECT_EQ(store.doubleValue(QStringLiteral("k")), c.number);
    }
}

// A plain int comes back as a 64-bit integer, and so does the unsigned 2 inside a dictionary
// inside a list, so the widening reaches nested values. 3.0 stays a double although it is a whole
// number.
TEST(DefaultsStore, KeepsKindsApartAndWidensIntegers)
{
    FakeDefaultsStore store;
    store.setObject(QStringLiteral("i"), 3);
    store.setObject(QStringLiteral("d"), 3.0);
    store.setObject(QStringLiteral("list"),
                    QVariantList{1, QStringLiteral("a"), QVariantMap{{QStringLiteral("n"), 2u}}});
    EXPECT_EQ(store.object(QStringLiteral("i")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(store.object(QStringLiteral("d")).typeId(), QMetaType::Double);
    const QVariantList list = *store.array(QStringLiteral("list"));
    EXPECT_EQ(list[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(list[2].toMap().value(QStringLiteral("n")).typeId(), QMetaType::LongLong);
    // A typed read of the wrong container kind gives nullopt, not an empty dictionary.
    EXPECT_FALSE(store.dictionary(QStringLiteral("list")).has_value());
}

TEST(DefaultsStore, RejectsKindsAPropertyListCannotHold)
{
    EXPECT_FALSE(DefaultsStore::isStorable(QVariant::fromValue(QSize(1, 2))));
    // The check looks inside containers: one element that cannot be stored makes the whole list
    // unstorable.
    EXPECT_FALSE(DefaultsStore::isStorable(QVariantList{QVariant::fromValue(QPoint())}));
    EXPECT_TRUE(DefaultsStore::isStorable(QDateTime::currentDateTime()));
}
