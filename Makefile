# make run        installs what the command line needs, builds `druvo` alone, runs `druvo scan`
# make app        installs what the tray application needs, builds it, starts `druvo_menu`
# make test       installs everything the tests need, builds, and runs every test: on the normal
#                 build, built with AddressSanitizer and UndefinedBehaviorSanitizer, and built with
#                 ThreadSanitizer; ends with a table of each phase's time
# make test-fast  only the normal build's tests (test-asan, test-tsan: one sanitizer pass)
# make install    builds and installs into PREFIX (default /usr/local; DESTDIR is honoured)
# make package    builds the Debian package $(BUILD)/druvo_<version>_<arch>.deb
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
export BUILD JOBS

# Each entry point names what it builds, so that one build folder serves them all.
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
EVERYTHING = -DDRUVO_BUILD_TESTS=ON -DDRUVO_BUILD_APP=ON -DDRUVO_BUILD_BENCH=ON

.PHONY: setup build run app test test-fast test-asan test-tsan install package clean

setup:
	bash scripts/setup.sh

build: setup
	$(CONFIGURE) $(EVERYTHING)
	cmake --build $(BUILD) -j $(JOBS)

run:
	bash scripts/setup.sh cli
	$(CONFIGURE) -DDRUVO_BUILD_TESTS=OFF -DDRUVO_BUILD_APP=OFF -DDRUVO_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target druvo
	./$(BUILD)/cli/druvo scan

app:
	bash scripts/setup.sh app
	$(CONFIGURE) -DDRUVO_BUILD_TESTS=OFF -DDRUVO_BUILD_APP=ON -DDRUVO_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS) --target druvo_menu
	./$(BUILD)/app/druvo_menu

test:
	bash scripts/test.sh

test-fast:
	bash scripts/test.sh plain

test-asan:
	bash scripts/test.sh asan

test-tsan:
	bash scripts/test.sh tsan

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
