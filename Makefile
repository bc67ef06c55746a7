# make run  — install what is missing, build, start Purrlocke
# make test — the same set-up, then every test suite
BUILD      ?= build
BUILD_SAN  ?= build-san
FUZZ_SECONDS ?= 10
JOBS       ?= $(shell nproc)
GUI_JOBS   ?= $(JOBS)
CMAKE_ARGS ?=

# The pages are built when any of their sources changed; CMake packs web/dist
# into the program, so the pages come before every CMake build.
WEB_SOURCES := $(shell find web -path web/node_modules -prune -o -path web/dist -prune -o -path web/theme/generated -prune -o -path web/e2e/screenshots -prune -o -type f -print 2>/dev/null)

.PHONY: all setup configure build build-san pages run test test-unit test-web test-gui fuzz-smoke clean

all: build

setup:
	@scripts/bootstrap.sh

web/dist/index.html: $(WEB_SOURCES) | setup
	cd web && npm run --silent build

pages: setup web/dist/index.html

# The plain build is the program people run and the display tests; the
# tests that need no display run in the sanitizer build.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURRLOCKE_UNIT_TESTS=OFF $(CMAKE_ARGS)

# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer serves
# the unit tests and the fuzz targets (whose parsers carry libFuzzer's
# coverage counters).
$(BUILD_SAN)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DPURRLOCKE_SANITIZE=ON -DPURRLOCKE_FUZZ=ON -DPURRLOCKE_BENCH=OFF -DPURRLOCKE_GUI_TESTS=OFF $(CMAKE_ARGS)

configure: setup $(BUILD)/build.ninja

build: pages configure
	cmake --build $(BUILD) -j $(JOBS)

build-san: pages $(BUILD_SAN)/build.ninja
	cmake --build $(BUILD_SAN) -j $(JOBS) --target all fuzz_all

run: build
	$(BUILD)/src/lib/purrlocke

test: build build-san test-unit test-web test-gui fuzz-smoke

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-unit: build-san
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE 'gui|fuzz'

test-web: pages
	cd web && npm run --silent test && npm run --silent test:e2e

# Every display test brings its own X server and D-Bus session
# (scripts/with-display.sh), so they run side by side.
test-gui: build
	cd $(BUILD) && ctest --output-on-failure -j $(GUI_JOBS) -L gui

# Every libFuzzer target for a short while.
fuzz-smoke: build-san
	scripts/fuzz-smoke.sh $(BUILD_SAN) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) web/dist
