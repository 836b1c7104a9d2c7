/*
 * Checks an owning ring buffer: which item falls out when it is full, what index the others then
 * report, and how often release() is called. The fixture gives ownership to the ring but keeps raw
 * pointers, so a test can still look at an item that has left, which needs the ring to keep it
 * alive.
 */
#include "emulator/utils/IndexAwareCircularBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvex::emu;

namespace {

struct Item : IndexedItem {
    explicit Item(std::string n) : name(std::move(n)) {}
    void release() { ++releases; }
    std::string name;
    int releases = 0;
};

using Ring = IndexAwareCircularBuffer<Item>;

struct Fixture {
    Ring ring;
    std::vector<Item *> items;
    explicit Fixture(int cap) : ring(cap) {}
    // The new item waits in pending until it is moved into the ring. A second make() before that
    // destroys the first and leaves its pointer in items dangling.
    Item *make(const std::string &n) {
        auto p = std::make_unique<Item>(n);
        items.push_back(p.get());
        pending = std::move(p);
        return items.back();
    }
    std::unique_ptr<Item> pending;
    void push(const std::string &n) {
        make(n);
        ring.push(std::move(pending));
    }
    std::string names() const {
        std::string s;
        ring.forEach([&](Item &i) { s += i.name; });
        return s;
    }
    // Every item reports the index it is stored at; no item appears twice.
    void expectConsistent() const {
        std::vector<const Item *> seen;
        for (int i = 0; i < ring.length(); ++i) {
            const Item &it = ring[i];
            EXPECT_TRUE(it.isAttached());
            EXPECT_EQ(it.index(), i) << it.name;
            for (const Item *s : seen)
                EXPECT_NE(s, &it) << "owned twice: " << it.name;
            seen.push_back(&it);
        }
    }
};

} // namespace

TEST(LineRing, PushIntoFullRingDropsOldest) {
    Fixture f(3);
    for (auto n : {"A", "B", "C", "D"})
        f.push(n);
    EXPECT_EQ(f.names(), "BCD");
    EXPECT_EQ(f.ring.absoluteStart(), 1);
    EXPECT_EQ(f.ring.length(), 3);
    EXPECT_FALSE(f.items[0]->isAttached()); // A (kept alive in the spare pool)
    EXPECT_EQ(f.items[0]->releases, 1);
    EXPECT_EQ(f.items[2]->index(), 1); // C
    f.expectConsistent();
}

TEST(LineRing, InsertCases) {
    {
        // Index 0 of a full ring: room is made by giving up the oldest, which would be X itself,
        // so X is turned away and A, B, C stay.
        Fixture f(3);
        for (auto n : {"A", "B", "C"})
            f.push(n);
        Item *x = f.make("X");
        f.ring.insert(0, std::move(f.pending));
        EXPECT_EQ(f.names(), "ABC");
        EXPECT_FALSE(x->isAttached());
    }
    {
        // The index is counted before the drop: X goes in ahead of C, at old index 2, then A falls
        // out and X ends up at index 1.
        Fixture f(3);
        for (auto n : {"A", "B", "C"})
            f.push(n);
        f.make("X");
        f.ring.insert(2, std::move(f.pending));
        EXPECT_EQ(f.names(), "BXC");
        EXPECT_FALSE(f.items[0]->isAttached());
        EXPECT_EQ(f.ring.absoluteStart(), 1);
        f.expectConsistent();
    }
    {
        Fixture f(5);
        for (auto n : {"A", "B", "C"})
            f.push(n);
        f.make("X");
        f.ring.insert(1, std::move(f.pending));
        EXPECT_EQ(f.names(), "AXBC");
        f.make("Y");
        f.ring.insert(4, std::move(f.pending)); // at length: a push
        EXPECT_EQ(f.names(), "AXBCY");
        f.expectConsistent();
    }
}

TEST(LineRing, AssignmentMovesTheLineAndEmptiesItsSlot) {
    Fixture f(4);
    for (auto n : {"A", "B", "C", "D"})
        f.push(n);
    // Scroll B, C, D up one, as a scroll region does.
    for (int i = 0; i < 3; ++i)
        f.ring.set(i, f.ring.take(i + 1));
    // Slot 3 is empty, since the last take moved D to slot 2, so E displaces nothing. Only the
    // first set did: A, released once.
    f.make("E");
    f.ring.set(3, std::move(f.pending));
    EXPECT_EQ(f.names(), "BCDE");
    EXPECT_FALSE(f.items[0]->isAttached()); // A left the ring
    EXPECT_EQ(f.items[0]->releases, 1);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(f.items[i]->releases, 0) << "moved lines are never detached for good";
    f.expectConsistent();
}

TEST(LineRing, TrimClearReplace) {
    Fixture f(3);
    for (auto n : {"A", "B", "C"})
        f.push(n);
    // More than the ring holds: the trim stops after three items, so absoluteStart moves by 3, not
    // 10.
    f.ring.trimStart(10);
    EXPECT_EQ(f.ring.length(), 0);
    for (Item *i : f.items)
        EXPECT_FALSE(i->isAttached());
    EXPECT_EQ(f.ring.absoluteStart(), 3);

    f.push("D");
    f.push("E");
    f.ring.trimStart(1);
    EXPECT_EQ(f.names(), "E");
    EXPECT_EQ(f.items.back()->index(), 0);

    f.ring.clear();
    const auto abs = f.ring.absoluteStart();
    f.push("F");
    EXPECT_EQ(f.items.back()->index(), 0);
    EXPECT_EQ(f.ring.absoluteStart(), abs);

    std::vector<std::unique_ptr<Item>> list;
    for (auto n : {"1", "2", "3", "4", "5"})
        list.push_back(std::make_unique<Item>(n));
    Item *first = list[0].get();
    // Five items into a capacity of 3: the first two are dropped and the last three keep their
    // order.
    f.ring.replaceWith(std::move(list));
    EXPECT_EQ(f.names(), "345");
    EXPECT_FALSE(first->isAttached());
    f.expectConsistent();
    EXPECT_EQ(f.ring.removeLast()->name, "5");
    EXPECT_EQ(f.names(), "34");
}

TEST(LineRing, OutOfRangeIsAnIndexError) {
    Ring ring(2);
    // The limit is the current length, 0 here, not the capacity of 2; insert(1) fails too, being
    // past the end.
    EXPECT_THROW(ring[0], std::out_of_range);
    EXPECT_THROW(ring.insert(1, std::make_unique<Item>("x")), std::out_of_range);
    EXPECT_THROW(ring.removeLast(), std::out_of_range);
}

TEST(LineRing, ManyScrollsKeepIndicesConsistent) {
    Fixture f(7);
    for (int i = 0; i < 7; ++i)
        f.push(std::string(1, static_cast<char>('a' + i)));
    for (int step = 0; step < 40; ++step) {
        f.make("n");
        // The ring is full, so each step drops the oldest item either way: the insert lands
        // mid-ring at index 3, the push at index 6.
        if (step % 3 == 0)
            f.ring.insert(4, std::move(f.pending));
        else
            f.ring.push(std::move(f.pending));
        f.expectConsistent();
    }
}
