#pragma once

// Whether a request to the module (a chunk, an erase, the flash check) waits for its final reply,
// and how long the module has stayed quiet about it, in ticks of the reply period. The link's
// timer ticks; this decides.
class ReplyWatch final
{
public:
    explicit ReplyWatch (int ticksAllowedToUse) noexcept : ticksAllowed (ticksAllowedToUse) {}

    // A request went out: its final reply is due, and the quiet is counted from now.
    void expectReply() noexcept;

    // Any reply to the request, a busy one too, is traffic: the quiet is counted again from here.
    void heardFromTheModule() noexcept { quietTicks = 0; }

    // The final reply came, or the step ended: no reply is due any more, and a later one means
    // nothing.
    void stop() noexcept;

    bool isReplyDue() const noexcept { return replyDue; }

    // One tick of the reply period passed. While the request is still leaving the host the module
    // cannot answer it, so the quiet is counted from when it has left. True once the module has
    // been quiet for more ticks than allowed.
    bool tickHasTimedOut (bool requestStillLeaving) noexcept;

private:
    const int ticksAllowed;
    bool replyDue = false;
    int quietTicks = 0;
};
