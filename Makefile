# make run  — install what is missing, build, start Purrlocke
# make test — the same set-up, then every test suite
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 10
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# The pages are built when any of their sources changed; CMake packs web/dist
# into the program, so the pages come before every CMake build.
WEB_SOURCES := $(shell find web -path web/node_modules -prune -o -path web/dist -prune -o -path web/theme/generated -prune -o -path web/e2e/screenshots -prune -o -type f -print 2>/dev/null)

.PHONY: all setup configure build pages run test test-unit test-web test-gui test-asan fuzz-smoke clean

all: build

setup:
	@scripts/bootstrap.sh

web/dist/index.html: $(WEB_SOURCES) | setup
	cd web && npm run --silent build

pages: setup web/dist/index.html

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: setup $(BUILD)/build.ninja

build: pages configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/lib/purrlocke

test: build test-unit test-web test-gui test-asan fuzz-smoke

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'gui|fuzz'

test-web: pages
	cd web && npm run --silent test && npm run --silent test:e2e

test-gui:
	scripts/with-display.sh sh -c 'cd $(BUILD) && ctest --output-on-failure -L gui'

# Unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: pages
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPURRLOCKE_SANITIZE=ON -DPURRLOCKE_BENCH=OFF -DPURRLOCKE_GUI_TESTS=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit

# Every libFuzzer target for a short while (clang build of its own).
fuzz-smoke: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPURRLOCKE_FUZZ=ON -DPURRLOCKE_BENCH=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_all
	scripts/fuzz-smoke.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) web/dist
