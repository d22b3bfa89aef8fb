# Thin wrapper around CMake. `make` builds build/rifcat, `make test` builds
# and runs every test, `make demo` decodes examples/demo.rif.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure test demo clean

all: configure
	@cmake --build $(BUILD) -j $(JOBS) --target rifcat >/dev/null

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	@if [ -f examples/demo.rif ]; then $(BUILD)/rifcat examples/demo.rif; \
	else echo "examples/demo.rif is missing"; fi

clean:
	rm -rf $(BUILD)
