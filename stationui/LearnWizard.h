// TLearnWizard: the station file's sockets learnt by plugging, in a window (`flasher --station FILE
// --learn`). The big line says what to do now ("Вставьте адаптер в гнездо A1", "выньте адаптер"),
// the list below what was learnt and refused. The learning runs on a thread of its own over the
// bench it is given; the file is written only once every slot is learnt, and "Отмена" (or closing
// the window) leaves it as it was.
#pragma once

#include "station/SlotLearning.h"

#include <QDialog>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TLearnWizard : public QDialog {
    Q_OBJECT

public:
    // Learns `labels` into `path`, whose text is `text`, on `bench` (its Wait stops once the window
    // is cancelled).
    TLearnWizard(std::string path, std::string text, std::vector<std::string> labels, TLearningBench bench,
                 QWidget* owner = nullptr);
    ~TLearnWizard() override;

    // Starts the learning; the window says each step.
    void Start();
    // Whether every slot was learnt and the file written.
    bool Saved() const { return saved_; }
    QString Prompt() const;
    QStringList Lines() const;

    // Handlers.
    void CancelClicked();
    void Said(const QString& line);
    void Finished(bool learnt);

    void reject() override;

private:
    std::string path_;
    std::string text_;
    std::vector<std::string> labels_;
    TLearningBench bench_;
    std::vector<std::pair<std::string, std::string>> learnt_;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
    bool saved_ = false;
    bool running_ = false;
    QLabel* prompt_ = nullptr;
    QListWidget* lines_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The bench of this machine for the window: its USB ttys, looked at a few times a second (the
// window stops the looks when cancelled).
TLearningBench SystemLearningBench();
