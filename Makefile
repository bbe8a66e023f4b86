# MELOVRA: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install the Debian packages they need first (apt-get; needs root or sudo).

DEB_PACKAGES := g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev \
                libsdl2-dev libpng-dev libcli11-dev libfmt-dev zlib1g-dev console-setup-linux \
                bsdutils python3 libsndfile1-dev libsoxr-dev dpkg-dev clang-format git \
                xvfb imagemagick libxtst6 lintian
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench

.PHONY: all deps run test test-web web build build-test install uninstall deb bench bench-peers bench-disk bench-live bench-web soak fuzz clean

all: build

# Installs the Debian packages named in $(1) that are missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

# The release builds the program, the tool and the content, no test; the
# tests build sanitized with warnings as errors; the benchmarks, the soak run
# and the peers' module generator build optimised beside the release.
$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF

$(TEST_DIR)/build.ninja: | deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELOVRA_SANITIZE=ON -DMELOVRA_WERROR=ON

$(BENCH_DIR)/build.ninja: | deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

build-test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

run: build
	"$(RELEASE_DIR)/MELOVRA!.EXE"

# `make install` puts the command, the disk and its launcher, the web page
# `melovra disk` starts from, the man pages, the documentation, the desktop
# entry and the icon under PREFIX (default /usr/local), stripped as the
# package is; DESTDIR stages them elsewhere, as packagers do: make install
# DESTDIR=/tmp/stage. `make uninstall` (with the same DESTDIR) removes what
# the last install put there.
PREFIX ?= /usr/local
install: build web
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=$(RELEASE_DIR) -DPREFIX="$(PREFIX)" -P packaging/install_tree.cmake

uninstall:
	@test -f $(RELEASE_DIR)/install_manifest_Unspecified.txt || \
	  { echo "make uninstall: nothing to uninstall: $(RELEASE_DIR) holds no install manifest (make install writes it)" >&2; exit 1; }
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=$(RELEASE_DIR) -P packaging/uninstall_tree.cmake

