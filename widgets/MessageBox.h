// The task-modal message box of every window, behind a replaceable handler so that tests answer it
// from a script instead of a person.
#pragma once

#include "util/Dialogue.h"

#include <functional>
#include <memory>
#include <string>

class QMessageBox;
class QWidget;

// Shows caption, text and the kind's icon and buttons; returns the button pressed.
using TMessageHandler =
    std::function<TAnswer(QWidget* owner, const std::string& caption, const std::string& text, TBoxKind kind)>;

// Replaces the handler (an empty one restores the real message box); returns the previous one.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// A box over `owner`, through the handler.
TAnswer ShowMessageBox(QWidget* owner, const std::string& caption, const std::string& text, TBoxKind kind);

// The real box of this kind, not shown yet: icon, buttons, default button, application-modal.
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                                             TBoxKind kind);
// The answer of the button pressed in a box built above; for a box closed without a button, the
// answer its escape gives (No when it has No, else OK).
TAnswer MessageBoxAnswer(const QMessageBox& box);
