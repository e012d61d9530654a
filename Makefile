# make run    build the program and start it
# make test   build the tests (with sanitizers) and run them, then the threaded ones under
#             ThreadSanitizer (make tsan alone; TSAN_TESTS names them)
# make bench  build the benchmarks (optimised) and run them
# make format lay out all C++ code with .clang-format
# make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS (FUZZ_TARGETS=png
#             jpeg ... to pick some, FUZZ_PARALLEL=n to run n at once); findings go to
#             tests/fixtures/<format>/
# make test-release  build the tests optimised, as `make run` builds the program, and run them
# Each target first installs what is missing from its list (scripts/setup run, test, bench, fuzz).

JOBS ?= $(shell nproc)
# ccache sees paths relative to the checkout, so a fresh clone anywhere reuses what an earlier
# build of the same sources compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
# test programs run under ThreadSanitizer, each with an optional :gtest filter; a filtered program
# is built there from only the test files that define the suites its filter names
TSAN_TESTS ?= help:HelpSearchWorker.*:ManualWorkerJobs.* simulation:PartPicturesTest.FullSize*:PartPicturesTest.Cancelled* machinejobs machine dialogs panels toolpaths clipart service:CrashHead.*:ReportUpload.*:ExampleService.*:Update.* geometry:NestWorker.* richtext:MdParseThreads.*:RichLayoutRealFonts.Threads* post:GcodeOutput.Threads* relief:Frozen.Workers* commands:CommandWorker.*:WorkersPhase.*:ReachWorker.*:TraceWorker.*:SmoothVectors.*:TraceImage.*:ImportFile.*:ModelImport.*:NestResults.*:CancelNest.*:OpenPaths.*:AutosaveWorker.*
TSAN_BUILD = cmake --build build/tsan -j $(JOBS) \
  $(foreach t,$(TSAN_TESTS),--target torlen_$(firstword $(subst :, ,$(t)))_tests)
# Every benchmark program compiled and linked in the sanitizer tree, not run (bench/CMakeLists.txt):
# a benchmark that no longer builds fails make test.
BENCH_LINK_BUILD = cmake --build build/test -j $(JOBS) --target torlen_benchmarks
CMAKE_GEN = -G Ninja
# CTest slots an e2e road takes: three where there are four slots or more, else fewer, so that
# on a small machine a road runs beside another test rather than alone.
ROAD_SLOTS = $(shell j=$(JOBS); if [ "$$j" -le 2 ]; then echo 1; elif [ "$$j" -le 3 ]; then echo 2; else echo 3; fi)
# The platform, start-up, main window, Vulkan, graphics start, page preview, Quote window, help
# viewer, Project Notes, paste and 2D back-end benchmarks open windows or draw on llvmpipe: they
# run on a private X server with Mesa's software OpenGL and Vulkan.
XVFB_RUN = LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 2560x1600x24'

.PHONY: run install test configure-test configure-tsan beside-tests test-release tsan tsan-run bench fuzz format clean

run:
	@scripts/setup run
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	build/release/src/app/torlen

# Installs the Release build into PREFIX (~/.local when not given): the program, its desktop
# entry and icons, and the marker that tells the program it is an installed copy.
PREFIX ?= $(HOME)/.local
install:
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target torlen
	cmake --install build/release --prefix "$(PREFIX)"

