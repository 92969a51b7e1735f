// Every text a window's note line takes while the window works, each once in the order shown: the
// label is read every couple of milliseconds on the window's thread (the work's event loop runs
// there), and whenever the test calls Take.
#pragma once

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

class NoteRecorder {
public:
    explicit NoteRecorder(const QLabel& label) : label_(label)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Take(); });
        timer_.start(2);
    }
    void Take()
    {
        std::string text = label_.text().toStdString();
        if (!text.empty() && (Notes.empty() || Notes.back() != text)) Notes.push_back(text);
    }
    bool Saw(const std::string& text) const { return std::find(Notes.begin(), Notes.end(), text) != Notes.end(); }
    // A rate and time left in PaceText's words, after the stage of a job of phases: "этап 1 из 2,
    // 1,9 КБ/с, осталось 0:07".
    bool SawPace() const
    {
        static const std::regex pace("(этап [0-9]+ из [0-9]+, )?[0-9]+(,[0-9])? (К)?Б/с, осталось [0-9]+:[0-9]{2}");
        return std::any_of(Notes.begin(), Notes.end(),
                           [](const std::string& note) { return std::regex_match(note, pace); });
    }

    std::vector<std::string> Notes;

private:
    const QLabel& label_;
    QTimer timer_;
};
