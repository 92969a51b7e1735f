/*
 * Talks to the person at a terminal during a workflow. States, versions and results go to stdout
 * as labelled lines. Errors, the slow-adapter note and the progress line go to stderr. Each print
 * first ends the progress line, so text never lands inside it. Questions are answered by --yes, by
 * the typed answer when stdin and stdout are terminals, or No otherwise.
 */
#include "cli/TerminalDialogue.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

std::string CaptionedText(const TMessage& message)
{
    // Every trailing exclamation mark is removed, not just one, before the caption is compared or
    // printed.
    std::string caption = message.Caption;
    while (!caption.empty() && caption.back() == '!') caption.pop_back();
    // rfind at position 0 matches only at the start, so this is a prefix test of the text against
    // the caption.
    if (caption.empty() || message.Text.rfind(caption, 0) == 0) return message.Text;
    return caption + ": " + message.Text;
}

void PrintRefusal(const std::string& reason) { std::fprintf(stderr, "flasher-cli: %s\n", reason.c_str()); }

TTerminalDialogue::TTerminalDialogue(bool assumeYes)
    : assumeYes_(assumeYes), interactive_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)),
      progress_(stderr, isatty(STDERR_FILENO))
{
}

void TTerminalDialogue::Say(const std::string& line)
{
    progress_.End();
    std::cout << line << std::endl;
}

void TTerminalDialogue::Complain(const std::string& line)
{
    progress_.End();
    // stdout is flushed first, so lines already said appear before the error when both streams
    // share a screen.
    std::cout.flush();
    std::cerr << line << std::endl;
}

void TTerminalDialogue::Confirm(const std::string& text)
{
    lastText_ = text;
    Say(text);
}

void TTerminalDialogue::Conclude(TOutcome outcome, const std::string& text)
{
    // A stop is always said on stderr. Another failure is said only when no Confirm gave a text,
    // so a failure that already came with a confirmed text is not repeated.
    if (outcome == TOutcome::Stopped || (outcome != TOutcome::Done && lastText_.empty())) Complain(text);
}

TAnswer TTerminalDialogue::ShowMessage(const TMessage& message)
{
    switch (message.Kind()) {
    case TMessageKind::Question: return Ask(CaptionedText(message)) ? TAnswer::Yes : TAnswer::No;
    case TMessageKind::Error: Complain(CaptionedText(message)); break;
    case TMessageKind::Information:
        // A slow adapter is a note about the machine, not the work's result: beside the errors.
        if (message.Id == TMessageId::SlowAdapter) Complain(CaptionedText(message));
        else Say(CaptionedText(message));
        break;
    }
    Remember(message);
    // The pause for Enter comes after the message is printed, and only when --yes is off and
    // someone can answer.
    if (message.Id == TMessageId::SwitchBoardOn && !assumeYes_ && interactive_) WaitForEnter();
    return TAnswer::Ok;
}

bool TTerminalDialogue::Ask(const std::string& question)
{
    if (assumeYes_) {
        // With --yes, or without a terminal, the question is still printed together with the
        // answer taken, so the output shows what was decided.
        Say(question + " да");
        return true;
    }
    if (!interactive_) {
        Say(question + " нет");
        return false;
    }
    progress_.End();
    std::cout << question << " (y/N) " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Yes is any answer starting with y, Y, д or Д; an empty line or the end of input is No.
    bool yes = !answer.empty() &&
               (answer[0] == 'y' || answer[0] == 'Y' || answer.rfind("д", 0) == 0 || answer.rfind("Д", 0) == 0);
    return yes;
}

// The box's "OK" is Enter on a terminal.
void TTerminalDialogue::WaitForEnter()
{
    std::cout << "Когда табло включено, нажмите Enter." << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

void TTerminalDialogue::SetStatus(const std::string& text)
{
    progress_.Begin(text);
    Say("Состояние: " + text);
}

void TTerminalDialogue::SetVersion(const std::string& text) { Say("Версия: " + text); }
void TTerminalDialogue::SetClock(const std::string& text) { Say("Часы загрузчика: " + text); }
