/*
 * Lists the child's arguments and the redirections of its output streams, hands both to
 * posix_spawn, and returns without waiting, so reaping the child is left to the caller.
 */
#include "tools/crash-test/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace vdr::crash {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& out, const std::string& err) {
    // These pointers borrow from program and args, so neither may change before the spawn; the
    // list has to end in a null.
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Actions run in the order added, so this copies the descriptor just opened and both
        // streams share one file offset.
        if (err.empty()) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

}  // namespace vdr::crash
