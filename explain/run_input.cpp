#include "run_input.h"

#include "probe_report.h"
#include "shown_live.h"

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

void refuseUnrepeatable(Input const& input, Target const& target)
{
    // The copy holds no more than explain shows of an output.
    if (input.cut) {
        throw Failure("the input was more than the " + std::to_string(shownAtMost) +
                      " bytes that explain keeps to run " + target.name + " a second time");
    }
    if (!input.unrepeatable.empty()) {
        throw Failure("cannot give " + target.name +
                      " the same input a second time: " + input.unrepeatable);
    }
}

RunInput inputOfRun(Request const& request, Target const& target, bool caught, bool rerun,
                    Input& input, harness::Options& options)
{
    RunInput run;
    // On a terminal, as by hand, standard input is one too where explain's is: C stdio then
    // flushes a prompt before it reads, as it does for a person typing.
    if (request.terminal && isatty(STDIN_FILENO) != 0) {
        options.source = harness::Source::Terminal;
    }
    run.first = target.reads && !input.taken;
    if (run.first && !request.inputClosed) {
        input.given = givenInput(rerun, caught);
    }
    if (target.reads && request.inputClosed) {
        options.source = harness::Source::Closed;
    } else if (target.reads && input.given) {
        // The first run gets explain's own descriptor, every other the same file opened anew.
        if (run.first) {
            options.inputFrom = STDIN_FILENO;
            input.taken = true;
        } else {
            run.again = givenAgain(*input.given, target.name);
            options.inputFrom = run.again.get();
        }
        options.source = harness::Source::Given;
        // Of a pipe or a socket, the probe keeps what the program reads, for the runs after it.
        if (run.first && input.given->kind == GivenInput::Kind::Stream) {
            options.env.push_back(std::string(probe::inputCopyVariable) + "=" +
                                  input.copy.emplace().path());
            options.env.push_back(std::string(probe::inputCopyAtMostVariable) + "=" +
                                  std::to_string(shownAtMost + 1));
        }
    } else if (run.first) {
        // Typed where its run shows as it goes, the program's own prompts say what to type.
        options.outTo = liveScreen();
        options.untimedWhileWaiting = options.outTo != -1;
        if (isatty(STDIN_FILENO) != 0 && options.outTo == -1) {
            run.asked = "explain: " + target.hint + "; then press Ctrl-D\n";
        }
        options.inputFrom = STDIN_FILENO;
        options.inputCopy = input.copy.emplace().fd().get();
        options.inputCopyAtMost = shownAtMost;
        input.taken = true;
        input.typed = isatty(STDIN_FILENO) != 0;
    } else if (target.reads) {
        // Not typed again, nor shown as it runs: what the first run was given or read is given.
        refuseUnrepeatable(input, target);
        run.again = input.copy->reopen();
        options.inputFrom = run.again.get();
    }
    return run;
}

void keepWhatWasRead(Input& input, harness::ProbeReport const& report)
{
    if (!input.given || input.given->kind != GivenInput::Kind::Stream) {
        return;
    }
    // From here on the input is the copy, as one passed on is.
    std::optional<GivenInput> const given = input.given;
    input.given.reset();
    struct stat copy {};
    // The probe removes a copy that it could not keep whole.
    if (fstat(input.copy->fd().get(), &copy) != 0 || copy.st_nlink == 0) {
        input.unrepeatable = "explain could not keep a copy of what it read";
        return;
    }
    auto const kept = static_cast<std::size_t>(copy.st_size);
    input.cut = kept > shownAtMost;
    // What the probe did not see, another program's reads or all where it caught none, is not
    // in the copy, unless the input had ended before the run and all that left it is in it.
    std::optional<std::size_t> const before = given->heldAtEnd;
    std::optional<std::size_t> const after = heldAtEnd();
    bool const allKept = before && after && *after <= *before && *before - *after == kept;
    if (allKept) {
        return;
    }
    if (report.catching == 0) {
        input.unrepeatable = "the probe could not catch its reads, to keep what it read";
    } else if (report.startedOthers) {
        input.unrepeatable = "a program that it started may have read some of its input, "
                             "which explain does not see";
    } else if (before && after) {
        // More left the ended input than the probe caught, as by recv(2) or splice(2).
        input.unrepeatable = "some of its input was read by calls that the probe does not catch";
    }
}

harness::Fd inputOfRecording(Request const& request, Target const& target, Input const& input,
                             harness::Options& options)
{
    if (!target.reads) {
        return {};
    }
    if (request.inputClosed) {
        options.source = harness::Source::Closed;
        return {};
    }
    harness::Fd again;
    if (input.given) {
        again = givenAgain(*input.given, target.name);
        options.source = harness::Source::Given;
    } else if (input.copy) {
        refuseUnrepeatable(input, target);
        again = input.copy->reopen();
    }
    options.inputFrom = again.get();
    return again;
}
