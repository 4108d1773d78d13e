// The forwarders of a library loaded on demand, made from one list: with the
// library they are its functions, the arguments passed as they came; without
// it, or without one of its functions, each gives the list's failure value.

#include "platform/on_demand_library.h"

#include <QTest>

#include <zlib.h>

#include <cstring>
#include <tuple>

// Declared here and defined nowhere: no library has them.
extern "C" {
int tarvenaAbsentSum(int a, int b);
const char* tarvenaAbsentName(void);
void tarvenaAbsentReset(int* counter);
int tarvenaAbsentAdd(const char* name, const char* value, int count);
}

namespace tarvena::probe {

inline constexpr char kNoLibrary[] = "нет библиотеки";

namespace absent {

#define TARVENA_ABSENT_FUNCTIONS(X, T)                                                                       \
    X(T, tarvenaAbsentSum, -1)                                                                               \
    X(T, tarvenaAbsentName, kNoLibrary)                                                                      \
    X(T, tarvenaAbsentReset, void())                                                                         \
    X(T, tarvenaAbsentAdd, std::get<2>(std::tuple(args...)))

TARVENA_ON_DEMAND_LIBRARY(Absent, TARVENA_ABSENT_FUNCTIONS)
TARVENA_ON_DEMAND_RESOLVER(Absent, TARVENA_ABSENT_FUNCTIONS, "libtarvena-absent.so.0")

} // namespace absent

namespace zlib {

// zlib, present on every machine the program runs on, with one function it
// lacks (as an older version of a library lacks a newer function).
#define TARVENA_ZLIB_FUNCTIONS(X, T)                                                                         \
    X(T, zlibVersion, nullptr)                                                                               \
    X(T, crc32, 0ul)                                                                                         \
    X(T, adler32, 0ul)                                                                                       \
    X(T, tarvenaAbsentSum, -2)

TARVENA_ON_DEMAND_LIBRARY(Zlib, TARVENA_ZLIB_FUNCTIONS)
TARVENA_ON_DEMAND_RESOLVER(Zlib, TARVENA_ZLIB_FUNCTIONS, "libz.so.1")

} // namespace zlib

} // namespace tarvena::probe

using namespace tarvena;

class TestOnDemandLibrary : public QObject {
    Q_OBJECT

private slots:
    void withoutTheLibraryEachCallGivesItsFailure() {
        QCOMPARE(probe::absent::tarvenaAbsentSum(2, 3), -1);
        QCOMPARE(probe::absent::tarvenaAbsentName(), probe::kNoLibrary);
        int counter = 7;
        probe::absent::tarvenaAbsentReset(&counter);
        QCOMPARE(counter, 7);
        // A failure read from the call's own arguments: nothing added to the three.
        QCOMPARE(probe::absent::tarvenaAbsentAdd("copies", "2", 3), 3);
    }

    // The forwarders are the library's functions: the same answers, from the
    // arguments in the order given (crc32 and adler32 of "abc" are known values).
    void withTheLibraryTheCallsAreItsOwn() {
        const auto* abc = reinterpret_cast<const Bytef*>("abc");
        QCOMPARE(probe::zlib::crc32(0, abc, 3), 0x352441c2ul);
        QCOMPARE(probe::zlib::adler32(1, abc, 3), 0x024d0127ul);
        QCOMPARE(probe::zlib::crc32(probe::zlib::crc32(0, abc, 1), abc + 1, 2), 0x352441c2ul);
        QCOMPARE(QByteArray(probe::zlib::zlibVersion()), QByteArray(ZLIB_VERSION));
    }

    // The library loaded but one function missing from it: that one fails, the others work.
    void aFunctionTheLibraryLacksFailsAlone() {
        QCOMPARE(probe::zlib::tarvenaAbsentSum(2, 3), -2);
        QCOMPARE(probe::zlib::crc32(0, reinterpret_cast<const Bytef*>("a"), 1), 0xe8b7be43ul);
    }
};

QTEST_GUILESS_MAIN(TestOnDemandLibrary)
#include "test_on_demand_library.moc"
