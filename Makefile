# The two commands a newcomer needs: `make run` and `make test`. Each installs what it lacks.

RUN_PACKAGES  := cmake ninja-build g++ libncurses-dev
TEST_PACKAGES := cmake ninja-build clang libclang-rt-14-dev libgtest-dev libncurses-dev ncurses-term tmux screen python3
WORK := build/work

.PHONY: run test build-run build-test deps-run deps-test bench clean

run: build-run
	@mkdir -p $(WORK)
	@[ -e "$(WORK)/q!-news.ini" ] || cp "dist/q!-news.ini" "$(WORK)/q!-news.ini"
	cd $(WORK) && ../run/src/bulleteer

test: build-test
	ctest --preset test

# Key-to-screen time is measured on the optimised program, the one `make run` starts.
bench: build-test build-run
	build/test/bench/output_bench
	build/test/bench/render_bench
	build/test/bench/pty_bench build/run/src/bulleteer
	build/test/bench/index_bench

build-run: deps-run
	cmake --preset run
	cmake --build --preset run

build-test: deps-test
	cmake --preset test
	cmake --build --preset test

deps-run:
	@scripts/ensure-packages $(RUN_PACKAGES)

deps-test:
	@scripts/ensure-packages $(TEST_PACKAGES)

clean:
	rm -rf build
