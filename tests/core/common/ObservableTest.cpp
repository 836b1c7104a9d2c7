#include "core/common/reactive/Observable.h"

#include <QString>
#include <gtest/gtest.h>

using namespace tolvex;

namespace {
template <class O>
int countChanges(O &o, const std::function<void()> &action) {
    int n = 0;
    QObject ctx;
    o.watch(&ctx, [&] { ++n; });
    action();
    return n;
}
} // namespace

TEST(Observable, ValueNotifiesOncePerRealChange) {
    Rx<int> v(1);
    EXPECT_EQ(countChanges(v, [&] { v.set(2); }), 1);
    EXPECT_EQ(countChanges(v, [&] { v.set(2); }), 0) << "an unchanged value is not a change";
    EXPECT_EQ(countChanges(v, [&] { v.update([](int &x) { x += 3; }); }), 1);
    EXPECT_EQ(v.value(), 5);
}

TEST(Observable, ListAndMapNotifyOncePerOperation) {
    RxList<QString> list;
    EXPECT_EQ(countChanges(list, [&] { list.assign({"a", "b", "c"}); }), 1);
    EXPECT_EQ(countChanges(list, [&] { list.append("d"); }), 1);
    EXPECT_EQ(countChanges(list, [&] { list.removeIf([](const QString &s) { return s < "c"; }); }), 1);
    EXPECT_EQ(list.items(), (std::vector<QString>{"c", "d"}));
    EXPECT_EQ(countChanges(list, [&] { list.removeIf([](const QString &) { return false; }); }), 0);

    RxMap<QString, int> map;
    EXPECT_EQ(countChanges(map, [&] { map.set("x", 1); }), 1);
    EXPECT_EQ(countChanges(map, [&] { map.remove("x"); }), 1);
    EXPECT_EQ(countChanges(map, [&] { map.remove("x"); }), 0);
}

TEST(Observable, WatchEndsWithTheWatchingView) {
    Rx<int> v;
    int n = 0;
    {
        QObject view;
        v.watch(&view, [&] { ++n; });
        v.set(1);
    }
    v.set(2);
    EXPECT_EQ(n, 1);
}
