/*
 * Watches every key event bound for one window through an application-wide filter. Printable keys
 * are swallowed into held_, and each one restarts a single-shot gap timer. When the timer fires,
 * or a slow, non-printable or early Enter key arrives, Release replays the held keys to the widget
 * that got the first of them. An Enter that comes within KeyGapMs of a burst of at least
 * MinScanKeys keys goes to TakeEnter instead. releasing_ stops the filter from catching its own
 * replayed events.
 */
#include "stationui/KeyboardScanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

TKeyboardScanner::TKeyboardScanner(QWidget* window, std::function<bool(const QString&)> claims,
                                   std::function<void(const QString&)> scanned)
    : QObject(window), window_(window), claims_(std::move(claims)), scanned_(std::move(scanned)),
      gap_(new QTimer(this))
{
    gap_->setSingleShot(true);
    gap_->setInterval(KeyGapMs);
    connect(gap_, &QTimer::timeout, this, [this] { Release(); });
    qApp->installEventFilter(this);
}

bool TKeyboardScanner::Printable(const QKeyEvent& key) const
{
    // Keys with Ctrl, Alt or Meta held are never held back, and neither is text that starts below
    // a space, such as Tab or Backspace.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    return !key.text().isEmpty() && key.text().at(0) >= QLatin1Char(' ');
}

bool TKeyboardScanner::eventFilter(QObject* watched, QEvent* event)
{
    if (releasing_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Releases of held keys are held too: the field hears each key whole when it is given them.
    if (event->type() == QEvent::KeyRelease) return !held_.empty() && Printable(*key);
    // soon is false whenever nothing is held, so an Enter with nothing held passes straight
    // through.
    bool soon = !held_.empty() && sinceKey_.elapsed() <= KeyGapMs;
    if (Printable(*key)) {
        // For example, keys at 0, 30 and 60 ms followed by one at 200 ms: the first three are
        // released to their field, and the fourth starts a new hold.
        if (!held_.empty() && !soon) Release();
        if (held_.empty()) target_ = widget;
        held_.push_back({key->key(), key->modifiers(), key->text()});
        sinceKey_.restart();
        gap_->start();
        return true;
    }
    // Three held keys and then Enter are fewer than MinScanKeys (4), so they are released and the
    // Enter passes through as typed.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && soon &&
        held_.size() >= static_cast<size_t>(MinScanKeys))
        return TakeEnter();
    // Any other key first flushes what is held, so the field sees all keys in the order they were
    // pressed.
    if (!held_.empty()) Release();
    return false;
}

// A scan's Enter: the station's when it claims it, else the field's with the keys before it.
bool TKeyboardScanner::TakeEnter()
{
    QString text;
    for (const THeldKey& key : held_) text += key.Text;
    gap_->stop();
    // A line edit that had the focus gets the text back with its Enter. Otherwise, with no field
    // to take it, the text goes to the station.
    if (claims_(text) || !target_ || !target_->inherits("QLineEdit")) {
        held_.clear();
        scanned_(text);
        return true;
    }
    Release(true);
    return true;
}

void TKeyboardScanner::Release(bool withEnter)
{
    gap_->stop();
    std::vector<THeldKey> keys;
    keys.swap(held_);
    if (withEnter) keys.push_back({Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r")});
    if (!target_) return;
    releasing_ = true;
    for (const THeldKey& key : keys) {
        QKeyEvent press(QEvent::KeyPress, key.Key, key.Modifiers, key.Text);
        QKeyEvent release(QEvent::KeyRelease, key.Key, key.Modifiers, key.Text);
        QApplication::sendEvent(target_, &press);
        // target_ is a QPointer: if a key closes or deletes the target, the pointer turns null and
        // the remaining keys are dropped.
        if (target_) QApplication::sendEvent(target_, &release);
        if (!target_) break;
    }
    releasing_ = false;
}