# `make deb`: the same files under /usr as a Debian package, in build/release/deb/.
# Install it with `sudo apt install ./build/release/deb/melovra_*.deb`, remove it with `sudo apt remove melovra`.
# Its files and its archive members are dated SOURCE_DATE_EPOCH, by default
# the commit's date, so the same build gives the same package.
deb: build web
	cd $(RELEASE_DIR) && \
	  epoch="$${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null)}"; \
	  if [ -n "$$epoch" ]; then export SOURCE_DATE_EPOCH="$$epoch"; fi; \
	  cpack -G DEB
	@ls $(RELEASE_DIR)/deb/*.deb

# The browsers come first: the benchmark scripts' test starts the page's
# benchmark, which takes the web tests' browser.
# The page is built first: the install tests and the example of docs/disk.md
# make disks from it.
test: build-test
	$(call install_missing,$(WEB_TEST_PACKAGES))
	@$(MAKE) --no-print-directory web WEB_NATIVE=$(TEST_DIR)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-web

# The web page (src/host/web, web/): the program compiled to WebAssembly by
# Debian's emscripten, in build/web. Its tunes, pictures, console font and
# icon come from a native build (WEB_NATIVE: the release build, or the test
# build under `make test`). Debian's emscripten runs its JavaScript tools on
# Debian's node modules. Building the page needs only these; the browsers,
# their drivers and the sound server the page is tested with come with the
# browser tests (and the page's benchmark), so `make install` and `make deb`,
# which build the page, install no browser.
WEB_BUILD_PACKAGES := emscripten nodejs
WEB_TEST_PACKAGES := chromium chromium-driver python3-selenium python3-pil \
                     firefox-esr pulseaudio
WEB_DIR := build/web
WEB_BUILD_DIR := build/web-build
WEB_NATIVE ?= $(RELEASE_DIR)
# A compiler launcher meant for the native build (CI's ccache) stays out.
WEB_ENV := env -u CMAKE_CXX_COMPILER_LAUNCHER NODE_PATH=/usr/share/nodejs

web: deps $(WEB_NATIVE)/build.ninja
	$(call install_missing,$(WEB_BUILD_PACKAGES))
	cmake --build $(WEB_NATIVE) -j $(JOBS) --target melovra_web_inputs
	$(WEB_ENV) emcmake cmake -S src/host/web -B $(WEB_BUILD_DIR) -G Ninja \
	  -DMELOVRA_NATIVE_DIR=$(abspath $(WEB_NATIVE)) -DMELOVRA_WEB_OUT=$(abspath $(WEB_DIR))
	$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) -j $(JOBS)

# The page in headless Chromium and Firefox against the native program of the
# test build (tests/web/web_test.py). Debian's python3 runs it: selenium is its
# package. Firefox is driven by puppeteer-core from npm (tests/web, pinned by
# its package-lock.json; it downloads no browser) over WebDriver BiDi, as
# Debian has no geckodriver. Debian's nodejs brings no npm: its npm package
# does, where the installed nodejs does not.
WEB_TEST_MODULES := tests/web/node_modules/.package-lock.json

test-web: build-test $(WEB_TEST_MODULES)
	$(call install_missing,$(WEB_TEST_PACKAGES))
	@$(MAKE) --no-print-directory web WEB_NATIVE=$(TEST_DIR)
	/usr/bin/python3 tests/web/web_test.py --web $(WEB_DIR) --program "$(TEST_DIR)/MELOVRA!.EXE"

$(WEB_TEST_MODULES): tests/web/package.json tests/web/package-lock.json
	$(call install_missing,$(WEB_TEST_PACKAGES))
	@command -v npm >/dev/null || $(MAKE) --no-print-directory deps DEB_PACKAGES=npm
	npm ci --prefix tests/web --no-audit --no-fund

# Every benchmark appends what it printed, dated, to bench/results/NAME.md
# (bench/results.py); the scripts do so themselves.
RECORD := python3 bench/results.py

bench: deps $(BENCH_DIR)/build.ninja
	cmake --build $(BENCH_DIR) -j $(JOBS) --target melovra_bench
	$(RECORD) bench -- $(BENCH_DIR)/melovra_bench

# Side by side with two general module players, installed here if missing:
# bench/peers/bench_peers.py times them and `melovra render` on three
# generated modules and counts the mixer's instructions with callgrind.
# BENCH_PEERS_ARGS passes options on (--rounds N, --cpu N, --no-callgrind).
PEER_PACKAGES := openmpt123 xmp valgrind
bench-peers: deps $(BENCH_DIR)/build.ninja
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(PEER_PACKAGES)"
	cmake --build $(BENCH_DIR) -j $(JOBS) --target melovra melovra_make_modules
	python3 bench/peers/bench_peers.py --build $(BENCH_DIR) $(BENCH_PEERS_ARGS)

# How long `melovra disk` takes for six modules and four true-colour pictures
# on one core (bench/disk/bench_disk.py, figures to bench/results/;
# BENCH_DISK_ARGS passes --rounds N, --cpu N on).
bench-disk: build web
	python3 bench/disk/bench_disk.py --build $(RELEASE_DIR) $(BENCH_DISK_ARGS)

# The live window's CPU use (still picture, wipe) and its start-up latency,
# under an Xvfb display started for the run when DISPLAY is not set
# (bench/live/live_figures.py; BENCH_LIVE_ARGS passes --runs N on).
LIVE_PACKAGES := xvfb libxtst6
bench-live: build
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(LIVE_PACKAGES)"
	python3 bench/live/live_figures.py --program "$(RELEASE_DIR)/MELOVRA!.EXE" $(BENCH_LIVE_ARGS)

# The page's CPU use while a tune plays on the title, in headless Chromium
# (bench/web/web_cpu.py; BENCH_WEB_ARGS passes --seconds N on).
bench-web: web
	$(call install_missing,$(WEB_TEST_PACKAGES))
	/usr/bin/python3 bench/web/web_cpu.py --web $(WEB_DIR) $(BENCH_WEB_ARGS)

SOAK_SECONDS ?= 600
SOAK_SEED ?= 1

# The soak run: the program headless for SOAK_SECONDS of virtual time under a
# seeded storm of key presses, checked all the while (tests/soak/); a short
# one runs in `make test`.
soak: deps $(BENCH_DIR)/build.ninja
	cmake --build $(BENCH_DIR) -j $(JOBS) --target melovra_soak
	$(RECORD) soak -- $(BENCH_DIR)/melovra_soak --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)

FUZZ_SECONDS ?= 60
FUZZ_DIR := build/fuzz
FUZZ_TARGETS := tune mod_import archive picture settings score

# Each libFuzzer target runs for FUZZ_SECONDS from a corpus seeded by the build;
# crashes land in build/fuzz/artifacts (keep small ones under tests/fuzz/regressions/).
fuzz: deps
	$(call install_missing,clang libclang-rt-14-dev)
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DMELOVRA_FUZZ=ON -DMELOVRA_LIVE=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target melovra_fuzz_seeds $(addprefix fuzz_,$(FUZZ_TARGETS))
	$(FUZZ_DIR)/melovra_fuzz_seeds $(FUZZ_DIR)/seeds
	@mkdir -p $(FUZZ_DIR)/artifacts
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t; \
	  echo "== fuzz $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$t- $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/seeds/$$t || exit 1; \
	done

clean:
	rm -rf build
