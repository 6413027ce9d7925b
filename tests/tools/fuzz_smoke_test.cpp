// Short runs of every fuzz target without clang: each body over its seeds, the
// committed corpus, and a few hundred seeded random mutations of them, so that
// a reader that crashes, trips a sanitizer, hangs or breaks a property it
// promises fails `make test` as well as a fuzzing run would.
//
// The bodies are compiled into this test directly (they are plain functions);
// the fuzzing build links the same files into its libFuzzer programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/command_line_target.cpp"
#include "fuzz/csv_import_target.cpp"
#include "fuzz/data_file_target.cpp"
#include "fuzz/fuzz_support.cpp"
#include "fuzz/help_file_target.cpp"
#include "fuzz/key_file_target.cpp"
#include "fuzz/key_map_target.cpp"
#include "fuzz/memo_file_target.cpp"
#include "fuzz/options_file_target.cpp"
#include "fuzz/record_formats_target.cpp"
#include "fuzz/seed_corpus.cpp"
#include "fuzz/term_input_target.cpp"
#include "fuzz/transaction_log_target.cpp"
#include "tools/vdr1-tool/csv.cpp"
#include "tools/vdr1-tool/record_formats.cpp"
#include "tools/vdr1-tool/vendor_columns.cpp"

namespace vdr::fuzz {

// A target prints as its name in the test list (found by argument lookup, so it
// stands in the target's own namespace).
void PrintTo(const Target& target, std::ostream* os) {
    *os << target.name;
}

namespace {

// Mutations a fuzzer would try first: bit flips, interesting bytes and
// little-endian words (the stored formats are full of counts and links),
// inserted and erased bytes, pieces of other seeds, and truncation.
Input Mutate(const Input& seed, const std::vector<Input>& others, std::mt19937& rng) {
    Input b = seed;
    const int steps = 1 + static_cast<int>(rng() % 6);
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 7) {
            case 0:
                if (!b.empty()) b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1: {
                static constexpr std::uint8_t kBytes[] = {0, 1, 0x7F, 0x80, 0xFF, 0x1B, '"', ','};
                if (!b.empty()) b[at] = kBytes[rng() % std::size(kBytes)];
                break;
            }
            case 2: {
                static constexpr std::uint32_t kWords[] = {
                    0, 1, 2, 8, 0xFF, 0x100, 0x7FFFFFFF, 0xFFFFFFFF, 65535, 0x8000, 3000};
                const std::uint32_t w = kWords[rng() % std::size(kWords)];
                for (int i = 0; i < 4 && at + static_cast<std::size_t>(i) < b.size(); ++i)
                    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(w >> (8 * i));
                break;
            }
            case 3:
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at),
                         static_cast<std::uint8_t>(rng()));
                break;
            case 4:
                if (!b.empty()) b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 5: {
                const Input& other = others[rng() % others.size()];
                if (other.empty()) break;
                const std::size_t from = rng() % other.size();
                const std::size_t n = std::min<std::size_t>(1 + rng() % 64, other.size() - from);
                for (std::size_t i = 0; i < n && at + i < b.size(); ++i)
                    b[at + i] = other[from + i];
                break;
            }
            case 6:
                b.resize(at);
                break;
        }
    }
    return b;
}

// The files of the committed corpus folder of a target.
std::vector<Input> CommittedCorpus(std::string_view name) {
    std::vector<Input> out;
    const std::filesystem::path dir =
        std::filesystem::path(VDR_SOURCE_DIR) / "fuzz" / "corpus" / std::string(name);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// How many mutations each target runs: the file readers cost a few file
// writes per run, the others almost nothing.
int MutationsFor(std::string_view name) {
    if (name == "transaction_log" || name == "master_log") return 200;
    return name == "data_file" || name == "key_file" || name == "memo_file" ? 400 : 1500;
}

class FuzzSmoke : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzSmoke, SeedsAndMutationsRunClean) {
    const Target& t = GetParam();
    std::vector<Input> seeds = SeedCorpus(t.name);
    ASSERT_FALSE(seeds.empty()) << t.name << " has no seeds";
    for (Input& committed : CommittedCorpus(t.name)) seeds.push_back(std::move(committed));
    seeds.push_back({});  // nothing at all
    for (const Input& seed : seeds) t.body(seed.data(), seed.size());

    std::mt19937 rng(20261220);
    const int runs = MutationsFor(t.name);
    for (int i = 0; i < runs; ++i) {
        const Input input = Mutate(seeds[rng() % seeds.size()], seeds, rng);
        t.body(input.data(), input.size());
    }
    ResetEngine();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSmoke, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vdr::fuzz
