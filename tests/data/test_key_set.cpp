#include "data/key_set.h"

#include <QTest>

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

QTEST_MAIN(TestKeySet)
#include "test_key_set.moc"
