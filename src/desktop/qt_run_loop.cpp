/*
 * Runs the loop's due calls from Qt's event loop. The timer's timeout and the call queued by
 * wake() both lead to fire(), which runs what is due and then has arm() point the one timer at the
 * next due time.
 */
#include "desktop/qt_run_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <limits>

namespace pg {

QtRunLoop::QtRunLoop() : context_(std::make_unique<QObject>()) {
  timer_ = new QTimer(context_.get());
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, context_.get(), [this] {
    // The timer is spent, so the time it stood for is forgotten.
    armedFor_ = -1;
    fire();
  });
  // Timers scheduled while handling an event are seen here, just before Qt waits.
  if (auto* dispatcher = QAbstractEventDispatcher::instance(context_->thread()))
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context_.get(),
                     [this] { arm(); });
}

QtRunLoop::~QtRunLoop() = default;

double QtRunLoop::now() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void QtRunLoop::wake() {
  QMetaObject::invokeMethod(
      context_.get(), [this] { fire(); }, Qt::QueuedConnection);
}

void QtRunLoop::fire() {
  runDue();
  arm();
}

void QtRunLoop::arm() {
  const double next = nextDue();
  if (next == armedFor_ && timer_->isActive()) return;
  armedFor_ = next;
  // Infinity means that nothing is scheduled.
  if (std::isinf(next)) {
    timer_->stop();
    return;
  }
  const double wait = std::max(0.0, next - now());
  // Rounded up so the timer never wakes before the call is due.
  const double ms = std::min(std::ceil(wait * 1000.0), double(std::numeric_limits<int>::max()));
  // A wait of 0.0102 s becomes 11 ms; an overdue call gives 0.
  timer_->start(int(ms));
}

}  // namespace pg
