# TAVIX: the two commands of the README, plus the pieces they are made of.
#   make demo   installs what is missing, builds, fills demo/data and starts tavix there
#   make check  installs what is missing, checks the layout (clang-format), builds, runs the
#               whole suite, then again under ASan+UBSan
#   make bench  builds and runs the benchmarks
#   make bench-jobs RECORDS=n  the whole-process table jobs on realistic data (1000000)
#   make soak   8 processes on one shared table for 5 minutes, then a pack and a full check
#   make install    installs into PREFIX (/usr/local)
#   make package    builds the Debian package (build/tavix_*.deb) and has lintian check it
#   make tidy   clang-tidy (.clang-tidy) over every C++ file of the tree; make check runs it
#               over the files changed since TIDY_BASE (HEAD~1)
#   make fuzz   builds the sanitizer build and runs every fuzz target (or FUZZ=name) for
#               FUZZ_SECONDS (600) each

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# Warnings stop the build in make check (and CI) only; any other build just reports them.
WERROR     ?= OFF
# Release: what is installed and benchmarked, and the quickest to build. A build for the debugger:
# make build BUILD=build-dbg BUILD_TYPE=RelWithDebInfo (or Debug).
BUILD_TYPE ?= Release
FUZZ_SECONDS ?= 600
FUZZ       ?= *
DEMO_DIR   ?= demo/data

BUILD_PACKAGES = g++ cmake ninja-build pkg-config libncurses-dev libinih-dev libcli11-dev \
                 libgtest-dev libgmock-dev libbenchmark-dev
PACKAGE_PACKAGES = dpkg-dev python3 lintian
TEST_PACKAGES  = $(BUILD_PACKAGES) tmux clang libclang-rt-14-dev clang-format clang-tidy python3 \
                 libdbd-xbase-perl python3-dbfread

.PHONY: all build demo check test asan bench bench-jobs soak fuzz deps test-deps demo-data install package\
        lint tidy tidy-changed clean

all: build

# Installs the Debian packages that are missing (as root, or through sudo when there is one).
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO="sudo"; fi; \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

# Configured on every build, so that WERROR given on the command line always takes effect.
build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTAVIX_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo-data: build
	@if [ ! -f $(DEMO_DIR)/.complete-2 ]; then sh demo/make_demo.sh $(BUILD)/tools/tavix-db $(DEMO_DIR); fi

demo: deps
	@$(MAKE) --no-print-directory demo-data
	cd $(DEMO_DIR) && exec $(CURDIR)/$(BUILD)/app/tavix

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The package carries the demo tables; dpkg-shlibdeps names the libraries actually linked.
package: build
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake --build $(BUILD) --target demo_data
	rm -f $(BUILD)/tavix_*.deb
	cd $(BUILD) && cpack -G DEB >/dev/null
	dpkg-deb --info $(BUILD)/tavix_*.deb
	lintian --fail-on error $(BUILD)/tavix_*.deb

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Line tables are all the sanitizer reports need, and build faster than full debug information.
$(ASAN_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
	  -DTAVIX_SANITIZE=ON -DTAVIX_FUZZ=ON -DTAVIX_BENCH=OFF

asan: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every C++ file as .clang-format lays it out (a block between "clang-format off" and "on" is
# laid out by hand).
lint:
	@files=$$(find rt lib app tools bench e2e -name '*.cc' -o -name '*.h'); \
	  clang-format --dry-run -Werror $$files && echo "clang-format: $$(echo $$files | wc -w) files as laid out"

# clang-tidy reads the compile commands of a clang configuration; nothing needs building.
TIDY_BUILD ?= build-tidy
TIDY_BASE  ?= HEAD~1
$(TIDY_BUILD)/compile_commands.json: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(TIDY_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DTAVIX_BENCH=ON -DTAVIX_FUZZ=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null

tidy: $(TIDY_BUILD)/compile_commands.json
	run-clang-tidy -quiet -j $(JOBS) -p $(TIDY_BUILD) '^$(CURDIR)/(rt|lib|app|tools|bench|e2e)/.*\.cc$$'

# The C++ sources changed since TIDY_BASE, and those of the headers changed (a clean clone
# without that commit checks nothing).
tidy-changed: $(TIDY_BUILD)/compile_commands.json
	@files=$$(git diff --name-only --diff-filter=AM $(TIDY_BASE) -- 'rt/*' 'lib/*' 'app/*' \
	    'tools/*' 'bench/*' 'e2e/*' 2>/dev/null | grep -E '\.(cc|h)$$' | sed 's/\.h$$/.cc/' | \
	    sort -u | while read f; do [ -f "$$f" ] && echo "$$f"; done); \
	  if [ -z "$$files" ]; then echo "clang-tidy: no C++ file changed since $(TIDY_BASE)"; \
	  else run-clang-tidy -quiet -j $(JOBS) -p $(TIDY_BUILD) \
	    $$(for f in $$files; do printf '^%s$$ ' "$(CURDIR)/$$f"; done) && \
	    echo "clang-tidy: $$(echo $$files | wc -w) changed files clean"; fi

check: test-deps
	@$(MAKE) --no-print-directory lint
	@$(MAKE) --no-print-directory tidy-changed
	@$(MAKE) --no-print-directory test WERROR=ON
	@$(MAKE) --no-print-directory asan WERROR=ON

bench: deps build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

RECORDS ?= 1000000
bench-jobs: deps build
	$(BUILD)/bench/jobs_bench $(RECORDS)

SOAK_DIR       ?= $(BUILD)/soak
SOAK_PROCESSES ?= 8
SOAK_SECONDS   ?= 300
soak: build
	$(BUILD)/tools/tavix-soak --dir $(SOAK_DIR) --processes $(SOAK_PROCESSES) --seconds $(SOAK_SECONDS)

# Each fuzz target in turn, seeded from testdata/fuzz/NAME (kept as it is: what a run finds
# goes to $(ASAN_BUILD)/fuzz/NAME, crashes to $(ASAN_BUILD)/fuzz/NAME-crash-*).
fuzz: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@for f in $$(find $(ASAN_BUILD) -name '$(FUZZ)_fuzzer' -type f -perm -u+x | sort); do \
	  n=$$(basename $$f); mkdir -p $(ASAN_BUILD)/fuzz/$$n; \
	  opts=$$(cat testdata/fuzz/$$n.options 2>/dev/null || echo -max_len=512); \
	  seeds=""; [ -d testdata/fuzz/$$n ] && seeds=testdata/fuzz/$$n; \
	  echo "== $$n: $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 $$f -max_total_time=$(FUZZ_SECONDS) $$opts -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(ASAN_BUILD)/fuzz/$$n- \
	    $(ASAN_BUILD)/fuzz/$$n $$seeds || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TIDY_BUILD)
