# Quorix: `make run` and `make test` do all set-up on a fresh Debian machine.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NPM := npm run -s

.PHONY: all deps web build native run demo test test-native test-web test-e2e test-host bench clean

all: build

deps:
	@scripts/install-deps

web: deps
	@$(NPM) build:web

# Release build: binaries in build/bin, screens in web/out.
native: web
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORIX_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

build: native

run: build
	@scripts/run

# The app against a scripted model that drafts a short paper (no model account needed).
demo: build
	@scripts/demo

# Test build: AddressSanitizer and UBSan; every suite runs against these binaries.
build-test/build.ninja: CMakeLists.txt
	@cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON >/dev/null

test-native: web build-test/build.ninja
	@cmake --build build-test -j $(JOBS)
	@ctest --test-dir build-test --output-on-failure -j $(JOBS)

test-web: deps
	@$(NPM) typecheck
	@$(NPM) test:web

test-e2e: test-native
	@if [ -f tests/e2e/vitest.config.ts ]; then QUORIX_BIN=$(CURDIR)/build-test/bin $(NPM) test:e2e; fi

test-host: test-native
	@if [ -x tests/host/run ]; then QUORIX_BIN=$(CURDIR)/build-test/bin tests/host/run; fi

test: test-web test-native test-e2e test-host

bench: build
	@for b in bench/*/run; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build build-test web/out
