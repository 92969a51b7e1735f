/*
 * Guards a workflow with a busy flag that is set for the whole run. An application-wide event
 * filter drops user input aimed at the window. A nested event loop keeps the window's thread
 * handling events while a worker thread runs the work. Boxes from the worker go through
 * ShowFromWork, which retries on the window's thread until no AskOverWork question is open.
 */
#include "widgets/WindowWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

#include <chrono>
#include <exception>
#include <optional>
#include <thread>

// Sets the flag for its lifetime, so the flag clears even when the work throws.
class TWindowWork::TBusy {
public:
    explicit TBusy(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
    ~TBusy() { flag_ = false; }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

private:
    std::atomic<bool>& flag_;
};

// Drops the user's input to the window (not to the boxes and windows the workflow opens).
class TWindowWork::TInputFilter : public QObject {
public:
    explicit TInputFilter(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~TInputFilter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(target);
        // Only input to widgets of this window is swallowed; boxes and windows the workflow opens
        // are other top-level windows, so their input passes.
        return widget && widget->window() == &window_ && IsUserInput(event->type());
    }

private:
    static bool IsUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: return true;
        default: return false;
        }
    }

    QWidget& window_;
};

void TWindowWork::Run(const std::function<void()>& work)
{
    if (busy_) return;
    TBusy busy(busy_);
    TInputFilter filter(window_);
    QEventLoop loop;
    std::exception_ptr failure;
    // Captures loop and failure by reference; both outlive the thread because join follows exec.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted after everything the work posted, so the window has caught up when Run returns.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

void TWindowWork::RunHere(const std::function<void()>& work)
{
    if (busy_) return;
    TBusy busy(busy_);
    work();
}

void TWindowWork::SetInputEnabled(bool enabled)
{
    // Disabling the window drops the keyboard focus; give it back afterwards.
    if (!enabled && window_.isEnabled()) focusBeforeDisable_ = window_.focusWidget();
    window_.setEnabled(enabled);
    // focusBeforeDisable_ is a QPointer, so a control deleted meanwhile reads null here and gets
    // no focus.
    if (enabled && focusBeforeDisable_) {
        if (window_.isActiveWindow()) focusBeforeDisable_->setFocus();
        focusBeforeDisable_ = nullptr;
    }
}

TAnswer TWindowWork::AskOverWork(const std::function<TAnswer()>& ask)
{
    asking_ = true;
    TAnswer answer = ask();
    asking_ = false;
    return answer;
}

TAnswer TWindowWork::ShowFromWork(const std::function<TAnswer()>& show)
{
    // Called on the window's thread, it shows at once without checking asking_.
    if (QThread::currentThread() == window_.thread()) return show();
    // Asked anew each time on the window's thread, so a question opened meanwhile is seen.
    for (;;) {
        std::optional<TAnswer> answer = OnWindowThread([&]() -> std::optional<TAnswer> {
            if (asking_) return std::nullopt;
            return show();
        });
        if (answer) return *answer;
        // Waits 20 ms between attempts while a question is open, without holding the window's
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
