# Two entry points: `make demo` and `make test`. Both install missing build
# dependencies first (apt-get), then configure and build with CMake and Ninja.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build demo test test-sanitize test-tsan bench bench-vm-table bench-table checksum checksum-compare install fuzz-build fuzz fuzz-ci clean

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

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer. Line
# tables only (-g1): reports keep their file and line numbers, and the test
# programs stay a fraction of their size with full debug data.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
	  -DQOR_SANITIZE=address,undefined $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -LE "long|nosanitize"

# The concurrency tests (label `threads`) under ThreadSanitizer: only they and
# what they load are built. halt_on_error makes the first report fail the
# test; second_deadlock_stack gives both stacks of a lock-order report.
test-tsan: deps
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
	  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
	  -DQOR_SANITIZE=thread $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target qor_thread_tests
	@cd $(BUILD)-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L threads

# Installs the library, the sibling stand-ins, the message library, the
# headers and the pkg-config file under PREFIX.
PREFIX ?= /usr/local
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_runtime
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Fuzzing the stream-image loaders (clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer). `make fuzz FUZZ_RUNS=n [FUZZ_JOBS=k]` runs n
# inputs in all, on k cores, keeping what it learns in build-fuzz/fuzz/corpus;
# `make fuzz-ci` replays the seed images and fuzzes for FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 1000000
FUZZ_JOBS ?= 1
FUZZ_SECONDS ?= 60
FUZZ_RUN = cd $(FUZZ_BUILD)/fuzz && LD_PRELOAD=$$(clang++ -print-file-name=libclang_rt.asan-x86_64.so) \
	  ../out/image_fuzz -timeout=10

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE=address,undefined -DQOR_FUZZ=ON -DQOR_WERROR=OFF \
	  $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target image_fuzz image_fuzz_seeds qor_siblings
	@mkdir -p $(FUZZ_BUILD)/fuzz/seeds $(FUZZ_BUILD)/fuzz/corpus
	@$(FUZZ_BUILD)/out/image_fuzz_seeds $(FUZZ_BUILD)/fuzz/seeds

fuzz: fuzz-build
	@$(FUZZ_RUN) -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) -runs=$$(( $(FUZZ_RUNS) / $(FUZZ_JOBS) )) \
	  corpus seeds

fuzz-ci: fuzz-build
	@$(FUZZ_RUN) seeds/*.img
	@rm -rf $(FUZZ_BUILD)/fuzz/ci && mkdir -p $(FUZZ_BUILD)/fuzz/ci
	@$(FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 ci seeds

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_bench
	@$(BUILD)/out/qor_bench

# The ratio tables, from one run each (bench/ratios.py): `make bench-vm-table`
# the vector-math table alone, `make bench-table` every table (vector math,
# short calls, convolution by FFT, the FFT engine). Markdown on standard
# output and in $(BENCH_OUT); BENCH_CPU=k pins the run to core k.
BENCH_OUT ?= $(BUILD)/bench
BENCH_CPU ?=
BENCH_RUN = $(if $(BENCH_CPU),taskset -c $(BENCH_CPU) )$(BUILD)/out/qor_bench
BENCH_FFT_FILTER = ^(conv/(ours_fft|ours_fftall|fftw|fftw_whole)/[A-Z]{2}/[123]d_|sigproc_conv/(ours|fftw)/|sigproc_fft/(ours|fftw_measure|fftw_estimate)/[sd]/(fwd|inv)/(inplace|outplace)/([5-9]|1[0-9]|20)$$)

bench-vm-table: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_bench qor_runtime
	@mkdir -p $(BENCH_OUT)
	@$(BENCH_RUN) --benchmark_filter='^vmtable/' --benchmark_out=$(BENCH_OUT)/vm_table.json \
	  --benchmark_out_format=json > /dev/null
	@python3 bench/ratios.py vm $(BENCH_OUT)/vm_table.json --out $(BENCH_OUT)/vm_table.md

bench-table: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_bench qor_runtime
	@mkdir -p $(BENCH_OUT)
	@$(BENCH_RUN) --benchmark_filter='^(vmtable|shortcall)/' --benchmark_out=$(BENCH_OUT)/interleaved.json \
	  --benchmark_out_format=json > /dev/null
	@$(BENCH_RUN) --benchmark_filter='$(BENCH_FFT_FILTER)' --benchmark_repetitions=3 \
	  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \
	  --benchmark_out=$(BENCH_OUT)/fft.json --benchmark_out_format=json > /dev/null
	@python3 bench/ratios.py tables $(BENCH_OUT)/interleaved.json $(BENCH_OUT)/fft.json \
	  --out $(BENCH_OUT)/tables.md

# The digest of every kernel's results over a fixed input set
# (tools/checksum/): `make checksum` writes $(BUILD)/checksum.txt, `make
# checksum-compare OTHER=<build folder>` compares this build with another
# (built from another tree, for example the one before a change).
checksum: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qor_checksum
	@$(BUILD)/out/qor_checksum > $(BUILD)/checksum.txt
	@echo "$$(wc -l < $(BUILD)/checksum.txt) lines in $(BUILD)/checksum.txt"

checksum-compare: configure
	@test -n "$(OTHER)" || (echo "usage: make checksum-compare OTHER=<build folder>" >&2; exit 2)
	@cmake --build $(BUILD) -j $(JOBS) --target qor_checksum
	@sh tools/checksum/compare.sh $(OTHER) $(BUILD)

clean:
	@rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-tsan $(FUZZ_BUILD)
