# make run    build the program and start it
# make test   build the tests (with sanitizers) and run them, then the threaded ones under
#             ThreadSanitizer (make tsan alone; TSAN_TESTS names them)
# make bench  build the benchmarks (optimised) and run them
# make format lay out all C++ code with .clang-format
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (FUZZ_TARGETS=png
#             jpeg ... to pick some, FUZZ_PARALLEL=n to run n at once); findings go to
#             tests/fixtures/<format>/
# Each target first installs what is missing (scripts/setup).

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
# test programs run under ThreadSanitizer, each with an optional :gtest filter
TSAN_TESTS ?= machine machinejobs dialogs panels toolpaths geometry:NestWorker.* richtext:MdParseThreads.* post:GcodeOutput.Threads* relief:Frozen.Workers* commands:CommandWorker.*:WorkersPhase.*:ReachWorker.*:TraceWorker.*:TraceImage.*:ImportFile.*:ModelImport.*:NestResults.*:CancelNest.*:OpenPaths.*
CMAKE_GEN = -G Ninja
# The platform, start-up and main window benchmarks open windows: they run on a private X server with Mesa's
# software OpenGL.
XVFB_RUN = LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 2560x1600x24'

.PHONY: setup run test tsan bench fuzz format clean

setup:
	@scripts/setup

run: setup
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	build/release/src/app/torlen

# A test program that fails is run once more: the X-server programs drive real toolkits
# through real input, and a loaded machine can drop a keystroke. Both runs are in the log.
test: setup
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
	  -DTORLEN_SANITIZE=ON -DTORLEN_WERROR=ON
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS) --repeat until-pass:2
	@$(MAKE) --no-print-directory tsan

tsan: setup
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
	  -DTORLEN_TSAN=ON -DTORLEN_WERROR=ON
	cmake --build build/tsan -j $(JOBS) \
	  $(foreach t,$(TSAN_TESTS),--target torlen_$(firstword $(subst :, ,$(t)))_tests)
	@for t in $(TSAN_TESTS); do name=$${t%%:*}; filter=$${t#$$name}; \
	  echo "== $$name under ThreadSanitizer"; \
	  TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/support/tsan_display.supp" \
	    TORLEN_SOURCE_DIR=$(CURDIR) \
	    setarch -R build/tsan/tests/$$name/torlen_$${name}_tests \
	    --gtest_brief=1 $${filter:+--gtest_filter=$${filter#:}} || exit 1; done

bench: setup
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF \
	  -DTORLEN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; \
	  case "$${b##*/}" in bench_platform|bench_platform_services|bench_process_services|bench_app_startup|bench_main_window_frame) \
	    $(XVFB_RUN) $$b $(BENCH_ARGS) || exit 1;; \
	  *) $$b $(BENCH_ARGS) || exit 1;; esac; done

fuzz:
	@scripts/setup fuzz
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS=-O2 -DTORLEN_TESTS=OFF -DTORLEN_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) scripts/fuzz $(FUZZ_TARGETS)

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
