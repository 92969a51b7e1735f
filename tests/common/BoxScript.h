// The user at the windows' message boxes in tests: records each box (and the window it was shown
// over) and answers the questions from a script. Installs itself as the message-box handler while
// it lives, and puts the previous handler back.
#pragma once

#include "tests/common/ShownBox.h"
#include "widgets/MessageBox.h"

#include <deque>
#include <vector>

class TBoxScript {
public:
    TBoxScript()
    {
        previous_ = SetMessageHandler(
            [this](QWidget* owner, const std::string& caption, const std::string& text, TBoxKind kind) {
            Owners.push_back(owner);
            return AnswerFromScript(Boxes, Answers, caption, text, kind);
        });
    }
    ~TBoxScript() { SetMessageHandler(previous_); }
    TBoxScript(const TBoxScript&) = delete;
    TBoxScript& operator=(const TBoxScript&) = delete;

    std::vector<ShownBox> Boxes;
    std::vector<QWidget*> Owners;   // of Boxes, in order
    std::deque<TAnswer> Answers;    // for Yes/No boxes; No when the script has run out

private:
    TMessageHandler previous_;
};
