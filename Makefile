# The two commands of the README:
#   make run    installs what is missing, builds and starts VarnoOS
#   make test   the same set-up, then every test (under a private Xvfb when no display is there)
# Options: SANITIZE=1 builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer;
#          BENCH=1 builds the benchmarks too (make bench runs them).

SANITIZE ?= 0
BENCH ?= 0
JOBS ?= 2
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-asan
CMAKE_FLAGS += -DVARNO_SANITIZE=ON
else
BUILD_DIR ?= build
endif
ifeq ($(BENCH),1)
CMAKE_FLAGS += -DVARNO_BENCH=ON -DCMAKE_BUILD_TYPE=Release
endif
# Two builds at once would starve this two-core machine: every build waits for the lock.
BUILD_LOCK ?= /tmp/varnoos-build.lock

.PHONY: run test build deps configure bench clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@flock $(BUILD_LOCK) cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/program/varnoos

test: build
	@scripts/with-xvfb.sh scripts/run-tests.sh $(BUILD_DIR)

bench:
	@$(MAKE) --no-print-directory build BENCH=1 BUILD_DIR=build-bench
	@scripts/with-xvfb.sh scripts/run-benchmarks.sh build-bench

clean:
	rm -rf build build-asan build-bench
