// fuzz-seeds DIR: writes the seed inputs of every fuzz target as DIR/NAME/seed-N,
// the corpus a fuzzing run starts from.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/seed_corpus.h"
#include "fuzz/targets.h"

// Walks the target table and writes each target's seeds into a directory of its own, stopping with
// status 1 when a directory cannot be made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds DIR\n");
        return 1;
    }
    const std::string root = argv[1];
    auto make = [](const std::string& dir) {
        // An existing directory is accepted, so the tool can run again over an old corpus. Only
        // the last path level is made: DIR's parent must exist.
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "fuzz-seeds: cannot make %s\n", dir.c_str());
            return false;
        }
        return true;
    };
    if (!make(root)) return 1;
    for (const vdr::fuzz::Target& t : vdr::fuzz::kTargets) {
        const std::string dir = root + "/" + std::string(t.name);
        if (!make(dir)) return 1;
        int n = 0;
        // Numbering restarts at seed-1 for each target, and files of the same name are
        // overwritten.
        for (const vdr::fuzz::Input& seed : vdr::fuzz::SeedCorpus(t.name))
            vdr::fuzz::WriteWholeFile(dir + "/seed-" + std::to_string(++n), seed);
    }
    return 0;
}
