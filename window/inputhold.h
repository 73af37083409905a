#pragma once

// A handler runs to its end before the next event is taken, also where it waits: for a message
// box to close, or for an announcement to be heard. Qt takes the user's input inside such a wait
// where a box has already gone but its handler has not yet returned (the rest of a batch of
// input on the desktop, every key meanwhile in a browser, which Qt hands on at once). That
// input would start a second handler inside the first, and a second box inside the closing one
// would never show.
//
// So input that comes during a hold waits: once no hold is left and the handler has returned
// to the event loop, it reaches the program in the order it came. Keys go to the window that
// has the keyboard by then, as keys typed ahead do: into the box that a held key has opened, or
// back into the window once its box has gone.
namespace InputHold {

void hold();
void release();

// Holds the input for as long as it lives.
class Scope
{
public:
    Scope() { hold(); }
    ~Scope() { release(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

} // namespace InputHold
