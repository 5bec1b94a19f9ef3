SHELL := /bin/bash
# Two commands for a newcomer: `make play` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan

.PHONY: all build configure program play install test test-normal test-asan fuzz bench clean

all: build

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target tuskden tusk-demo-data

# A fresh demo LORD directory, then a local visit in this terminal.
play: program
	rm -rf $(BUILD)/demo
	$(BUILD)/tusk-demo-data $(BUILD)/demo
	$(BUILD)/tuskden $(CURDIR)/$(BUILD)/demo/bar /n1 1

# The program into the module's directory beside LORD's, with the guide and
# the manual page: make install PREFIX=/opt/lord/bar [DESTDIR=/staging]
PREFIX ?=
install: configure
	@test -n "$(PREFIX)" || { \
	  echo "make install needs the module's directory: make install PREFIX=/opt/lord/bar"; \
	  echo "(a directory of its own, next to the LORD directory /opt/lord)"; exit 2; }
	cmake --build $(BUILD) -j $(JOBS) --target tuskden
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

test: test-normal test-asan

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTUSK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, built with clang's libFuzzer, ASan and UBSan.
FUZZ_SECONDS ?= 30
FUZZ_BUILD := build-fuzz
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTUSK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	for target in fuzz/*_fuzz.cc; do \
	  name=$$(basename $$target .cc); \
	  echo "== $$name"; \
	  $(FUZZ_BUILD)/$$name -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 2>&1 | tail -1; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

# Every cost figure beside its reference, measured on this machine in one run.
RELEASE_BUILD := build-release
bench:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target tuskden tusk-micro-bench
	python3 bench/bench.py $(RELEASE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD)
