// Waiting on work done elsewhere (the server, a converter) with the person
// told what runs, the windows kept painted.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace vorn {

// How often a wait looks whether what it waits for is done: seldom enough
// to cost nothing, often enough that nobody waits for the look.
inline constexpr int WaitStepMs = 20;

// How long work may take before the person is told what the program waits
// for: a usual request is answered well within it, and shows nothing.
inline constexpr std::chrono::milliseconds QuietWait{400};

// A UI port that shows what the program waits for.
class TWaitingPort {
public:
    virtual ~TWaitingPort() = default;
    // Returns once done() holds; meanwhile the windows stay painted and the
    // person reads what.
    virtual void WaitFor(const QString &what, const std::function<bool()> &done) = 0;
};

// Waits until done() holds: through the installed UI port when it shows
// waits, else letting the events run between short sleeps.
void WaitFor(const QString &what, const std::function<bool()> &done);

// Hears what each wait says as it starts, whatever port shows it (a test's
// port shows none); null stops it. Returns the one it replaces.
using TWaitWatcher = std::function<void(const QString &what)>;
TWaitWatcher SetWaitWatcher(TWaitWatcher watcher);

} // namespace vorn
