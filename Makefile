# MELOVRA: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install the Debian packages they need first (apt-get; needs root or sudo).

DEB_PACKAGES := g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev \
                libsdl2-dev libpng-dev libcli11-dev libfmt-dev kbd
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: all deps run test build build-test bench clean

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(TEST_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELOVRA_SANITIZE=ON

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build
	@if [ -x "$(RELEASE_DIR)/MELOVRA!.EXE" ]; then "$(RELEASE_DIR)/MELOVRA!.EXE"; \
	else echo "The program is not there yet: only the tools are built ($(RELEASE_DIR)/melovra)."; fi

test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(RELEASE_DIR)/melovra_bench

clean:
	rm -rf build
