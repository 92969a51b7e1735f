// A lost link whose adapter was pulled is one box, the cause first: the workflow says the lost
// link and then the port gone; a window holds the first until the second comes, and shows both
// as one. Window's thread only.
#pragma once

#include "util/Dialogue.h"

#include <optional>

class TLostLinkBox {
public:
    // Whether `message` is held: an error while the link's port is gone, whose cause comes next.
    bool Hold(const TMessage& message, bool portGone);
    // The port gone's message with the held one after it, or the message as it is.
    TMessage Joined(const TMessage& message);
    // The message still held when the work ended (no cause followed), once.
    std::optional<TMessage> TakeHeld();

private:
    std::optional<TMessage> held_;
};
