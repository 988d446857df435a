# The two commands of the README, and the longer jobs that are not part of CI.
#   make run     install what building and playing need, build, start the game
#   make test    install that and the test tools, build Release and ASan+UBSan, run every test
# Others: make build, make deb, make bench, make fuzz-long, make soak, make kill-during-save,
# make target-graph, make clean; the web ranking: make rank-server, rank-load, rank-kill,
# rank-screenshots, verify-speed, proof-load (docs/ranking-server.md); the game in a browser page:
# make web, play-server (docs/web.md).

JOBS ?= $(shell nproc)
RELEASE := build/release
SANITIZE := build/asan
FUZZ := build/fuzz
WEB_BUILD := build/web-cmake
WEB_PAGE := build/web
CMAKE_COMMON := -G Ninja -DZEV_WERROR=ON
# Debian's emscripten runs on the machine's node, which must find Debian's node modules; no
# pkg-config is used for the browser's build, which would find the host's libraries.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs PKG_CONFIG_LIBDIR=

.PHONY: run test deps deps-test build build-tests build-sanitize build-fuzz deb bench fuzz-long soak kill-during-save \
	target-graph clean rank-server rank-load rank-kill rank-screenshots verify-speed proof-load web play-server

# What building, playing and packaging need; the test tools too (compilers for fuzzing, a virtual
# X server, PostgreSQL, a headless browser, the validators).
deps:
	bash scripts/setup-debian.sh
deps-test:
	bash scripts/setup-debian.sh --test

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

# The same Release build with its tests and benchmarks, which it leaves out while their tools are
# missing: configured again, so that tools installed since then are found.
build-tests: deps-test
	cmake -S . -B $(RELEASE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DZEV_TESTS=ON -DZEV_BENCH=ON
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	cd $(RELEASE) && ./zevgame

# The Debian package of the Release build, in build/release/packages/.
deb: build
	cpack -G DEB --config $(RELEASE)/CPackConfig.cmake

$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DZEV_SANITIZE=ON -DZEV_TESTS=ON -DZEV_BENCH=OFF

build-sanitize: deps-test $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE) -j $(JOBS)

$(FUZZ)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEV_FUZZ=ON \
	  -DZEV_GAME=OFF -DZEV_QT_TOOLS=OFF -DZEV_BENCH=OFF -DZEV_TESTS=OFF -DZEV_FUZZ_SECONDS=10

build-fuzz: deps-test $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_all

# The game in a browser page into build/web, and the runner for node; the data files come from
# the Release build's zevdata. emscripten comes with the test tools.
$(WEB_BUILD)/build.ninja:
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	  -DZEV_NATIVE_BUILD=$(CURDIR)/$(RELEASE) -DZEV_WEB_PAGE=$(CURDIR)/$(WEB_PAGE)

web: deps-test $(RELEASE)/build.ninja $(WEB_BUILD)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS) --target zev_archive zev_song zev_map
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The web ranking with the game's page under /play/ (http://127.0.0.1:8640/play/).
play-server: build web
	$(RELEASE)/zevrankd --play $(WEB_PAGE)

test: build-tests build-sanitize build-fuzz web
	ZEV_WEB_REQUIRED=1 ctest --test-dir $(RELEASE) -j $(JOBS) --output-on-failure
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --test-dir $(SANITIZE) -j $(JOBS) --output-on-failure
	ctest --test-dir $(FUZZ) -L fuzz -j $(JOBS) --output-on-failure

bench: build-tests
	@for b in $(RELEASE)/bench/bench_*; do echo "== $$b"; $$b; done

# Every fuzz target for FUZZ_SECONDS (10 minutes), several at once; corpora grow in fuzz/corpus/.
FUZZ_SECONDS ?= 600
fuzz-long: build-fuzz
	bash scripts/fuzz-long.sh $(FUZZ) $(FUZZ_SECONDS)

# The game headless for SOAK_HOURS of game time; fails when its memory grows.
SOAK_HOURS ?= 10
soak: build
	bash scripts/soak.sh $(SOAK_HOURS) $(RELEASE)

# KILLS saves of zev.ee and zev.ini killed at random moments.
KILLS ?= 200
kill-during-save: build-tests
	bash scripts/kill-during-save.sh $(KILLS) $(RELEASE)/tests/zev_save_driver

# Writes the build's target graph into docs/architecture.md (a test checks that it is current).
target-graph:
	cmake -DSOURCE_DIR=$(CURDIR) -DWORK_DIR=$(CURDIR)/build/target-graph -DGENERATOR=Ninja -DUPDATE=ON \
	  -P tests/architecture/target_graph.cmake

# The web ranking on 127.0.0.1:8640 with its SQLite file in the per-user data folder.
rank-server: build
	$(RELEASE)/zevrankd

# Throughput and latency on two cores, SQLite and PostgreSQL, with a check for lost entries.
rank-load: build-tests
	bash scripts/rank-load.sh $(RELEASE)

# The verifier's speed on whole games of the pilot, and the proofs' time from submission to
# answer with one worker at one game a second.
verify-speed: build
	bash scripts/verify-speed.sh $(RELEASE)

proof-load: build-tests
	bash scripts/proof-load.sh $(RELEASE)

# The server killed again and again during a stream of entries (make test kills it twice).
RANK_KILL_ROUNDS ?= 500
rank-kill: build-tests
	ZEV_RANKD_KILL_ROUNDS=$(RANK_KILL_ROUNDS) $(RELEASE)/tests/rankd/zev_rankd_tests \
	  --gtest_filter='*SigkillLosesNoConfirmedEntry*'

# The browser tests' screenshots (the site's pages and the game's page) into docs/screenshots.
rank-screenshots: build-tests web
	ZEV_RANKD_SCREENSHOTS=$(CURDIR)/docs/screenshots ZEV_WEB_REQUIRED=1 $(RELEASE)/tests/rankd/zev_rankd_tests \
	  --gtest_filter='BrowserTest.*:PlayPageTest.*'

clean:
	rm -rf build
