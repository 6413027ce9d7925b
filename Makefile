# Two commands set everything up on a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
# The builds that cmake runs are makes of their own: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps run-deps configure build run demo test sanitize soak bench bench-find fuzz format clean install package

all: build

deps:
	@bash scripts/install-deps

run-deps:
	@bash scripts/install-deps run

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the vendor directory in ./data (created empty when missing), after
# building only what running needs (the program, vdr1-print and the help file);
# --data names the folder whatever VDR_DATA says.
run: run-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target runnable
	@mkdir -p data
	$(BUILD)/vdr1 --data data

# Starts the program on ./demo, a directory of 300 made-up records (made by
# `vdr1-tool demo` the first time; delete ./demo for a fresh one).
demo: run-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target runnable vdr1-tool
	@mkdir -p demo
	@[ -e demo/VDR1.DAT ] || ./$(BUILD)/vdr1-tool -C demo demo 300
	$(BUILD)/vdr1 --data demo

# Installs the programs, the help file, the manual pages, the README, the
# changelog and the shell completions under PREFIX (bin/, share/...).
PREFIX ?= /usr/local
install: run-deps configure
	cmake --build $(BUILD) -j $(JOBS) --target runnable man_pages
	cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb and a .tar.gz of the installed tree, in the build folder.
package: deps build
	cd $(BUILD) && cpack

# Configures again first: a build folder made by `make run` on a machine without
# the test libraries finds them once install-deps has put them there.
test: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600 --no-tests=error

sanitize: deps
	cmake -S . -B build-sanitize -DVDR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-sanitize -j $(JOBS) --output-on-failure --timeout 1200

# The sharing soaks, each for SOAK_SECONDS seconds (60 unless set; `make test`
# runs them for 2): eight programs of the engine on one file set, with and
# without one killed every quarter second; then eight clerks, the program run by
# vdr1-script and the data tool, without and with one killed every few tenths.
SOAK_SECONDS ?= 60
soak: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target datafile_tests crash-test vdr1-tool vdr1-script
	VDR_SOAK_SECONDS=$(SOAK_SECONDS) ctest --test-dir $(BUILD) -R SetSharingSoak --output-on-failure --timeout 0
	./$(BUILD)/crash-test --trials 0 --restores 0 --backups 0 --shared 0 --soak $(SOAK_SECONDS)

# The benchmarks against SQLite, in the optimised build: the engine (100,000
# records unless BENCH_ARGS says otherwise, e.g. BENCH_ARGS=--growth), then the
# browse over 1,000,000 records (BROWSE_ARGS, e.g. BROWSE_ARGS="--records 100000").
bench: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target bench-engine bench-browse
	./$(BUILD)/bench-engine $(BENCH_ARGS)
	./$(BUILD)/bench-browse $(BROWSE_ARGS)

# Find in a browse and a listing of START "*" over 100,000 records, against
# SQLite's LIKE search and ordered select (FIND_ARGS, e.g. FIND_ARGS="--records 1000000").
bench-find: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target bench-find
	./$(BUILD)/bench-find $(FIND_ARGS)

# Kills a writer of the file set at random writes and moments and checks what the
# next start finds (CRASH_TRIALS trials, 1000 unless set), then kills writers of a
# set that other writers and readers share (a fiftieth as many seconds).
CRASH_TRIALS ?= 1000
crash-test: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target crash-test vdr1-tool
	CRASH_TRIALS=$(CRASH_TRIALS) ./$(BUILD)/crash-test

fuzz:
	CXX=clang++ CC=clang cmake -S . -B build-fuzz -DVDR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds each (600 unless set), over the
# committed corpus; new corpus entries are kept in build-fuzz/corpus-found/.
FUZZ_SECONDS ?= 600
fuzz-run: fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz-run

format:
	find platform core datafile screen report runtime app tools tests bench fuzz \
	  -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

clean:
	rm -rf build build-sanitize build-fuzz
