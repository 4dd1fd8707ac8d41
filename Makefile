# The two commands of the README:
#   make run    installs what is missing, builds and starts VarnoOS
#   make test   the same set-up, then every test (under a private Xvfb when no display is there)
# Options: SANITIZE=1 builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer;
#          TSAN=1 builds with ThreadSanitizer and runs the tests that run threads;
#          BENCH=1 builds the benchmarks too (make bench runs them);
#          EXAMPLE=NAME makes `make run` start examples/NAME instead of VarnoOS;
#          PREFIX (default /usr/local) and DESTDIR for make install.
# Other targets: make bench, make fuzz (each fuzz target for FUZZ_SECONDS, default 60),
#                make install, make package (a Debian package in the build folder).

SANITIZE ?= 0
TSAN ?= 0
BENCH ?= 0
JOBS ?= 2
FUZZ_SECONDS ?= 60
EXAMPLE ?=
PREFIX ?= /usr/local
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-asan
CMAKE_FLAGS += -DVARNO_SANITIZE=ON
else ifeq ($(TSAN),1)
BUILD_DIR ?= build-tsan
CMAKE_FLAGS += -DVARNO_TSAN=ON
else
BUILD_DIR ?= build
endif
ifeq ($(BENCH),1)
CMAKE_FLAGS += -DVARNO_BENCH=ON -DCMAKE_BUILD_TYPE=Release
endif
# Two builds at once would starve this two-core machine: every build waits for the lock.
BUILD_LOCK ?= /tmp/varnoos-build.lock

.PHONY: run test build deps configure bench fuzz install package clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@BUILD_LOCK=$(BUILD_LOCK) scripts/with-build-lock.sh cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
ifeq ($(EXAMPLE),)
	$(BUILD_DIR)/program/varnoos
else
	$(BUILD_DIR)/examples/$(EXAMPLE)
endif

test: build
ifeq ($(TSAN),1)
	@scripts/with-xvfb.sh scripts/run-tests.sh $(BUILD_DIR) --tsan
else
	@scripts/with-xvfb.sh scripts/run-tests.sh $(BUILD_DIR)
endif

bench:
	@$(MAKE) --no-print-directory build BENCH=1 BUILD_DIR=build-bench
	@scripts/with-xvfb.sh scripts/run-benchmarks.sh build-bench

install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	@cd $(BUILD_DIR) && cpack -G DEB

fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVARNO_FUZZ=ON -DVARNO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@BUILD_LOCK=$(BUILD_LOCK) scripts/with-build-lock.sh cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
