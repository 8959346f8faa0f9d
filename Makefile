# make run  : install what is missing, build, start the program on the local training service
# make test : install what is missing, build, run every test (GUI tests under Xvfb)
# make bench: the benchmarks, then the program measured at rest, importing a paste, and on each page
#   while the service fails (bench/gui)
# make sanitize [GUI=1] : the tests in an ASan + UBSan build (build-sanitize/)
# make fuzz [FUZZ_SECONDS=60] : each libFuzzer target for a while (build-fuzz/, clang)
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build run test bench clean sanitize fuzz

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash standin/run-local.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	@if [ -x $(BUILD)/bench/velmor-frame-watch ] && [ -x $(BUILD)/src/ui/velmor-desktop ]; then \
	  bash bench/gui/measure_rest.sh $(BUILD)/src/ui/velmor-desktop $(BUILD)/standin/velmor-standin \
	    $(BUILD)/bench/velmor-frame-watch && \
	  bash bench/gui/measure_paste.sh $(BUILD)/src/ui/velmor-desktop $(BUILD)/standin/velmor-standin \
	    $(BUILD)/bench/velmor-frame-watch $(BUILD)/bench/bench_review && \
	  bash bench/gui/measure_failing.sh $(BUILD)/src/ui/velmor-desktop $(BUILD)/standin/velmor-standin; fi

sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@bash tests/sanitize/run.sh -j $(JOBS) $(if $(GUI),,-LE gui)

fuzz: deps
	@bash scripts/install-deps.sh scripts/packages-fuzz.txt
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@bash tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
