/*
 * Keeps at most one error raised while the port is gone, and appends its text after a newline to
 * the next port-gone message.
 */
#include "widgets/LostLinkBox.h"

bool TLostLinkBox::Hold(const TMessage& message, bool portGone)
{
    // The port-gone message itself is never held, so Joined sees it.
    if (!portGone || message.Kind() != TMessageKind::Error || message.Id == TMessageId::PortGone) return false;
    held_ = message;
    return true;
}

TMessage TLostLinkBox::Joined(const TMessage& message)
{
    if (message.Id != TMessageId::PortGone || !held_) return message;
    TMessage joined = message;
    joined.Text += "\n" + held_->Text;
    held_.reset();
    return joined;
}

std::optional<TMessage> TLostLinkBox::TakeHeld()
{
    std::optional<TMessage> held = std::move(held_);
    held_.reset();
    return held;
}
