#include "data/key_set.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace tarvena;

namespace {

// Every answer of the set checked against a plain ordered set of the same keys.
void compare(const KeySet& keys, const std::set<qint64>& expected) {
    QCOMPARE(keys.count(), qint64(expected.size()));
    const std::vector<qint64> all(expected.begin(), expected.end());
    for (size_t i = 0; i < all.size(); i += 1 + all.size() / 997) {
        QCOMPARE(keys.at(qint64(i)), all[i]);
        QCOMPARE(keys.rank(all[i]), qint64(i));
        QVERIFY(keys.contains(all[i]));
        QVERIFY(!keys.contains(all[i] + 1) || expected.count(all[i] + 1));
        QCOMPARE(keys.rank(all[i] + 1), qint64(i) + 1);
        const std::vector<qint64> run = keys.keysFrom(qint64(i), 25);
        const std::vector<qint64> want(all.begin() + qint64(i),
                                       all.begin() + qint64(std::min(all.size(), i + 25)));
        QCOMPARE(run, want);
    }
    if (!all.empty()) {
        QCOMPARE(keys.at(qint64(all.size()) - 1), all.back());
        QCOMPARE(keys.rank(all.back() + 100000), qint64(all.size()));
        QCOMPARE(keys.rank(0), qint64(0));
    }
}

} // namespace

class TestKeySet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsAnOrderedSet_data();
    void followsAnOrderedSet();
    void rangeWithoutGapsTakesNoRoom();
    void batchesAddWhatInsertsAdd_data();
    void batchesAddWhatInsertsAdd();
};

void TestKeySet::followsAnOrderedSet_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<int>("removals");
    QTest::addColumn<int>("insertions"); // outside the range
    QTest::newRow("a short journal") << qint64(1) << qint64(300) << 20 << 5;
    QTest::newRow("full chunks losing a few keys") << qint64(1) << qint64(200000) << 50 << 10;
    QTest::newRow("a chunk emptied to a list") << qint64(65536) << qint64(65536 + 5000) << 4000 << 0;
    QTest::newRow("a chunk half emptied: a bitmap") << qint64(0) << qint64(65535) << 30000 << 0;
    QTest::newRow("a chunk losing many keys: holes, then a bitmap")
        << qint64(0) << qint64(65535) << 5000 << 0;
    QTest::newRow("sparse keys far apart") << qint64(1000000) << qint64(1000010) << 3 << 2000;
    QTest::newRow("everything removed") << qint64(1) << qint64(100) << 100 << 0;
}

void TestKeySet::followsAnOrderedSet() {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, removals);
    QFETCH(int, insertions);
    std::mt19937_64 random(42);
    KeySet keys;
    std::set<qint64> expected;
    keys.addRange(first, last);
    for (qint64 k = first; k <= last; ++k)
        expected.insert(k);
    compare(keys, expected);
    if (QTest::currentTestFailed())
        return;

    for (int i = 0; i < removals; ++i) {
        const qint64 k = first + qint64(random() % quint64(last - first + 1));
        QCOMPARE(keys.remove(k), expected.erase(k) == 1);
    }
    compare(keys, expected);
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < insertions; ++i) {
        const qint64 k = qint64(random() % 5000000) + 1;
        QCOMPARE(keys.insert(k), expected.insert(k).second);
    }
    compare(keys, expected);
    if (QTest::currentTestFailed())
        return;
    // Put back what was taken: the chunks go back to their smaller forms.
    for (qint64 k = first; k <= last; ++k) {
        keys.insert(k);
        expected.insert(k);
    }
    compare(keys, expected);
}

void TestKeySet::rangeWithoutGapsTakesNoRoom() {
    KeySet keys;
    keys.addRange(1, 10000000);
    QCOMPARE(keys.count(), qint64(10000000));
    QVERIFY2(keys.bytes() < 64 * 1024, qPrintable(QString::number(keys.bytes())));
    QCOMPARE(keys.at(4999999), qint64(5000000));
    // A few rows deleted cost a few bytes each, not a bitmap.
    const size_t before = keys.bytes();
    for (qint64 k : {17LL, 4000000LL, 9000000LL})
        QVERIFY(keys.remove(k));
    QVERIFY2(keys.bytes() < before + 1024, qPrintable(QString::number(keys.bytes())));
    QCOMPARE(keys.at(4999999), qint64(5000002));
    QCOMPARE(keys.rank(9999999), qint64(9999999 - 4));
    QVERIFY(!keys.contains(4000000));
}

