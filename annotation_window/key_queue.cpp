// key_queue.cpp - the key presses of the annotation windows queued in order by an event filter
// on the Qt application, with cv::waitKey alone under other windows.
#include "annotation_window/key_queue.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QKeyEvent>

#include <opencv2/highgui.hpp>

#include <deque>
#include <memory>
#include <new>

namespace {

// The code cv::waitKey gives a press: its character when it types one, else
// the window system's key code.
int keyCode(const QKeyEvent& press) {
    QByteArray text = press.text().toLatin1();
    char typed = text.isEmpty() ? 0 : text.constData()[0];
    if (typed != 0) return (unsigned char)typed;
    return (int)press.nativeVirtualKey();
}

// Sees every event of the application and keeps the key presses; passes all on.
class KeyPressQueue : public QObject {
  public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        // A press reaches its window first and is then handed to the window's
        // widgets: it is taken once, at the window.
        if (event->type() != QEvent::KeyPress || !receiver->isWindowType()) return false;
        try {
            keys.push_back(keyCode(*static_cast<QKeyEvent*>(event)));
        } catch (const std::bad_alloc&) {
            // A key that finds no room is lost, as it would be without the queue.
        }
        return false;
    }

    std::deque<int> keys;
};

std::unique_ptr<KeyPressQueue> queue;

} // namespace

int startKeyQueue(void) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return 0;
    if (queue) return 1;
    queue.reset(new (std::nothrow) KeyPressQueue);
    if (!queue) return 0;
    application->installEventFilter(queue.get());
    return 1;
}

int nextKey(int milliseconds) {
    if (!queue) return cv::waitKey(milliseconds);
    // The wait runs the event loop, where the presses are queued; what it returns is one of them.
    if (queue->keys.empty()) cv::waitKey(milliseconds);
    if (queue->keys.empty()) return -1;
    int key = queue->keys.front();
    queue->keys.pop_front();
    return key;
}

void stopKeyQueue(void) {
    if (!queue) return;
    QCoreApplication* application = QCoreApplication::instance();
    if (application) application->removeEventFilter(queue.get());
    queue.reset();
}
