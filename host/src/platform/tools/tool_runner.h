#pragma once

// How the host and the supervisor run external programs: an argument vector,
// never a shell; output bounded; a time-out that kills the program's whole
// process group; the child always reaped. Plain C++, so that the supervisor
// (no Qt) and the host share it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace twk::host::tools {

// A tool's output beyond this is read and dropped: the tools we run print a
// value or a line of complaint, never near this much.
inline constexpr std::size_t kMaxToolOutput = 64 * 1024;

struct ToolRequest {
    // argv[0] is a path, or a name without a slash looked up on PATH.
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout = std::chrono::seconds(10);
    std::size_t outputLimit = kMaxToolOutput; // for each of out and err
    bool mergeOutput = false; // standard error into `out`
    // Set (a value) or removed (nullopt), over this process's environment.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

struct ToolResult {
    // HelperMissing and Dismissed come from running a tool through pkexec.
    enum class Outcome { Succeeded, Failed, TimedOut, ToolMissing, HelperMissing, Dismissed };
    Outcome outcome = Outcome::ToolMissing;
    int exitCode = -1; // -1 unless it exited
    int signal = 0; // the signal that ended it, if one did
    std::string out;
    std::string err; // empty with mergeOutput
    bool outputCut = false; // out or err reached the limit; the rest was dropped
    std::string error; // in words, unless it succeeded

    bool ok() const { return outcome == Outcome::Succeeded; }
    // Its own words when it ran to an end (output trimmed), else why not.
    std::string text() const;
};

// A program left running on its own: its own session, standard input from
// /dev/null, output appended to `logPath` (or dropped when empty), never
// reaped by us.
struct DetachedRequest {
    std::vector<std::string> argv;
    std::string logPath;
};

struct DetachedStart {
    long pid = 0; // 0: it did not start
    std::string error;
};

// The seam the callers take, so that tests can script outcomes.
class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    // Blocks until the program ends or its time-out passes.
    virtual ToolResult run(const ToolRequest &request) = 0;
    virtual DetachedStart startDetached(const DetachedRequest &request) = 0;
};

// The real thing: posix_spawn, pipes and poll.
class ProcessToolRunner : public ToolRunner {
public:
    ToolResult run(const ToolRequest &request) override;
    DetachedStart startDetached(const DetachedRequest &request) override;
};

// The process-wide real runner, for callers not handed one.
std::shared_ptr<ToolRunner> systemToolRunner();

// The absolute path of `program`: itself when it has a slash and is
// executable, else the first executable of that name on PATH; empty when none.
std::string findProgram(const std::string &program);

// The first line of `text`, trimmed, at most 200 characters.
std::string firstLine(const std::string &text);

} // namespace twk::host::tools
