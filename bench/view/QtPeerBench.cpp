// The message road against its peer: Qt's QCoreApplication::sendEvent of a
// mouse move to a QObject through event filters that decline, the event
// router a host author would otherwise reach for.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "Paired.h"
#include "RoadBench.h"

namespace {

// Takes the mouse moves, as the window's own procedure does.
class Receiver : public QObject {
public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::MouseMove) return QObject::event(event);
    ++m_calls;
    return true;
  }

private:
  long m_calls = 0;
};

// Declines every event, as a UI component that lets the message on.
class DecliningFilter : public QObject {
public:
  bool eventFilter(QObject*, QEvent*) override {
    ++m_calls;
    return false;
  }

private:
  long m_calls = 0;
};

// Made once and never destroyed: without a QGuiApplication the mouse event's
// pointing device becomes a child of the application, and deleting it among
// the program's static objects at exit meets Qt's own statics gone already.
QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "kro_bench_view_qt";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* const app = new QCoreApplication(argc, argv);
  return *app;
}

// One event, made once: the figure is Qt's delivery alone, without the
// making of the event that a message of the window system does not need.
void sendEvent(benchmark::State& state, int filterCount) {
  application();
  Receiver receiver;
  std::vector<std::unique_ptr<DecliningFilter>> filters;
  for (int i = 0; i < filterCount; ++i) {
    filters.push_back(std::make_unique<DecliningFilter>());
    receiver.installEventFilter(filters.back().get());
  }
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 20), QPointF(10, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  if (!QCoreApplication::sendEvent(&receiver, &move)) {
    state.SkipWithError("the receiver did not take the event");
    return;
  }
  KROBench::countAllocationsPerMessage(
      state, [&] { benchmark::DoNotOptimize(QCoreApplication::sendEvent(&receiver, &move)); });
}

const int kRegistered = [] {
  for (const int count : {0, 1, 4, 16}) {
    KROBench::RoadShape shape;
    shape.components = count;
    KROBench::pair(
        "BM_WindowMsgDispatcher_Route/ui:" + std::to_string(count) + "/peer:qt",
        [=](benchmark::State& s) { KROBench::routeThroughDispatcher(s, shape); },
        "BM_QCoreApplication_SendEvent/filters:" + std::to_string(count),
        [=](benchmark::State& s) { sendEvent(s, count); });
  }
  return 0;
}();

}  // namespace