# Every test passes on its first run: there is no retry. The schedule starts the longest tests
# first: CTest keeps each test's time of earlier runs, and a new build directory starts from
# the times in tests/ctest_costs.txt (a full run's, copied from
# build/test/Testing/Temporary/CTestCostData.txt; tests it does not name start last).
# The sanitizer and ThreadSanitizer trees are compiled at -Og: it compiles in about two thirds
# of -O1's time (half on the heaviest units) and the tests run within a few per cent of -O1's.
# The ThreadSanitizer tree compiles beside the sanitizer tests at the lowest CPU priority
# (scripts/beside), in the time the tests leave unused while they wait, and then the benchmark
# programs in the sanitizer tree (make beside-tests); the log is build/tsan/build.log.
test:
	@scripts/timed "setup (bench)" scripts/setup bench
	@scripts/timed "layer check" scripts/check_layers
	@scripts/timed "configure (both trees)" $(MAKE) --no-print-directory -j 2 configure-test configure-tsan
	@scripts/timed "sanitizer build" cmake --build build/test -j $(JOBS)
	@mkdir -p build/test/Testing/Temporary
	@[ -f build/test/Testing/Temporary/CTestCostData.txt ] || [ ! -f tests/ctest_costs.txt ] || \
	  cp tests/ctest_costs.txt build/test/Testing/Temporary/CTestCostData.txt
	@scripts/beside build/tsan/build.log "tsan and bench builds" \
	  $(MAKE) --no-print-directory beside-tests -- \
	  "sanitizer tests" ctest --test-dir build/test --output-on-failure -j $(JOBS)

# What make test compiles beside the sanitizer tests, each timed: the ThreadSanitizer tree, then
# the benchmark programs' link check.
beside-tests:
	@scripts/timed "tsan build" $(TSAN_BUILD)
	@scripts/timed "bench link check" $(BENCH_LINK_BUILD)
	@scripts/timed "tsan tests" $(MAKE) --no-print-directory tsan-run

# The two trees' configures, which make test runs at once; each one's output is printed only
# when it fails.
CONFIGURE_DEBUG = mkdir -p build && cmake -S . -B build/$(1) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS=-Og -DTORLEN_WERROR=ON -DTORLEN_TEST_SEAMS=ON $(2) \
  >build/configure-$(1).log 2>&1 || { cat build/configure-$(1).log; exit 1; }
configure-test:
	@$(call CONFIGURE_DEBUG,test,-DTORLEN_SANITIZE=ON -DTORLEN_BENCH=ON -DTORLEN_ROAD_SLOTS=$(ROAD_SLOTS))
configure-tsan:
	@$(call CONFIGURE_DEBUG,tsan,-DTORLEN_TSAN=ON -DTORLEN_TSAN_TESTS="$(TSAN_TESTS)")

# The optimised build's tests, as `make run` compiles the program. GCC 12 at -O3 warns of
# overlaps and overflows its own inlining made up (-Wrestrict in std::string), so warnings stay
# warnings here.
test-release:
	@scripts/setup test
	cmake -S . -B build/test-release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/test-release -j $(JOBS)
	ctest --test-dir build/test-release --output-on-failure -j $(JOBS)

tsan:
	@scripts/setup test
	@scripts/timed "tsan configure" $(MAKE) --no-print-directory configure-tsan
	@scripts/timed "tsan build" $(TSAN_BUILD)
	@scripts/timed "tsan tests" $(MAKE) --no-print-directory tsan-run

# The programs run $(JOBS) at a time, the longest (machinejobs) first, each into its own log,
# which is printed when the program fails.
tsan-run:
	@mkdir -p build/tsan/logs
	@printf '%s\n' $(TSAN_TESTS) | xargs -P $(JOBS) -I{} sh -c 't="{}"; name=$${t%%:*}; \
	  filter=$${t#$$name}; log=build/tsan/logs/$$name.log; \
	  if TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/support/tsan_display.supp" \
	    TORLEN_SOURCE_DIR=$(CURDIR) setarch -R build/tsan/tests/$$name/torlen_$${name}_tests \
	    --gtest_brief=1 $${filter:+--gtest_filter=$${filter#:}} >$$log 2>&1; \
	  then echo "== $$name under ThreadSanitizer: passed"; \
	  else cat $$log; echo "== $$name under ThreadSanitizer: FAILED"; exit 255; fi'

bench:
	@scripts/setup bench
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF \
	  -DTORLEN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; \
	  case "$${b##*/}" in bench_platform|bench_platform_services|bench_process_services|bench_app_startup|bench_main_window_frame|bench_vulkan_memory|bench_graphics_start|bench_page_preview|bench_quote_window|bench_help_viewer|bench_notes_editor|bench_paste|bench_view2d_backends) \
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
