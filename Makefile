# Entry points: `make run` and `make test` (see README.md). Everything else is a helper.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
RELEASE := build/release
FUZZ := build/fuzz

.PHONY: run test build deps fuzz-build bench contact-sheets package clean

deps:
	@scripts/install-deps
	@scripts/npm-install ui e2e deploy/firebase

$(RELEASE)/CMakeCache.txt: | deps
	cmake --preset release >/dev/null

build: deps $(RELEASE)/CMakeCache.txt
	@cmake --build --preset release -j $(JOBS)

run: build
	$(RELEASE)/bin/orvanti

fuzz-build: deps
	@[ -f $(FUZZ)/CMakeCache.txt ] || cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

test: build fuzz-build
	@scripts/test-all

bench: build
	@scripts/bench-all

# The .deb (CPack) from the release tree: build/release/orvanti_<version>_<arch>.deb
package: build
	@cd $(RELEASE) && cpack --config CPackConfig.cmake
	@ls $(RELEASE)/orvanti_*.deb

contact-sheets: build
	$(RELEASE)/bin/orvanti-art --contact-sheets build/contact-sheets
	@echo "contact sheets in build/contact-sheets/"

clean:
	rm -rf build ui/build
