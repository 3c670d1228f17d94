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
    EXPECT_EQ(map.Find(QStringLiteral("ACCEPT")), nullptr);
}
