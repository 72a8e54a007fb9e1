// The run that records a program's writes where nothing traced its first run: on a record
// socket, which keeps each write as one record, and whose writes must add up to the first run's.
#include "recorded.h"
#include "run_input.h"

#include <chrono>
#include <cmath>
#include <numeric>
#include <string>

// Leaves the size of each write in `measured`, not its bytes. The sizes are replaced before the
// outputs are compared, so after a mismatch `measured` already holds the second run's.
__attribute__((noinline)) void recordWrites(Request const& request, Target const& target,
                                            Input& input, int cancel, Measured& measured)
{
    harness::Options recorded;
    recorded.sink = harness::Sink::Records;
    recorded.args = target.args;
    recorded.timeLimit = std::chrono::milliseconds(std::llround(request.seconds * 1000));
    recorded.cancel = cancel;
    recorded.stopLeftRunning = true;
    recorded.keepAtMost = shownAtMost;
    recorded.errKeepAtMost = shownAtMost;
    recorded.programEnv = target.env;
    // `recorded` gets only the descriptor's number, so this owner must live until the run returns.
    harness::Fd const recordedInput = inputOfRecording(request, target, input, recorded);
    measured.reruns.emplace_back("once more to record its writes, which nothing traced");
    harness::Outcome const second = harness::run(target.probed, "", recorded);
    if (second.timedOut) {
        throw Failure(target.name + " did not end within " + secondsText(request.seconds) +
                      " on its second run");
    }
    measured.writes.clear();
    for (std::string const& write : second.writes) {
        measured.writes.push_back(write.size());
    }
    std::string const written =
        std::accumulate(second.writes.begin(), second.writes.end(), std::string());
    // The texts may hold just the kept part of a long output, so the total sizes are compared as
    // well.
    if (written != measured.run.out || second.outSize != measured.run.outSize) {
        std::size_t const kept = measured.run.outSize;
        // Fewer bytes from the first run, all matching the start of the second's, point to a file
        // that filled up: 4096 kept of 10000 is reported as "only 4096 bytes". Any other mismatch
        // is reported as the program writing differently.
        bool const cutShort = kept < second.outSize &&
                              written.compare(0, measured.run.out.size(), measured.run.out) == 0;
        std::string const unlike =
            second.outSize == kept
                ? " bytes to a file, but other bytes in its writes on a second run"
                : " bytes to a file, but its writes add up to " + std::to_string(second.outSize);
        throw Failure(cutShort ? "only " + std::to_string(kept) + " bytes of " + target.name +
                                     "'s output could be kept in a temporary file"
                               : target.name + " wrote " + std::to_string(kept) + unlike);
    }
}
