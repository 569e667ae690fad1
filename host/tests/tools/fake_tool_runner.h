#pragma once

#include "platform/tools/tool_runner.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace twk::host::testing {

// Runs nothing: notes every argument vector and answers by the program's
// name (argv[0]'s last part) from `answers`; an unknown program is missing.
class FakeToolRunner : public tools::ToolRunner {
public:
    static tools::ToolResult exited(int code, std::string out = {})
    {
        tools::ToolResult r;
        r.outcome = code == 0 ? tools::ToolResult::Outcome::Succeeded : tools::ToolResult::Outcome::Failed;
        r.exitCode = code;
        r.out = std::move(out);
        return r;
    }

    tools::ToolResult run(const tools::ToolRequest &request) override
    {
        calls.push_back(request.argv);
        const std::string &program = request.argv.at(0);
        const auto it = answers.find(program.substr(program.rfind('/') + 1));
        if (it == answers.end()) {
            tools::ToolResult missing;
            missing.error = program + " is not available";
            return missing;
        }
        return it->second;
    }

    tools::DetachedStart startDetached(const tools::DetachedRequest &request) override
    {
        calls.push_back(request.argv);
        return {4242, {}};
    }

    std::map<std::string, tools::ToolResult> answers;
    std::vector<std::vector<std::string>> calls;
};

} // namespace twk::host::testing
