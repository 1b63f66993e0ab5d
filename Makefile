# The two set-up commands of the README, the benchmark and the package.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: play test bench sanitize fuzz deb clean

play:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR) --target keyhaunt -j $(JOBS)
	./$(BUILD_DIR)/keyhaunt

test:
	scripts/install-test-deps.sh
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYHAUNT_TESTS=ON -DKEYHAUNT_WERROR=$(WERROR)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench:
	scripts/install-test-deps.sh
	scripts/install-test-deps.sh bench || echo "make bench: without gtypist its drill is skipped"
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYHAUNT_TESTS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	./$(BUILD_DIR)/keyhaunt_bench
	./$(BUILD_DIR)/keyhaunt_bench --busy

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	scripts/install-test-deps.sh
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKEYHAUNT_TESTS=ON -DKEYHAUNT_SANITIZE=ON -DKEYHAUNT_WERROR=$(WERROR)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, from its kept corpus (regression inputs
# included); new inputs go to a scratch folder, crashes to build-fuzz/.
FUZZ_SECONDS ?= 60
fuzz:
	scripts/install-test-deps.sh test fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYHAUNT_TESTS=ON -DKEYHAUNT_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_keys fuzz_names fuzz_manual fuzz_history
	for f in keys names manual history; do \
	  scratch=$$(mktemp -d) && \
	  ./build-fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -artifact_prefix=$(CURDIR)/build-fuzz/ $$scratch $(CURDIR)/tests/fuzz/corpus/$$f || exit 1; \
	  rm -rf $$scratch; \
	done

# The Debian package, build-deb/keyhaunt_VERSION_ARCH.deb: the program in
# /usr/games, built with Debian's own hardening flags.
DEB_FLAGS := DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	scripts/install-test-deps.sh deb
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=None -DKEYHAUNT_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build build-deb -j $(JOBS)
	rm -f build-deb/keyhaunt_*.deb
	cd build-deb && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz build-deb
