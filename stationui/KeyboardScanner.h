// A barcode scanner that types like a keyboard, told from a person by its speed: keys that come
// KeyGapMs apart or closer and end with Enter are a scan, taken wherever the focus is in the
// window. Keys are held back until that is known: a person's typing (a gap longer than KeyGapMs, a
// short burst, any other key) reaches its field unchanged, only later by KeyGapMs; a scan the
// station does not claim (batch text scanned into "Партия") is given to the field it was typed into.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QKeyEvent;
class QTimer;

class TKeyboardScanner : public QObject {
    Q_OBJECT

public:
    // `claims` says whether a scan is for the station; `scanned` takes it. Watches the keys of
    // `window`'s widgets.
    TKeyboardScanner(QWidget* window, std::function<bool(const QString&)> claims,
                     std::function<void(const QString&)> scanned);

    static constexpr int KeyGapMs = 50;
    static constexpr int MinScanKeys = 4;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct THeldKey {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
    };
    bool Printable(const QKeyEvent& key) const;
    bool TakeEnter();
    void Release(bool withEnter = false);   // the held keys to the widget they were typed into

    QWidget* window_;
    std::function<bool(const QString&)> claims_;
    std::function<void(const QString&)> scanned_;
    std::vector<THeldKey> held_;
    QPointer<QWidget> target_;
    QElapsedTimer sinceKey_;
    QTimer* gap_;
    bool releasing_ = false;
};
