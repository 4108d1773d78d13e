#pragma once

// Start-up timing for the two start-up programs: once the watched window has
// been painted for the first time and the events queued by then have run, the
// program writes the milliseconds since BENCH_T0_NS (a CLOCK_MONOTONIC time in
// nanoseconds set by the harness just before it started the process) to
// standard output and leaves at once, without any shutdown handling.

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace tarvena::bench {

class IdleExit : public QObject {
public:
    // beforeExit runs after the time is written (e.g. to release a lock file
    // that a normal shutdown would release).
    explicit IdleExit(QObject* window, std::function<void()> beforeExit = {})
        : beforeExit_(std::move(beforeExit)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // The zero-delay call runs after everything queued before it,
            // including the window's own zero-delay work after its first show.
            QTimer::singleShot(0, this, [this] {
                report();
                if (beforeExit_)
                    beforeExit_();
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void report() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long t0 = qEnvironmentVariable("BENCH_T0_NS").toLongLong();
        const long long ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
        std::printf("%.3f\n", t0 > 0 ? double(ns - t0) / 1e6 : -1.0);
        std::fflush(stdout);
    }

    std::function<void()> beforeExit_;
    bool painted_ = false;
};

} // namespace tarvena::bench
