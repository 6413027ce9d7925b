// The child process of one side and the line format its results travel in.
//
// One line per value, tab separated: "W name operations seconds skipped note
// order-checks reads writes" (the order checks each followed by a comma),
// "B after-add after-rebuild", "F failure". Tabs and line breaks inside texts
// become blanks, which is all the texts here can lose.
#include "bench/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace vdr::bench {

namespace {

// Runs work in forked children and brings back their results with what they cost in time, memory
// and system calls. For a benchmark side, the child encodes its result as text into a pipe, and
// the parent collects the text until end of file, reaps the child and decodes it. For an outside
// program, the child redirects its standard streams and execs, while the parent polls until it
// ends, reads its counters from /proc, and only then reaps it. Both paths sample memory from /proc
// along the way.
std::string Clean(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

std::string Encode(const SideResult& r) {
    std::ostringstream out;
    // Seventeen significant digits let a double survive the trip through text unchanged.
    out.precision(17);
    for (const WorkloadResult& w : r.workloads) {
        out << "W\t" << Clean(w.name) << '\t' << w.operations << '\t' << w.seconds << '\t'
            << Clean(w.skipped) << '\t' << Clean(w.note) << '\t';
        for (std::uint64_t c : w.order_checks) out << c << ',';
        out << '\t' << w.read_calls << '\t' << w.write_calls << '\n';
    }
    // Written even when there are no workloads, so an encoded result is never empty; RunInChild
    // relies on that to recognise a child that reported nothing.
    out << "B\t" << r.bytes_after_add << '\t' << r.bytes_after_rebuild << '\n';
    if (!r.failure.empty()) out << "F\t" << Clean(r.failure) << '\n';
    return out.str();
}

// Keeps empty fields, so positions stay fixed: "W", tab, tab, "x" gives three parts, the middle
// one empty. An empty line gives one empty part, which is why Decode may look at the first part
// unchecked.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        // Without a further tab the length is huge, and substr cuts it to the end of the line.
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

SideResult Decode(const std::string& text) {
    SideResult r;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> p = Split(line);
        // The tag and the exact field count must both match; other lines are passed over, such as
        // one cut short before its last tab.
        if (p[0] == "W" && p.size() == 9) {
            WorkloadResult w{p[1]};
            w.operations = std::strtoull(p[2].c_str(), nullptr, 10);
            w.seconds = std::strtod(p[3].c_str(), nullptr);
            w.skipped = p[4];
            w.note = p[5];
            // Each number ends at its comma: "5,7," yields 5, then 7, then stops at the
            // terminating null. An empty field yields no checks.
            for (const char* c = p[6].c_str(); *c != '\0';) {
                char* end = nullptr;
                w.order_checks.push_back(std::strtoull(c, &end, 10));
                c = *end == ',' ? end + 1 : end;
            }
            w.read_calls = std::strtoull(p[7].c_str(), nullptr, 10);
            w.write_calls = std::strtoull(p[8].c_str(), nullptr, 10);
            r.workloads.push_back(w);
        } else if (p[0] == "B" && p.size() == 3) {
            r.bytes_after_add = std::strtoull(p[1].c_str(), nullptr, 10);
            r.bytes_after_rebuild = std::strtoull(p[2].c_str(), nullptr, 10);
        } else if (p[0] == "F" && p.size() == 2) {
            r.failure = p[1];
        }
    }
    return r;
}

// The child's peak resident memory so far (VmHWM, kept by the kernel) and its
// anonymous memory now (RssAnon: memory of its own, not pages of files), from
// /proc; what cannot be read stays as it was. A child that has ended shows neither.
void SampleMemory(pid_t pid, long* peak_rss_kib, long* peak_anon_kib) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        long* into = line.rfind("VmHWM:", 0) == 0     ? peak_rss_kib
                     : line.rfind("RssAnon:", 0) == 0 ? peak_anon_kib
                                                      : nullptr;
        if (into == nullptr) continue;
        // strtol skips the blanks after the colon and stops before the unit, and the maximum keeps
        // the highest value over repeated samples.
        const long kib = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
        *into = std::max(*into, kib);
    }
}

