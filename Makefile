SHELL := /bin/bash
# Two commands for a newcomer: `make play` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
# WERROR=ON makes every compiler warning an error (.ci/run sets it).
WERROR ?= OFF

.PHONY: all build configure need program play serve install test test-normal test-asan \
  test-slow check-more format-check test-clang test-tsan fuzz-build fuzz-smoke fuzz bench deps clean

all: build

# What each target needs from Debian is looked for first and installed when
# missing (tools/need-packages holds the one list): the build and its
# GoogleTest unless a target says more or less.
TUSK_NEEDS := build
test test-normal test-asan test-slow: TUSK_NEEDS := test
install: TUSK_NEEDS := compiler
fuzz fuzz-build fuzz-smoke check-more: TUSK_NEEDS := fuzz
test-clang test-tsan: TUSK_NEEDS := test fuzz
bench: TUSK_NEEDS := bench
format-check: TUSK_NEEDS := format
need:
	@NEED_FOR="make $(or $(MAKECMDGOALS),all)" tools/need-packages $(TUSK_NEEDS)

# A new tree is made for Ninja, which starts a target's compiles while the
# libraries it links are still being built (make's files wait for them); a
# tree made earlier keeps the generator it has.
CMAKE_TREE = cmake -S . -B $(1) $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)
CONFIGURE_NORMAL = $(call CMAKE_TREE,$(BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTUSK_WERROR=$(WERROR) >/dev/null
CONFIGURE_ASAN = $(call CMAKE_TREE,$(ASAN_BUILD)) -DCMAKE_BUILD_TYPE=Debug -DTUSK_SANITIZE=ON \
  -DTUSK_WERROR=$(WERROR) >/dev/null

configure: need
	@$(CONFIGURE_NORMAL)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tuskden tusk-demo-data tusk-serve

# A fresh demo LORD directory, then a local visit in this terminal. The
# visit clears the screen at once, so where the demo lives is said after it.
play: program
	rm -rf $(BUILD)/demo
	@banner=$$($(BUILD)/tusk-demo-data $(BUILD)/demo) || exit $$?; \
	  $(BUILD)/tuskden $(CURDIR)/$(BUILD)/demo/bar /n1 1; status=$$?; \
	  echo "$$banner"; exit $$status

# The module on a telnet port of this machine, a node and a demo character
# for each caller: make serve [PORT=2323] [UTF8=1 | CP437=1], then telnet
# 127.0.0.1 2323. The card suits follow this terminal's locale (UTF-8: the
# door kit's /U), as the local console's do; UTF8=1 or CP437=1 (BBS terminal
# programs) settle it. The launcher lays out the demo directory afresh
# itself, once it has the port and knows no other launcher is using it.
PORT ?= 2323
UTF8 ?=
CP437 ?=
SERVE_DIR := $(BUILD)/serve
yes = $(filter 1 yes on ON,$(1))
serve: program
	$(BUILD)/tusk-serve --port $(PORT) $(if $(call yes,$(UTF8)),--utf8) \
	  $(if $(call yes,$(CP437)),--cp437) --demo $(CURDIR)/$(SERVE_DIR) $(CURDIR)/$(BUILD)/tuskden

# The program into the module's directory, with the guide and the manual
# page: make install PREFIX=/opt/lord/bar [DESTDIR=/staging]. An optimised,
# stripped program from a tree of its own, which needs no GoogleTest.
PREFIX ?=
INSTALL_BUILD := build-install
install: need
	@test -n "$(PREFIX)" || { \
	  echo "make install needs the module's directory: make install PREFIX=/opt/lord/bar"; \
	  echo "(a directory of its own, inside or beside the LORD directory /opt/lord)"; exit 2; }
	$(call CMAKE_TREE,$(INSTALL_BUILD)) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX="$(abspath $(PREFIX))" >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target tuskden
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --strip

# What `make test` prints, for each of its two builds: the compiler's
# warnings and errors (not its progress), ctest's first line (the tree), the
# tests that fail, with their output, or are skipped, and ctest's summary
# (not the line of each test it starts or that passes).
QUIET_BUILD := grep -v -E '^\[ *[0-9]+%\] |^\[[0-9]+/[0-9]+\] |^ninja: no work to do\.$$|^g?make\[[0-9]+\]: (Entering|Leaving) directory'
QUIET_PASSES := grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +.[0-9]+: .* Passed +[0-9.]+ sec$$'
# $(call BUILD_QUIETLY,<tree>[,<command before cmake>]),
# $(call CTEST_QUIETLY,<tree>,<ctest's selection>)
BUILD_QUIETLY = set -o pipefail; $(2) cmake --build $(1) -j $(JOBS) 2>&1 | { $(QUIET_BUILD) || true; }
CTEST_QUIETLY = set -o pipefail; cd $(1) && ctest --output-on-failure -j $(JOBS) $(2) | \
  { $(QUIET_PASSES) || true; }

# The tests labelled "slow" (where the kernel's own time is the point: the
# one-minute time limit over a real pseudo-terminal, the idle time-out, the
# grace of a stop request, a real stalled lock holder) are left to `make
# test-slow`, which .ci/run runs too.
#
# `make test` is test-normal and test-asan at once: the ASan tree builds in
# the background while the normal tree builds, and its tests start once it
# is built. The ASan build and its tests take longest, so the normal build
# and tests run beside them at a lower priority. Each part's output is held in a file
# of its tree and shown in the order of test-normal then test-asan (the
# normal build's as it comes). A failed normal build ends the run once the
# ASan build is done.
HELD = $(CURDIR)/$(1)/make-test-$(2).txt
test: need
	@$(CONFIGURE_NORMAL) & $(CONFIGURE_ASAN); asan=$$?; wait $$! && exit $$asan
	@set -o pipefail; rm -f $(call HELD,$(ASAN_BUILD),tests); \
	  cmake --build $(ASAN_BUILD) -j $(JOBS) > $(call HELD,$(ASAN_BUILD),build) 2>&1 & \
	  asan_build=$$!; \
	  $(call BUILD_QUIETLY,$(BUILD),nice -n 5) || { wait $$asan_build; exit 1; }; \
	  ( cd $(BUILD) && nice -n 5 ctest --output-on-failure -j $(JOBS) -LE slow \
	    > $(call HELD,$(BUILD),tests) 2>&1 ) & normal_tests=$$!; \
	  wait $$asan_build; asan_built=$$?; \
	  if [ $$asan_built -eq 0 ]; then \
	    ( cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow \
	      > $(call HELD,$(ASAN_BUILD),tests) 2>&1 ) & asan_tests=$$!; \
	  fi; \
	  wait $$normal_tests; normal=$$?; { $(QUIET_PASSES) < $(call HELD,$(BUILD),tests) || true; }; \
	  { $(QUIET_BUILD) < $(call HELD,$(ASAN_BUILD),build) || true; }; \
	  [ $$asan_built -eq 0 ] || exit 1; \
	  wait $$asan_tests; asan=$$?; { $(QUIET_PASSES) < $(call HELD,$(ASAN_BUILD),tests) || true; }; \
	  [ $$normal -eq 0 ] && [ $$asan -eq 0 ]

test-normal: configure
	@$(call BUILD_QUIETLY,$(BUILD))
	@$(call CTEST_QUIETLY,$(BUILD),-LE slow)

test-slow: configure
	@$(call BUILD_QUIETLY,$(BUILD))
	@$(call CTEST_QUIETLY,$(BUILD),-L slow)

test-asan: need
	@$(CONFIGURE_ASAN)
	@$(call BUILD_QUIETLY,$(ASAN_BUILD))
	@$(call CTEST_QUIETLY,$(ASAN_BUILD),-LE slow)

# What `make test` leaves out to stay quick, for .ci/run after it: every
# test built by clang, the tests that start threads under ThreadSanitizer,
# and each fuzz target for FUZZ_SMOKE_SECONDS from its seeds.
check-more: test-clang test-tsan fuzz-smoke

CLANG_BUILD := build-clang
test-clang:
	@$(call CMAKE_TREE,$(CLANG_BUILD)) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTUSK_WERROR=$(WERROR) >/dev/null
	@$(call BUILD_QUIETLY,$(CLANG_BUILD))
	@$(call CTEST_QUIETLY,$(CLANG_BUILD),-LE slow)

# The suites of the test files that start threads (std::thread, or
# support/locks.h's OtherNodeLock), as one ctest pattern: the program
# itself starts none.
THREAD_TEST_FILES = $(shell grep -rlE 'std::(thread|jthread|async)|OtherNodeLock' tests --include='*_test.cc')
THREAD_SUITES = $(shell grep -ohE '^TEST(_F|_P)?.[A-Za-z0-9_]+,' $(THREAD_TEST_FILES) | \
  sed -E 's/^TEST(_F|_P)?.//; s/,$$//' | sort -u | paste -sd'|')
TSAN_BUILD := build-tsan
test-tsan:
	@$(call CMAKE_TREE,$(TSAN_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUSK_TSAN=ON -DTUSK_WERROR=$(WERROR) >/dev/null
	@$(call BUILD_QUIETLY,$(TSAN_BUILD))
	@set -o pipefail; cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow -R '(^|/)($(THREAD_SUITES))\.' | { $(QUIET_PASSES) || true; }

# The fuzz targets, built with clang's libFuzzer, ASan and UBSan; each runs
# from its seeds in fuzz/corpus/<target>/ (fuzz/run).
FUZZ_BUILD := build-fuzz
FUZZ_SMOKE_SECONDS ?= 10
fuzz-build: need
	@$(call CMAKE_TREE,$(FUZZ_BUILD)) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DTUSK_FUZZ=ON \
	  -DBUILD_TESTING=OFF -DTUSK_WERROR=$(WERROR) >/dev/null
	@$(call BUILD_QUIETLY,$(FUZZ_BUILD))

fuzz-smoke: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# Each fuzz target for FUZZ_SECONDS, all at once.
FUZZ_SECONDS ?= 30
fuzz: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The tree in its style (.clang-format): lists the files that are not, and
# fails; `clang-format -i` on them formats them.
format-check: need
	@git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror 2>&1 | \
	  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error.*/\1: not in the .clang-format style/p' | \
	  sort -u | { ! grep .; }

# Every cost figure beside its reference, measured on this machine in one run.
# make bench BASELINE=<commit> also builds that commit's program (its own
# tree, from git archive, under build-baseline/<commit>) and measures both,
# in turn, with each row's ratio.
RELEASE_BUILD := build-release
BASELINE ?=
BASELINE_BUILD := build-baseline
bench: need
	$(call CMAKE_TREE,$(RELEASE_BUILD)) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target tuskden tusk-lord-files tusk-micro-bench
	@if [ -z "$(BASELINE)" ]; then exec python3 bench/bench.py $(RELEASE_BUILD); fi; \
	  sha=$$(git rev-parse --verify --quiet "$(BASELINE)^{commit}") || \
	    { echo "BASELINE=$(BASELINE) is no commit of this repository"; exit 2; }; \
	  tree=$(BASELINE_BUILD)/$$sha; \
	  if [ ! -f $$tree/src/CMakeLists.txt ]; then \
	    rm -rf $$tree && mkdir -p $$tree/unpacking && \
	    git archive $$sha | tar -x -C $$tree/unpacking && mv $$tree/unpacking $$tree/src || exit 1; \
	  fi; \
	  cmake -S $$tree/src -B $$tree/build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null && \
	  cmake --build $$tree/build -j $(JOBS) --target tuskden || exit 1; \
	  exec python3 bench/bench.py $(RELEASE_BUILD) $$tree/build $$(git rev-parse --short $$sha)

# Every Debian package of tools/need-packages that is missing: the build and
# `make test`'s, then what `make check-more` and `make fuzz` (clang and its
# libFuzzer runtime) and `make bench` (Google Benchmark, python3) add.
deps:
	@NEED_FOR="make deps" tools/need-packages test fuzz bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(TSAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD) \
	  $(INSTALL_BUILD) $(BASELINE_BUILD)
