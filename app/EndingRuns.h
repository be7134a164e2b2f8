#pragma once
// A run of the program that let its single-instance key go as its window
// went may still be storing what it ends with (the storyboard, the music,
// the settings; a slow disk is waited for) until its process ends or
// removes its working folder; one ended by force leaves that folder to the
// next start, whose settings take what it recorded. A start that holds the
// key waits for such runs before it reads the settings, so that its window
// shows what they stored last, never an older state.
// GUI thread, before any window, with the application's names set.

#include <chrono>
#include <functional>

namespace Application {

// Waits, looking every 50 ms, until no other live run of the program holds
// a working folder that says the run ends (RunFolder::othersEnding), at
// most `bound`, and no longer once `stop` says so (the session asks this
// start to end); runs `meanwhile` at each look (the start answers later
// starts). Whether none was left.
bool waitForEndingRuns(std::chrono::milliseconds bound, const std::function<bool()>& stop,
                       const std::function<void()>& meanwhile);

} // namespace Application
