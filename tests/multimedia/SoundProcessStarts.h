#pragma once
// The sound processes the tests start (TestSoundProcess.cpp) name
// themselves, as they start, in the file LUMIVISTA_TEST_SOUND_STARTS names.

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Multimedia {
namespace test {

// The process ids named in `starts` so far, in order.
inline std::vector<pid_t> startedSoundProcesses(const std::string& starts)
{
    std::vector<pid_t> pids;
    std::istringstream lines(kestrel::test::read_file(starts));
    for (pid_t pid; lines >> pid;)
        pids.push_back(pid);
    return pids;
}

// Sound processes started while it lives name themselves in `starts`.
class SoundProcessStartsInto {
public:
    explicit SoundProcessStartsInto(const std::string& starts)
    {
        environment_.set("LUMIVISTA_TEST_SOUND_STARTS", starts);
    }

private:
    kestrel::test::TestEnvironment environment_;
};

} // namespace test
} // namespace Multimedia
