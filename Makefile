# Two entry points: `make demo` and `make test`. Both install missing build
# dependencies first (apt-get), then configure and build with CMake and Ninja.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build demo test test-sanitize test-tsan bench bench-vm-table bench-table checksum checksum-compare install fuzz-build fuzz fuzz-ci fuzz-compare clean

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

# Fuzzing (clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer):
# the stream-image loaders (image) and one target per component (vm, conv,
# rng, ss, df; tests/fuzz/). `make fuzz FUZZ_TARGET=vm FUZZ_RUNS=n
# [FUZZ_JOBS=k]` runs n inputs in all on k cores, keeping what it learns in
# build-fuzz/fuzz/<target>/corpus; `make fuzz-ci` replays every target's
# seeds, fuzzes each for FUZZ_SECONDS, and compares the vector-math results
# of the fuzzing build with those of the release build.
FUZZ_BUILD ?= build-fuzz
FUZZ_TARGET ?= image
FUZZ_TARGETS ?= vm conv rng ss df
FUZZ_RUNS ?= 1000000
FUZZ_JOBS ?= 1
FUZZ_SECONDS ?= 25
FUZZ_IMAGE_SECONDS ?= 30
# Every call runs under the targets' own 10-second watchdog; an input that
# takes 30 s in all, or a process above 3 GB, is a finding too. CI fuzzes
# from a fixed seed, so that a run can be repeated.
FUZZ_FLAGS ?= -timeout=30 -rss_limit_mb=3072
FUZZ_CI_FLAGS ?= -seed=20240601
# A smaller quarantine keeps the address sanitizer's memory in bounds over
# long runs of the convolution target's large work buffers.
FUZZ_ENV = ASAN_OPTIONS=quarantine_size_mb=64 LD_PRELOAD=$$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)
FUZZ_CORPORA = tests/fuzz/corpus

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DQOR_SANITIZE=address,undefined -DQOR_FUZZ=ON -DQOR_WERROR=OFF \
	  $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target image_fuzz image_fuzz_seeds qor_siblings vm_digest \
	  $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@mkdir -p $(FUZZ_BUILD)/fuzz/image/seeds $(FUZZ_BUILD)/fuzz/image/corpus
	@$(FUZZ_BUILD)/out/image_fuzz_seeds $(FUZZ_BUILD)/fuzz/image/seeds > /dev/null

# The seeds of a target: the image seeds are written by their program, the
# component targets' corpora are committed.
fuzz_seeds = $(if $(filter image,$(1)),$(CURDIR)/$(FUZZ_BUILD)/fuzz/image/seeds,$(CURDIR)/$(FUZZ_CORPORA)/$(1))

fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/fuzz/$(FUZZ_TARGET)/corpus
	@cd $(FUZZ_BUILD)/fuzz/$(FUZZ_TARGET) && $(FUZZ_ENV) ../../out/$(FUZZ_TARGET)_fuzz $(FUZZ_FLAGS) \
	  -jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS) -runs=$$(( $(FUZZ_RUNS) / $(FUZZ_JOBS) )) \
	  corpus $(call fuzz_seeds,$(FUZZ_TARGET))

fuzz-ci: fuzz-build
	@for target in image $(FUZZ_TARGETS); do \
	  seconds=$(FUZZ_SECONDS); [ $$target = image ] && seconds=$(FUZZ_IMAGE_SECONDS); \
	  seeds=$(CURDIR)/$(FUZZ_CORPORA)/$$target; [ $$target = image ] && seeds=$(CURDIR)/$(FUZZ_BUILD)/fuzz/image/seeds; \
	  dir=$(FUZZ_BUILD)/fuzz/$$target; rm -rf $$dir/ci && mkdir -p $$dir/ci || exit 1; \
	  echo "== $$target: replaying $$(ls $$seeds | wc -l) seeds, then fuzzing $$seconds s"; \
	  (cd $$dir && $(FUZZ_ENV) ../../out/$${target}_fuzz $(FUZZ_FLAGS) -runs=0 $$seeds > ci/replay.log 2>&1) \
	    || { tail -40 $$dir/ci/replay.log; exit 1; }; \
	  (cd $$dir && $(FUZZ_ENV) ../../out/$${target}_fuzz $(FUZZ_FLAGS) $(FUZZ_CI_FLAGS) -max_total_time=$$seconds \
	    -print_final_stats=1 ci $$seeds > ci/fuzz.log 2>&1) || { tail -60 $$dir/ci/fuzz.log; exit 1; }; \
	  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" $$dir/ci/fuzz.log | tr '\n' ' '; echo; \
	done
	@$(MAKE) --no-print-directory fuzz-compare

# The vector-math kernels of the fuzzing build (clang) against those of the
# release build (g++): the same results, NaN signs and payloads aside.
fuzz-compare: build
	@cmake --build $(BUILD) -j $(JOBS) --target vm_digest > /dev/null
	@$(BUILD)/out/vm_digest | awk '{print $$1, $$3, $$4, $$5}' > $(FUZZ_BUILD)/fuzz/vm_digest_release.txt
	@$(FUZZ_ENV) $(FUZZ_BUILD)/out/vm_digest | awk '{print $$1, $$3, $$4, $$5}' > $(FUZZ_BUILD)/fuzz/vm_digest_fuzz.txt
	@diff $(FUZZ_BUILD)/fuzz/vm_digest_release.txt $(FUZZ_BUILD)/fuzz/vm_digest_fuzz.txt > /dev/null \
	  || { echo "vector-math results of the fuzzing build differ from the release build:"; \
	       diff $(FUZZ_BUILD)/fuzz/vm_digest_release.txt $(FUZZ_BUILD)/fuzz/vm_digest_fuzz.txt | head -20; exit 1; }
	@echo "vector-math results: the fuzzing build agrees with the release build ($$(wc -l < $(FUZZ_BUILD)/fuzz/vm_digest_fuzz.txt) kernel digests)"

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
