# Thin wrapper around CMake. `make` builds build/rifcat, `make python` the
# Python module in build/python, `make test` builds and runs every test,
# `make demo` decodes examples/demo.rif, `make install` installs (PREFIX,
# DESTDIR), `make package` builds the .debs and `make static` builds
# build-static/rifcat. PYTHON=OFF leaves the Python module out.
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
CMAKE_FLAGS ?=
PYTHON ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure python test demo install package static clean web check-web test-web

all: configure
	@cmake --build $(BUILD) -j $(JOBS) --target rifcat >/dev/null

deps:
	@scripts/deps

configure: deps
	@cmake -S . -B $(BUILD) -DRIFCAT_PYTHON=$(PYTHON) $(CMAKE_FLAGS) >/dev/null

python: configure
	@cmake --build $(BUILD) -j $(JOBS) --target _rifcat >/dev/null
	@echo "built $(BUILD)/python/rifcat; import it with PYTHONPATH=$(BUILD)/python /usr/bin/python3"

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	@if [ -f examples/demo.rif ]; then $(BUILD)/rifcat examples/demo.rif; \
	else echo "examples/demo.rif is missing"; fi

install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DRIFCAT_PYTHON=$(PYTHON) \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target rifcat $(if $(filter ON,$(PYTHON)),_rifcat) >/dev/null
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# The package ships the browser viewer too, so it is built first; with the
# Python module, python3-rifcat is built beside it.
package: all web $(if $(filter ON,$(PYTHON)),python)
	@scripts/deps file dpkg-dev
	cd $(BUILD) && cpack -G DEB

static: deps
	@cmake -S . -B build-static -DRIFCAT_STATIC=ON -DRIFCAT_TESTS=OFF >/dev/null
	@cmake --build build-static -j $(JOBS) --target rifcat >/dev/null
	@echo "built build-static/rifcat"

clean:
	rm -rf $(BUILD) build-static build-web

# The browser viewer: build-web/rifcat.html; its type check and unit tests,
# with no browser; and its tests in real browsers, after those.
web:
	@scripts/build-web

check-web: web
	@scripts/check-web

test-web: check-web
	@scripts/test-web
