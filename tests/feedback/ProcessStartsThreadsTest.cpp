// No tests here: what ThreadSanitizer is told in this program.
//
// Qt starts a QProcess with a vfork-style clone: the child runs the race
// checker's after-fork step in the parent's own memory, and the parent,
// taken then for the child of a fork of many threads, would be stopped at
// the next thread it starts (run whole, the program's later tests start
// threads). The child only execs the process, so nothing is let through
// that the option would guard against.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
