/*
 * Checks that OrderedMap keeps keys in the order they were first set. Setting a key again replaces
 * only its value, and keys compare case-sensitively. Order and lookups stay the same as the map
 * grows to twenty keys.
 */
#include "OrderedMap.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

using Quorvel::Core::OrderedMap;

TEST(OrderedMap, ResettingAKeyKeepsItsFirstPosition)
{
    OrderedMap<QString, QString> map;
    map.Set(QStringLiteral("A"), QStringLiteral("1"));
    map.Set(QStringLiteral("B"), QStringLiteral("2"));
    map.Set(QStringLiteral("A"), QStringLiteral("3"));

    ASSERT_EQ(map.Size(), 2);
    EXPECT_EQ(map.At(0).first, QStringLiteral("A"));
    EXPECT_EQ(map.At(0).second, QStringLiteral("3"));
    EXPECT_EQ(map.At(1).first, QStringLiteral("B"));
    EXPECT_EQ(map.At(1).second, QStringLiteral("2"));
    EXPECT_EQ(*map.Find(QStringLiteral("A")), QStringLiteral("3"));
}

TEST(OrderedMap, KeysAreCaseSensitive)
{
    OrderedMap<QString, QString> map;
    map.Set(QStringLiteral("Accept"), QStringLiteral("x"));
    map.Set(QStringLiteral("accept"), QStringLiteral("y"));
    EXPECT_EQ(map.Keys(), QStringList({QStringLiteral("Accept"), QStringLiteral("accept")}));
    // A key that differs only in case is absent, and Find reports that as nullptr.
    EXPECT_EQ(map.Find(QStringLiteral("ACCEPT")), nullptr);
}

// Past a few keys the map finds them through an index; it must behave as
// before it had one, keys set again keeping their places.
TEST(OrderedMap, ManyKeysBehaveAsFew)
{
    OrderedMap<QString, int> map;
    QStringList keys;
    for (int i = 0; i < 20; ++i) {
        keys.append(QString::number(i));
        map.Set(keys.last(), i);
        // Every round sets the first key again, so it must stay at position 0 while its value
        // becomes -i. At i = 0 both calls set the same key "0".
        map.Set(keys.first(), -i);
        EXPECT_EQ(map.Keys(), keys);
        for (int j = 1; j <= i; ++j)
            EXPECT_EQ(*map.Find(keys[j]), j);
        EXPECT_EQ(*map.Find(keys.first()), -i);
        EXPECT_FALSE(map.Contains(QStringLiteral("absent")));
    }
}
