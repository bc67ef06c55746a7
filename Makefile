# make run  — install what is missing, build, start Purrlocke
# make test — the same set-up, then every test suite
BUILD      ?= build
BUILD_ASAN ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup configure build pages run test test-unit test-web test-gui test-asan clean

all: build

setup:
	@scripts/bootstrap.sh

pages: setup
	cd web && npm run --silent build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: setup $(BUILD)/build.ninja

build: configure pages
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/lib/purrlocke

test: build test-unit test-web test-gui test-asan

test-unit:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'gui|fuzz'

test-web:
	cd web && npm run --silent test && npm run --silent test:e2e

test-gui:
	scripts/with-display.sh sh -c 'cd $(BUILD) && ctest --output-on-failure -L gui'

# Unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPURRLOCKE_SANITIZE=ON -DPURRLOCKE_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) web/dist