SideResult Failed(const char* why) {
    SideResult r;
    r.failure = why;
    return r;
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    // A write may accept only part of the text, so the next one starts after the bytes already
    // taken.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                      const std::string& output_file) {
    ProgramRun run;
    const std::string output_path = folder + "/.program-output";
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        run.error = "cannot fork";
        return run;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        // Both output files are opened before chdir, so relative paths mean the same folder here
        // as in the parent, which reads this file back later.
        const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int file = output_file.empty()
                             ? out
                             : open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 126 tells the parent that the setup failed, and 127 below that execv returned, which it
        // does only on failure.
        if (in < 0 || out < 0 || file < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(file, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    long peak_rss_kib = 0;
    for (;;) {
        SampleMemory(pid, &peak_rss_kib, &run.peak_anon_kib);
        // Zeroed because waitid also returns 0 while the child is still running; only a matching
        // si_pid shows that it has ended.
        siginfo_t info{};
        // Ended, but not reaped yet: its /proc entry still holds its system calls.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            break;
        usleep(1000);
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscr:", 0) == 0)
            run.read_calls = std::strtoull(line.c_str() + 6, nullptr, 10);
        if (line.rfind("syscw:", 0) == 0)
            run.write_calls = std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    int status = 0;
    struct rusage usage {};
    // A signal can interrupt the wait, so it is repeated until the child is reaped.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Takes the larger figure, as the peak can rise between the last sample and the end.
    run.peak_rss_kib = std::max(peak_rss_kib, usage.ru_maxrss);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(output_path, std::ios::binary);
    std::stringstream text;
    text << out.rdbuf();
    run.output = text.str();
    unlink(output_path.c_str());
    if (run.status == 126 || run.status == 127) run.error = "cannot run " + argv[0];
    return run;
}

SideResult RunInChild(const std::function<SideResult()>& side) {
    int fds[2];
    if (pipe(fds) != 0) return Failed("no pipe for the child");
    // Empties the stdio buffers first, so the child does not inherit pending text that a flush
    // there would print a second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return Failed("cannot fork the child");
    }
    if (pid == 0) {
        close(fds[0]);
        SideResult r;
        try {
            r = side();
        } catch (const std::exception& e) {
            // The assignment never happened, so the result carries only this text and no workloads
            // finished before the exception.
            r.failure = std::string("stopped by ") + e.what();
        }
        WriteAll(fds[1], Encode(r));
        close(fds[1]);
        // No exit handlers: they belong to the parent's copy of the program.
        _exit(0);
    }
    // The parent must drop its own write end, or read would never see end of file after the child
    // exits.
    close(fds[1]);
    std::string text;
    char buf[4096];
    long peak_rss_kib = 0;
    long peak_anon_kib = 0;
    // The child writes only at its end; until then its memory is sampled every
    // 10 ms while the pipe stays quiet.
    for (;;) {
        SampleMemory(pid, &peak_rss_kib, &peak_anon_kib);
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 10);
        if (ready < 0 && errno != EINTR) break;
        // Zero means 10 ms passed without data, and a negative value here is an interrupted poll;
        // both lead to another sample.
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    SideResult r = Decode(text);
    // The line format has no memory fields, so the parent fills them in after decoding.
    r.peak_rss_kib = std::max(peak_rss_kib, usage.ru_maxrss);
    r.peak_anon_kib = peak_anon_kib;
    // An abnormal end replaces any failure text the child sent, while workloads already decoded
    // stay in the result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.failure = WIFSIGNALED(status)
                        ? "the child died of signal " + std::to_string(WTERMSIG(status))
                        : "the child failed";
    } else if (text.empty()) {
        r.failure = "the child reported nothing";
    }
    return r;
}

}  // namespace vdr::bench
