# Entry points for newcomers and CI. Every target runs the setup script first,
# which installs the Debian packages the project needs (idempotent).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup build demo xmptree test test-sanitize clean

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
