#include "BoxFixture.h"

#include "core/storage/BoxFrame.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

using namespace tolvex;
using namespace tolvex::test;

namespace {

class BoxWrite : public BoxFixture {
protected:
    static std::vector<std::pair<BoxKey, BoxValue>> numbered(int from, int to, int value) {
        std::vector<std::pair<BoxKey, BoxValue>> out;
        for (int i = from; i < to; ++i) {
            out.emplace_back(BoxKey(QStringLiteral("k%1").arg(i)), BoxValue(value));
        }
        return out;
    }
    // Frames of a data file, in file order.
    std::vector<BoxFrame> framesOf(const QString &file) const {
        const QByteArray b = bytes(file);
        DecodeContext ctx(store->adapters(), nullptr);
        std::vector<BoxFrame> out;
        std::size_t p = 0;
        BoxFrame f;
        while (BoxFrame::decode(b.constData(), std::size_t(b.size()), p, f, ctx) == BoxFrame::Status::Ok) {
            out.push_back(f);
            p += f.length;
        }
        EXPECT_EQ(p, std::size_t(b.size()));
        return out;
    }
};

} // namespace

TEST_F(BoxWrite, CompactionRunsOnlyPastSixtyDeadAndFifteenPercent) {
    struct Case {
        const char *name;
        int live;
        int dead;
        bool compacts;
    };
    const Case cases[] = {
        {"61 dead, 406 live", 406, 61, true},
        {"61 dead, 407 live", 407, 61, false},
        {"60 dead, 1 live", 1, 60, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        Box *box = open<BoxValue>(QStringLiteral("c%1").arg(n++));
        runTask(box->putAll(numbered(0, c.live, 1)));
        // Overwrite keys one batch at a time; the last batch reaches the dead count.
        for (int i = 0; i < c.dead; ++i) {
            runTask(box->put(QStringLiteral("k%1").arg(i % c.live), 2));
        }
        EXPECT_EQ(box->deletedCount(), c.compacts ? 0 : c.dead) << c.name;
        EXPECT_EQ(int(framesOf(box->name() + ".box").size()), c.compacts ? c.live : c.live + c.dead) << c.name;
    }
    // A box without live keys counts as over the ratio.
    Box *empty = open<BoxValue>("e");
    runTask(empty->putAll(numbered(0, 61, 1)));
    runTask(empty->clear());
    EXPECT_EQ(empty->deletedCount(), 0);
    EXPECT_EQ(QFileInfo(empty->dataPath()).size(), 0);
}

TEST_F(BoxWrite, CompactionKeepsOneFramePerLiveKeyInFormerOrder) {
    Box *box = open<BoxValue>("s");
    runTask(box->putAll(numbered(0, 10, 1)));
    runTask(box->put("k5", 50));
    runTask(box->put("k2", 20));
    runTask(box->deleteKey("k7"));
    runTask(box->compact());
    EXPECT_EQ(box->deletedCount(), 0);
    QStringList order;
    for (const auto &f : framesOf("s.box")) {
        order << f.key.text();
    }
    EXPECT_EQ(order, (QStringList{"k0", "k1", "k3", "k4", "k6", "k8", "k9", "k5", "k2"}));
    EXPECT_FALSE(QFileInfo::exists(path("s.boxc")));
    // Later writes land after the compacted frames and everything reads back.
    runTask(box->put("k0", 100));
    restart();
    Box *again = open<BoxValue>("s");
    EXPECT_EQ(*again->get("k0").as<std::int64_t>(), 100);
    EXPECT_EQ(*again->get("k5").as<std::int64_t>(), 50);
    EXPECT_TRUE(again->get("k7").isNone());
    EXPECT_EQ(again->length(), 9);
}

// A compaction that failed is not tried again while the box stays open, by the
// writes nor by a call: a broken disk is not hammered with rewrites, and the
// data file stays as it was.
TEST_F(BoxWrite, AFailedCompactionIsNotTriedAgainWhileTheBoxIsOpen) {
    Box *box = open<BoxValue>("f");
    runTask(box->putAll(numbered(0, 10, 1)));
    // A folder where the compaction file goes: the compaction cannot write it.
    ASSERT_TRUE(QDir().mkpath(box->compactionPath()));
    for (int i = 0; i < 61; ++i) {
        runTask(box->put(QStringLiteral("k%1").arg(i % 10), 2));
    }
    EXPECT_EQ(box->deletedCount(), 61); // due, tried, failed
    EXPECT_EQ(framesOf("f.box").size(), 71u);

    // With the obstacle gone a further try would succeed: none is made.
    ASSERT_TRUE(QDir(box->compactionPath()).removeRecursively());
    for (int i = 0; i < 70; ++i) {
        runTask(box->put(QStringLiteral("k%1").arg(i % 10), 3));
    }
    runTask(box->compact());
    EXPECT_EQ(box->deletedCount(), 131);
    EXPECT_EQ(framesOf("f.box").size(), 141u);
    EXPECT_FALSE(QFileInfo::exists(box->compactionPath()));

    // The next open starts afresh and compacts again.
    restart();
    Box *again = open<BoxValue>("f");
    EXPECT_EQ(*again->get("k3").as<std::int64_t>(), 3);
    runTask(again->compact());
    EXPECT_EQ(again->deletedCount(), 0);
    EXPECT_EQ(framesOf("f.box").size(), 10u);
}

TEST_F(BoxWrite, DeletingAnAbsentKeyWritesNothingAndOverwritesCount) {
    Box *box = open<BoxValue>("s");
    runTask(box->put("a", 1));
    const qint64 size = QFileInfo(box->dataPath()).size();
    runTask(box->deleteKey("missing"));
    runTask(box->deleteAll({"missing", "other"}));
    EXPECT_EQ(QFileInfo(box->dataPath()).size(), size);
    EXPECT_EQ(box->deletedCount(), 0);
    runTask(box->put("a", 2));
    EXPECT_EQ(box->deletedCount(), 1);
    runTask(box->deleteAll({"a", "a"}));
    EXPECT_EQ(box->deletedCount(), 2);
    EXPECT_EQ(framesOf("s.box").size(), 3u);
}

TEST_F(BoxWrite, TheIndexShowsAWriteAtOnceAndBatchesStayInOrder) {
    Box *box = open<BoxValue>("s");
    std::vector<QCoro::Task<>> pending;
    for (int i = 0; i < 200; ++i) {
        pending.push_back(box->put(QStringLiteral("k%1").arg(i % 7), i));
        EXPECT_EQ(*box->get(QStringLiteral("k%1").arg(i % 7)).as<std::int64_t>(), i);
    }
    for (auto &t : pending) {
        runTask(std::move(t));
    }
    restart();
    Box *again = open<BoxValue>("s");
    for (int k = 0; k < 7; ++k) {
        const int last = 199 - ((199 - k) % 7);
        EXPECT_EQ(*again->get(QStringLiteral("k%1").arg(k)).as<std::int64_t>(), last);
    }
}

TEST_F(BoxWrite, AFailedAppendIsUndoneAndTheFileKeepsItsLength) {
    Box *box = open<BoxValue>("s");
    runTask(box->put("a", 1));
    const QByteArray before = bytes("s.box");

    // A full disk is named as such, not as an unknown error.
    disk->failAppends = 1;
    const QString why = failureOf(box->putAll({{"a", 2}, {"b", 3}}));
    EXPECT_TRUE(why.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << why.toStdString();
    EXPECT_TRUE(why.contains(path("s.box"))) << why.toStdString();
    EXPECT_EQ(*box->get("a").as<std::int64_t>(), 1);
    EXPECT_FALSE(box->containsKey("b"));
    EXPECT_EQ(box->deletedCount(), 0);
    EXPECT_EQ(bytes("s.box"), before);

    // A failed batch with a later batch of the same key queued: the later value stays.
    disk->failAppends = 1;
    auto failing = box->put("a", 10);
    auto later = box->put("a", 11);
    EXPECT_FALSE(failureOf(std::move(failing)).isEmpty());
    EXPECT_EQ(failureOf(std::move(later)), "");
    EXPECT_EQ(*box->get("a").as<std::int64_t>(), 11);

    // Both failing: the value from before both comes back.
    disk->failAppends = 2;
    auto f1 = box->put("a", 20);
    auto f2 = box->deleteKey("a");
    EXPECT_FALSE(failureOf(std::move(f1)).isEmpty());
    EXPECT_FALSE(failureOf(std::move(f2)).isEmpty());
    EXPECT_EQ(*box->get("a").as<std::int64_t>(), 11);

    restart();
    Box *again = open<BoxValue>("s");
    EXPECT_EQ(*again->get("a").as<std::int64_t>(), 11);
    EXPECT_FALSE(again->containsKey("b"));
    EXPECT_TRUE(QDir(folder).entryList({"*.corrupt-*"}).isEmpty()); // nothing partial was left behind
}

TEST_F(BoxWrite, RecordsKnowTheirBoxAndKey) {
    Box *hosts = open<HostModel>("hosts");
    Box *other = open<HostModel>("others");
    auto h = sampleHost("h1");
    EXPECT_EQ(failureOf(h->save()), "This object is currently not in a box.");
    runTask(hosts->put("h1", h));
    EXPECT_EQ(h->box(), hosts);
    EXPECT_EQ(h->key().text(), "h1");

    // Another key or another box is refused and changes nothing.
    EXPECT_FALSE(failureOf(hosts->put("h2", h)).isEmpty());
    EXPECT_FALSE(failureOf(other->put("h1", h)).isEmpty());
    EXPECT_FALSE(hosts->containsKey("h2"));
    EXPECT_TRUE(other->isEmpty());
    EXPECT_FALSE(failureOf(hosts->put("n", BoxValue("not a host"))).isEmpty());

    // save writes the object changed in place.
    h->name = "renamed";
    runTask(h->save());
    EXPECT_EQ(hosts->deletedCount(), 1);

    // Replacing and deleting detach.
    auto h2 = sampleHost("h1");
    runTask(hosts->put("h1", h2));
    EXPECT_FALSE(h->isInBox());
    EXPECT_EQ(h2->box(), hosts);
    runTask(hosts->deleteKey("h1"));
    EXPECT_FALSE(h2->isInBox());

    // Copies are detached; the box hands out the objects it holds.
    runTask(hosts->put("h3", h));
    HostModel copy = *h;
    EXPECT_FALSE(copy.isInBox());
    EXPECT_EQ(hosts->getRecord<HostModel>("h3"), h);
    EXPECT_EQ(hosts->records<HostModel>().size(), 1u);

    restart();
    auto loaded = open<HostModel>("hosts")->getRecord<HostModel>("h3");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name, "renamed");
    EXPECT_EQ(loaded->key().text(), "h3");
}

TEST_F(BoxWrite, WritesMadeWhileACompactionRunsKeepTheirPlace) {
    Box *box = open<BoxValue>("s");
    runTask(box->putAll(numbered(0, 406, 1)));
    disk->holdCompactionMs = 200;
    std::vector<QCoro::Task<>> pending;
    for (int i = 0; i < 61; ++i) {
        pending.push_back(box->put(QStringLiteral("k%1").arg(i), 2));
    }
    QEventLoop loop;
    for (int spins = 0; !box->isCompacting() && spins < 100000; ++spins) {
        loop.processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_TRUE(box->isCompacting());
    for (int i = 0; i < 30; ++i) {
        pending.push_back(box->put(QStringLiteral("k%1").arg(i * 3), 3));
    }
    pending.push_back(box->deleteAll({"k1", "k400"}));
    disk->holdCompactionMs = 0;
    for (auto &t : pending) {
        runTask(std::move(t));
    }
    runTask(box->compact()); // copies frames by their offsets: wrong ones would corrupt the file
    EXPECT_EQ(box->deletedCount(), 0);
    restart();
    Box *again = open<BoxValue>("s");
    EXPECT_EQ(again->length(), 404);
    for (int i = 0; i < 406; ++i) {
        const BoxValue v = again->get(QStringLiteral("k%1").arg(i));
        if (i == 1 || i == 400) {
            EXPECT_TRUE(v.isNone());
            continue;
        }
        const int expected = (i % 3 == 0 && i < 90) ? 3 : (i < 61 ? 2 : 1);
        EXPECT_EQ(*v.as<std::int64_t>(), expected) << i;
    }
    EXPECT_TRUE(QDir(folder).entryList({"*.corrupt-*"}).isEmpty());
}
