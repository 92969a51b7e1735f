/*
 * Runs slot learning behind a dialog. Start copies the bench, wraps its Wait so that a cancel flag
 * ends it, and sends each line passed to Say back to the GUI thread. A worker thread runs
 * TSocketLearner over the labels and posts Finished with the result. Finished joins the thread,
 * writes the learnt pairs into the station file, and reports whether the shift would accept that
 * file. Cancel, closing the window and the destructor all set cancelled_; the dialog closes only
 * when no learning is running.
 */
#include "stationui/LearnWizard.h"

#include "serial/Clock.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int32_t LearnLookMs = 100;
constexpr int PromptPointSize = 16;

// A line the engineer acts on, as against one that reports.
bool IsPrompt(const QString& line) { return line.startsWith("Вставьте") || line == "выньте адаптер"; }
}   // namespace

TLearningBench SystemLearningBench()
{
    return {[] { return UsbTtysIn({}); },
            [] {
        // This Wait always returns true after a 100 ms pause, so a wait on the system bench ends
        // only through the window's cancel wrapper in Start.
        Clock::Sleep(LearnLookMs);
        return true;
            },
            {}};
}

TLearnWizard::TLearnWizard(std::string path, std::string text, std::vector<std::string> labels, TLearningBench bench,
                           QWidget* owner)
    : QDialog(owner), path_(std::move(path)), text_(std::move(text)), labels_(std::move(labels)),
      bench_(std::move(bench))
{
    setWindowTitle("Гнёзда станции");
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(this);
    QFont big = prompt_->font();
    big.setPointSize(PromptPointSize);
    prompt_->setFont(big);
    prompt_->setWordWrap(true);
    lines_ = new QListWidget(this);
    cancel_ = new QPushButton("Отмена", this);
    layout->addWidget(new QLabel(QString::fromStdString("Файл станции: " + path_), this));
    layout->addWidget(prompt_);
    layout->addWidget(lines_);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &TLearnWizard::CancelClicked);
    resize(560, 360);
}

TLearnWizard::~TLearnWizard()
{
    // The flag is set before the join, so the wrapped Wait returns false at its next look and the
    // worker can finish. Without it, closing the window mid-learning would block here until the
    // learner ended on its own.
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
}

void TLearnWizard::Start()
{
    running_ = true;
    // The wrappers go on a copy, so bench_ keeps the caller's functions unwrapped.
    TLearningBench bench = bench_;
    auto wait = bench.Wait;
    // Cancelling ends a wait under way at its next look.
    bench.Wait = [this, wait] { return !cancelled_ && wait() && !cancelled_; };
    bench.Say = [this](const std::string& line) {
        // Say runs on the worker thread. A queued invokeMethod carries each line to the dialog's
        // thread, where widgets may be touched. The text is converted before posting, so the
        // caller's string need not outlive the call.
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(line)] { Said(text); }, Qt::QueuedConnection);
    };
    thread_ = std::thread([this, bench] {
        TSocketLearner learner(bench);
        bool learnt = learner.Learn(labels_);
        learnt_ = learner.Learnt();
        QMetaObject::invokeMethod(
            this, [this, learnt] { Finished(learnt); }, Qt::QueuedConnection);
    });
}

void TLearnWizard::Said(const QString& line)
{
    if (IsPrompt(line)) prompt_->setText(line);
    lines_->addItem(line);
    lines_->scrollToBottom();
}

void TLearnWizard::Finished(bool learnt)
{
    // Joining first makes it safe to read the learnt_ that the worker wrote. The worker posts this
    // call as its last step, so the join returns promptly.
    if (thread_.joinable()) thread_.join();
    running_ = false;
    cancel_->setText("Закрыть");
    if (!learnt) {
        prompt_->setText(QString::fromStdString("Прервано: файл " + path_ + " не изменён."));
        return;
    }
    // If saving fails, saved_ stays false and the prompt shows the reason.
    if (TMaybeProblem refused = SaveLearntSlots(path_, text_, learnt_)) {
        prompt_->setText(QString::fromStdString("Файл не записан: " + refused->Reason()));
        return;
    }
    saved_ = true;
    std::string said = "Гнёзда записаны в " + path_ + ": " + std::to_string(learnt_.size()) + ".";
    // The check runs on the same text that was just saved. A refusal only adds to the message; the
    // file stays written.
    std::string refusal = ShiftRefusalOf(path_, WithSlots(text_, learnt_));
    if (!refusal.empty()) said += "\nНо смена этот файл не примет: " + refusal;
    prompt_->setText(QString::fromStdString(said));
}

void TLearnWizard::CancelClicked()
{
    if (!running_) {
        accept();
        return;
    }
    // running_ stays true here, so the window stays open until Finished runs.
    cancelled_ = true;   // Finished says so once the learning has stopped
}

void TLearnWizard::reject()
{
    // Escape and the window's close go through reject. While learning runs they only ask it to
    // stop, so the dialog cannot close while the worker still uses this.
    if (running_) {
        CancelClicked();
        return;
    }
    QDialog::reject();
}

QString TLearnWizard::Prompt() const { return prompt_->text(); }

QStringList TLearnWizard::Lines() const
{
    QStringList lines;
    for (int i = 0; i < lines_->count(); ++i) lines << lines_->item(i)->text();
    return lines;
}
