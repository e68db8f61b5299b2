# The two commands: `make run ARGS="..."` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
ASAN_DIR := build/asan
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Debian packages the build and the tests need.
APT_PACKAGES := g++ cmake ninja-build ccache pkg-config make \
	libgtest-dev libgmock-dev googletest libbenchmark-dev \
	libfreetype-dev zlib1g-dev libjpeg-dev \
	libgl-dev libglu1-mesa-dev libosmesa6-dev \
	python3 occt-draw libocct-draw-dev admesh python3-ezdxf view3dscene

.PHONY: deps build run test tsan bench clean fuzz

deps:
	@missing=""; \
	for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	@if [ ! -x $(RELEASE_DIR)/app/quarvex ]; then echo "The quarvex executable is not built yet."; exit 1; fi
	$(RELEASE_DIR)/app/quarvex $(ARGS)

test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQVX_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of the code that runs on pool threads; only those executables
# are built, in their own tree. Address randomisation is off: it can break TSan's memory layout.
TSAN_DIR := build/tsan
TSAN_TESTS := test_foundation test_geometry test_tessellation test_measure test_formats
# Executables of which only some tests run threads: their gtest filter (test=filter).
TSAN_FILTERS := test_formats=VrmlExport*:StlRead.BinaryRecords*:StlWrite.*:StlBodyExport.AFacetList*
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQVX_TSAN=ON
	@set -f; targets=""; for t in $(TSAN_TESTS); do [ -d tests/$${t#test_} ] && targets="$$targets $$t"; done; \
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $$targets && \
	for t in $$targets; do \
	  filter=""; for f in $(TSAN_FILTERS); do [ "$${f%%=*}" = "$$t" ] && filter="--gtest_filter=$${f#*=}"; done; \
	  echo "== $$t $$filter"; \
	  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 QVX_CORPUS_DIR=$(CURDIR)/../shared/corpus \
	    setarch $$(uname -m) -R $(TSAN_DIR)/tests/$$t --gtest_brief=1 $$filter || exit 1; \
	done

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_TESTS=OFF -DQVX_BENCH=ON
	cmake --build build/bench -j $(JOBS)

# A reader under libFuzzer (Debian's clang), seeded from the tests and bounded in time:
# `make fuzz FUZZ_SECONDS=600` runs longer; FUZZ_TARGET picks what is fuzzed:
#   native (default) the native model file reader,
#   geometry         B-spline curves and surfaces, built from the bytes or read as native records,
#                    with closest points, curve intersection and point location over the curves,
#   text             the narrow and wide line readers, "TolDefault" text, code pages, length units,
#   iges             the IGES line and file reader, from memory, and the conversion into a model,
#   step             the whole STEP parse with links and presentation index, the record loop
#                    and the value readers, from memory.
#   vda              the VDA-FS record layer and statement reader with name resolution.
#   stl              the STL reader, text and binary, into a scratch model.
#   nc               the NC tool-path reader, blocks parsed into curves.
#   vrml             the VRML 1.0 / 2.0 scene parse and its conversion into a scratch model.
#   xt               the XT text and binary transmit readers: header, embedded definitions, nodes.
#   sat              the kernel's SAT and SAB restore, then a save of what restored read back.
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGET ?= native
# The libraries under the reader, highest first.
FUZZ_LIBS := modeldb geometry foundation platform/os
ifeq ($(FUZZ_TARGET),native)
  FUZZ_SOURCE := fuzz/NativeFileFuzz.cpp
  FUZZ_BINARY := native_file_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus
  FUZZ_SEEDS := tests/modeldb/native-seeds
  FUZZ_MAX_LEN := 65536
else ifeq ($(FUZZ_TARGET),geometry)
  FUZZ_SOURCE := fuzz/GeometryFuzz.cpp
  FUZZ_BINARY := geometry_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-geometry
  FUZZ_SEEDS := tests/modeldb/geometry-fuzz-seeds
  FUZZ_MAX_LEN := 4096
  FUZZ_LIBS := algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),text)
  FUZZ_SOURCE := fuzz/TextLineFuzz.cpp
  FUZZ_BINARY := text_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-text
  FUZZ_SEEDS :=
  FUZZ_MAX_LEN := 8192
else ifeq ($(FUZZ_TARGET),iges)
  FUZZ_SOURCE := fuzz/IgesFuzz.cpp
  FUZZ_BINARY := iges_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-iges
  FUZZ_SEEDS := tests/iges/fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := iges algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),step)
  FUZZ_SOURCE := fuzz/StepFuzz.cpp
  FUZZ_BINARY := step_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-step
  FUZZ_SEEDS := tests/step/fuzz-seeds
  FUZZ_MAX_LEN := 65536
  FUZZ_LIBS := step algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),vda)
  FUZZ_SOURCE := fuzz/VdaFuzz.cpp
  FUZZ_BINARY := vda_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-vda
  FUZZ_SEEDS := tests/formats/fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := formats algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),stl)
  FUZZ_SOURCE := fuzz/StlFuzz.cpp
  FUZZ_BINARY := stl_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-stl
  FUZZ_SEEDS := tests/formats/stl-fuzz-seeds
  FUZZ_MAX_LEN := 8192
  FUZZ_LIBS := formats display tessellation iges algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),nc)
  FUZZ_SOURCE := fuzz/NcFuzz.cpp
  FUZZ_BINARY := nc_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-nc
  FUZZ_SEEDS := tests/formats/nc-fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := formats algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),vrml)
  FUZZ_SOURCE := fuzz/VrmlFuzz.cpp
  FUZZ_BINARY := vrml_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-vrml
  FUZZ_SEEDS := tests/formats/vrml-fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := formats display tessellation iges algorithms $(FUZZ_LIBS)
else ifeq ($(FUZZ_TARGET),xt)
  FUZZ_SOURCE := fuzz/XtFuzz.cpp
  FUZZ_BINARY := xt_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-xt
  FUZZ_SEEDS := tests/xt/fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := xt foundation platform/os
else ifeq ($(FUZZ_TARGET),sat)
  FUZZ_SOURCE := fuzz/SatFuzz.cpp
  FUZZ_BINARY := sat_fuzz
  FUZZ_CORPUS := $(FUZZ_DIR)/corpus-sat
  FUZZ_SEEDS := tests/platform/kernel/fuzz-seeds
  FUZZ_MAX_LEN := 16384
  FUZZ_LIBS := platform/kernel
else
  $(error FUZZ_TARGET must be native, geometry, text, iges, step, vda, stl, nc, vrml, xt or sat)
endif
fuzz: deps
	@command -v clang++ >/dev/null || { $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends clang; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVX_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target qvx_$(subst /,_,$(firstword $(FUZZ_LIBS)))
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. $(FUZZ_SOURCE) \
	  $(foreach l,$(FUZZ_LIBS),$(FUZZ_DIR)/$(l)/libqvx_$(subst /,_,$(l)).a) \
	  -lpthread -ldl -o $(FUZZ_DIR)/$(FUZZ_BINARY)
	mkdir -p $(FUZZ_CORPUS)
	$(FUZZ_DIR)/$(FUZZ_BINARY) -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) -rss_limit_mb=2048 \
	  $(FUZZ_CORPUS) $(FUZZ_SEEDS)

clean:
	rm -rf build
