# make run        installs what is missing, builds, and runs `druvo scan`
# make test       installs what is missing, builds, and runs every test: once on the normal build,
#                 once built with AddressSanitizer and UndefinedBehaviorSanitizer, once with
#                 ThreadSanitizer
# make test-fast  only the normal build's tests
# make install    builds and installs into PREFIX (default /usr/local; DESTDIR is honoured)
# make package    builds the Debian package $(BUILD)/druvo_<version>_<arch>.deb
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 1200

# Sanitizer builds optimise a little and keep only line tables: they build in a fraction of the
# time of a full debug build and their reports still name the line.
SANITIZED = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"

.PHONY: setup configure build run test test-fast test-asan test-tsan install package clean

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/cli/druvo scan

test: test-fast test-asan test-tsan

test-fast: build
	$(CTEST) --test-dir $(BUILD)

test-asan: setup
	cmake -S . -B $(BUILD)-asan -G Ninja $(SANITIZED) -DDRUVO_SANITIZE=address,undefined
	cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
		$(CTEST) --test-dir $(BUILD)-asan

test-tsan: setup
	cmake -S . -B $(BUILD)-tsan -G Ninja $(SANITIZED) -DDRUVO_SANITIZE=thread
	cmake --build $(BUILD)-tsan -j $(JOBS)
	TSAN_OPTIONS=suppressions=$(CURDIR)/scripts/tsan.supp:second_deadlock_stack=1 \
		$(CTEST) --test-dir $(BUILD)-tsan

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
