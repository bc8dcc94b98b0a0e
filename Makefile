# Two entry points: `make demo` and `make test`. Both install missing build
# dependencies first (apt-get), then configure and build with CMake and Ninja.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build demo test test-sanitize bench clean

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_demo qor_runtime
	@$(BUILD)/out/qor_demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE long

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQOR_SANITIZE=address,undefined $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE "long|nosanitize"

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_bench
	@$(BUILD)/out/qor_bench

clean:
	@rm -rf $(BUILD) $(BUILD)-sanitize