void TestKeySet::batchesAddWhatInsertsAdd_data() {
    // Keys from first to last, every step-th, each repeated `repeats` times,
    // shuffled (as an index returns them) or ascending, gathered in batches;
    // the set may hold a range already.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<bool>("shuffled");
    QTest::addColumn<int>("batch");
    QTest::addColumn<qint64>("held"); // keys 1..held in the set before; 0: none
    QTest::newRow("a journal in index order over several chunks")
        << qint64(1) << qint64(300000) << 1 << 1 << true << 65536 << qint64(0);
    QTest::newRow("every third key: bitmaps")
        << qint64(1) << qint64(200000) << 3 << 1 << true << 65536 << qint64(0);
    QTest::newRow("sparse keys: lists")
        << qint64(5) << qint64(900000) << 97 << 1 << true << 1000 << qint64(0);
    QTest::newRow("a dense chunk missing a few: holes")
        << qint64(0) << qint64(65535) << 1 << 1 << true << 4096 << qint64(0);
    QTest::newRow("repeats within and across batches")
        << qint64(1) << qint64(150000) << 2 << 3 << true << 7000 << qint64(0);
    QTest::newRow("ascending, batches ending on a chunk's end")
        << qint64(0) << qint64(196607) << 1 << 1 << false << 65536 << qint64(0);
    QTest::newRow("ascending, batches one key past a chunk's end")
        << qint64(0) << qint64(196607) << 1 << 1 << false << 65537 << qint64(0);
    QTest::newRow("a batch one key short of everything")
        << qint64(1) << qint64(70001) << 1 << 1 << true << 70000 << qint64(0);
    QTest::newRow("one batch, one sparse chunk built at once")
        << qint64(1) << qint64(60000) << 40 << 2 << true << 100000 << qint64(0);
    QTest::newRow("one key a batch") << qint64(1) << qint64(3000) << 5 << 2 << true << 1 << qint64(0);
    QTest::newRow("into a set holding a range")
        << qint64(60000) << qint64(140000) << 2 << 1 << true << 10000 << qint64(70000);
}

void TestKeySet::batchesAddWhatInsertsAdd() {
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    QFETCH(int, step);
    QFETCH(int, repeats);
    QFETCH(bool, shuffled);
    QFETCH(int, batch);
    QFETCH(qint64, held);
    std::vector<qint64> read;
    for (qint64 k = first; k <= last; k += step)
        for (int r = 0; r < repeats; ++r)
            read.push_back(k);
    if (step == 1 && last - first == 65535)
        for (size_t i = 100; i < read.size(); i += 700)
            read[i] = read[i - 1]; // a few keys missing, one repeated in their place
    if (shuffled)
        std::shuffle(read.begin(), read.end(), std::mt19937_64(7));

    KeySet batched;
    KeySet inserted;
    std::set<qint64> expected;
    if (held > 0) {
        batched.addRange(1, held);
        inserted.addRange(1, held);
        for (qint64 k = 1; k <= held; ++k)
            expected.insert(k);
    }
    KeyBatch loader{size_t(batch)};
    for (qint64 k : read) {
        loader.add(batched, k);
        inserted.insert(k);
        expected.insert(k);
    }
    loader.flush(batched);
    inserted.compact();
    compare(batched, expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(batched.keysFrom(0, int(expected.size())), inserted.keysFrom(0, int(expected.size())));
    // Each chunk in its smallest form, as the inserts leave it: no bitmap where a list or run will do.
    QVERIFY2(batched.bytes() <= 2 * inserted.bytes() + 4096,
             qPrintable(QStringLiteral("%1 against %2").arg(batched.bytes()).arg(inserted.bytes())));
    // Flushing again adds nothing; the loader is empty.
    loader.flush(batched);
    QCOMPARE(batched.count(), qint64(expected.size()));
}

QTEST_MAIN(TestKeySet)
#include "test_key_set.moc"
