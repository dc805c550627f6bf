# The two commands a newcomer needs: `make run` and `make test`. Each installs what it lacks.

RUN_PACKAGES  := cmake ninja-build g++ libmicrohttpd-dev pkg-config
TEST_PACKAGES := cmake ninja-build clang libclang-rt-14-dev libgtest-dev libncurses-dev ncurses-term tmux screen python3 \
                 libmicrohttpd-dev pkg-config nginx \
                 g++ dpkg-dev man-db lintian git strace bash-completion
SCREENSHOT_PACKAGES := xvfb xterm xdotool imagemagick x11-utils x11-xserver-utils fonts-dejavu-core
DEB_PACKAGES  := cmake ninja-build g++ dpkg-dev lintian git libmicrohttpd-dev pkg-config
INSTALL_PACKAGES := cmake ninja-build g++ dpkg-dev libmicrohttpd-dev pkg-config
# The show's page: emscripten builds it from the show's C++, with a console font of Debian's; its
# tests drive Debian's chromium through playwright-core from npm and serve it from nginx too.
WEB_PACKAGES  := cmake ninja-build python3 emscripten console-setup-linux
PAGE_TEST_PACKAGES := chromium nginx nodejs
# The operator's folder of `make run`: outside build/, so `make clean` never deletes news.
WORK := run
PREFIX ?= /usr/local
FUZZ_RUNS ?= 10000000
STRESS_KILLS ?= 1000

.PHONY: run test build-run build-test deps-run deps-test deps-deb deps-install bench install \
        uninstall deb fuzz-long stress screenshots clean web deps-web deps-page-tests

run: build-run
	@if [ ! -e $(WORK) ] && [ -d build/work ]; then mv build/work $(WORK) && \
	  echo "Moved the news of build/work to $(WORK)/"; fi
	@mkdir -p $(WORK)
	@[ -e "$(WORK)/q!-news.ini" ] || cp "dist/q!-news.ini" "$(WORK)/q!-news.ini"
	@# Ctrl-C ends the program with 255 by design; make is not to call that a failure.
	@cd $(WORK) || exit; ../build/run/src/bulleteer; status=$$?; \
	  [ $$status -eq 255 ] && status=0; exit $$status

# Side by side, one test per processor (CI's two as this machine's many); the slowest ten last.
JOBS ?= $(shell nproc)
test: build-test web deps-page-tests
	@status=0; ctest --preset test -j $(JOBS) --output-junit junit.xml || status=$$?; \
	  python3 scripts/slowest-tests build/test/junit.xml; exit $$status

# Key-to-screen time is measured on the optimised program, the one `make run` starts.
# The show is measured beside a terminal animation library from npm, where one can be installed.
bench: build-test build-run web deps-page-tests
	@scripts/ensure-bench-peer build/peer || echo "no peer from npm: the show is measured alone"
	build/test/bench/output_bench
	build/test/bench/render_bench
	build/test/bench/effects_bench
	BULLETEER_SHOW_PEER=build/peer build/test/bench/pty_bench build/run/src/bulleteer
	build/test/bench/index_bench
	build/test/bench/save_bench
	@scripts/ensure-packages wrk nginx
	python3 bench/serve_bench.py build/run/src/bulleteer README.md
	BULLETEER_SITE=build/web/site NODE_PATH=build/node/node_modules node bench/page_bench.mjs

install: deps-install deps-web
	@scripts/install-program "$(PREFIX)"

# Everything `make install` put under the same PREFIX, by the list it left there.
uninstall:
	@scripts/uninstall-program "$(PREFIX)"

# The same bytes from the same commit; lintian may report nothing but what is overridden.
# lintian leaves its mldbm-elf-* caches in the temporary folder: it gets one of its own.
deb: deps-deb deps-web
	scripts/build-deb build/deb
	@temp=$$(mktemp -d) && status=0 && \
	  TMPDIR=$$temp lintian --pedantic -I --fail-on error,warning,info,pedantic \
	    build/deb/bulleteer_*.deb || status=$$?; rm -rf "$$temp"; exit $$status

# An optimised build of the same sanitized targets: the runs are many.
fuzz-long: deps-test
	cmake --preset fuzz
	cmake --build --preset fuzz
	python3 scripts/fuzz-long --runs $(FUZZ_RUNS) build/fuzz/tests/fuzz tests/fuzz/corpus

# Pictures of every screen for the README, from the optimised program in xterm under Xvfb.
screenshots: build-run web deps-page-tests
	@scripts/ensure-packages $(SCREENSHOT_PACKAGES)
	BULLETEER_SITE=build/web/site NODE_PATH=build/node/node_modules node scripts/screenshots-page.mjs docs
	scripts/screenshots build/run/src/bulleteer docs
	SCREENSHOT_TERM=vt100 SCREENSHOT_STEPS=scripts/screenshots-monochrome.steps \
	  scripts/screenshots build/run/src/bulleteer docs

stress: build-run
	@scripts/ensure-packages python3
	python3 tests/stress/kill_stress.py --kills $(STRESS_KILLS) build/run/src/bulleteer

build-run: deps-run
	cmake --preset run
	cmake --build --preset run

build-test: deps-test
	cmake --preset test
	cmake --build --preset test

# The show's page as static files in build/web/site.
web: deps-web
	cmake --preset web
	cmake --build --preset web

deps-web:
	@scripts/ensure-packages $(WEB_PACKAGES)

deps-page-tests:
	@scripts/ensure-packages $(PAGE_TEST_PACKAGES)
	@scripts/ensure-page-tests build/node

deps-run:
	@scripts/ensure-packages $(RUN_PACKAGES)

deps-test:
	@scripts/ensure-packages $(TEST_PACKAGES)

deps-deb:
	@scripts/ensure-packages $(DEB_PACKAGES)

deps-install:
	@scripts/ensure-packages $(INSTALL_PACKAGES)

clean:
	rm -rf build
