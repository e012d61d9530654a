# make run    build the program and start it
# make test   build the tests (with sanitizers) and run them
# make bench  build the benchmarks (optimised) and run them
# make format lay out all C++ code with .clang-format
# Each target first installs what is missing (scripts/setup).

JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja

.PHONY: setup run test bench format clean

setup:
	@scripts/setup

run: setup
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	build/release/src/app/torlen

test: setup
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 \
	  -DTORLEN_SANITIZE=ON -DTORLEN_WERROR=ON
	cmake --build build/test -j $(JOBS)
	ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTORLEN_TESTS=OFF \
	  -DTORLEN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS) || exit 1; done

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
