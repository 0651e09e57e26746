# Entry points for newcomers and CI. Every target runs the setup script first,
# which installs the Debian packages the project needs (idempotent).
BUILD      ?= build
ASAN_BUILD ?= build-asan
VALGRIND_BUILD ?= build-valgrind
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup build demo xmptree test test-sanitize test-valgrind clean

all: build

setup:
	./scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The main job on the bundled samples: check a valid PDF/A file and two with
# metadata findings (exit code 1 is the expected answer there, so it is shown
# rather than failing the target), fix one into the build folder, check the
# result and show its properties (the packet text is left out here).
PDFXMP = $(BUILD)/bin/pdfxmp
# Prints the command, runs it, prints its exit code; fails only above 1.
RUN = echo '$$ $(1)'; $(1); rc=$$?; echo "(exit code $$rc)"; echo; [ $$rc -le 1 ]

demo: build
	@$(call RUN,$(PDFXMP) check samples/valid-pdfa1b.pdf)
	@$(call RUN,$(PDFXMP) check samples/info-title-mismatch-pdfa1b.pdf samples/packet-encoding-pdfa2b.pdf)
	@$(call RUN,$(PDFXMP) fix -o $(BUILD)/info-title-fixed.pdf samples/info-title-mismatch-pdfa1b.pdf)
	@$(call RUN,$(PDFXMP) show $(BUILD)/info-title-fixed.pdf | sed '/^packet/q')

# The XML tree example: load an XMP packet, print its node tree, save it again.
xmptree: build
	$(BUILD)/examples/xmptree examples/sample.xmp $(BUILD)/sample-resaved.xmp
	@echo "saved $(BUILD)/sample-resaved.xmp"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: setup
	cmake -S . -B $(ASAN_BUILD) -DPDFXMP_SANITIZE=ON -DPDFXMP_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The same tests under valgrind memcheck, in a Debug build of their own: any
# invalid access, use of uninitialised memory or definite or indirect leak
# fails the test (scripts/valgrind-run sets the options; tests/valgrind.supp
# holds the suppressions of third-party reports). ctest runs each test under
# valgrind, and the tests that start the pdfxmp tool or the install consumer
# (C++ tests and scripts alike) run it under valgrind too, through
# PDFXMP_TOOL_WRAPPER. Left out:
# - label "rss": the test that measures the resident memory of a huge packet
#   load; under valgrind the process's memory is valgrind's, and 100 MB of
#   packet would take hours;
# - the benchmarks (not built here): they measure time and memory use, and
#   their smoke run drives the peer toolkit, which is not ours to check.
# The corpus tests get longer timeouts and VALGRIND_CORPUS_JOBS tool runs at
# once. Reports: $(VALGRIND_BUILD)/Testing/Temporary/MemoryChecker.*.log.
VALGRIND_CORPUS_JOBS ?= 6
VALGRIND_EXCLUDE ?= ^rss$$
VALGRIND_CTEST_ARGS ?=
test-valgrind:
	./scripts/setup.sh --valgrind
	cmake -S . -B $(VALGRIND_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPDFXMP_BUILD_BENCH=OFF \
	  -DPDFXMP_CORPUS_JOBS=$(VALGRIND_CORPUS_JOBS) -DPDFXMP_CORPUS_TIMEOUT=14400 $(CMAKE_ARGS)
	cmake --build $(VALGRIND_BUILD) -j $(JOBS)
	cd $(VALGRIND_BUILD) && PDFXMP_TOOL_WRAPPER=$(CURDIR)/scripts/valgrind-run ctest -T memcheck \
	  --overwrite MemoryCheckType=Valgrind --overwrite MemoryCheckCommand=$(CURDIR)/scripts/valgrind-run \
	  --overwrite MemoryCheckCommandOptions=--num-callers=40 \
	  --label-exclude '$(VALGRIND_EXCLUDE)' --output-on-failure -j $(JOBS) $(VALGRIND_CTEST_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(VALGRIND_BUILD)
