# make run   installs what is missing, builds, and runs `druvo scan`
# make test  installs what is missing, builds, and runs every test
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test clean

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/cli/druvo scan

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 1200

clean:
	rm -rf $(BUILD)
