#!/usr/bin/env bash
# scripts/run and scripts/package over the states a build folder can be in: none yet, a cache that an
# earlier configure left without build files (a Release configure stopped by the log key), and
# configured. Each run configures (LUMORA_CONFIGURE_ONLY: a whole build would take long) and none
# fails on the folder's state. Works on a copy of the tree, so the checkout's own folders stay as
# they are.
#   build_folders_test.sh SOURCE-DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$source_dir/tools/shell_test_checks.sh"

tree=$work/tree
mkdir -p "$tree"
# The tracked files and the new ones not yet committed, never a build folder.
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | grep -zv '^build' |
  xargs -0 cp --parents -t "$tree")
check "the tree is copied" $? "$(ls "$tree")"

cached_value() {  # cached_value FOLDER NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null
}

make_state() {  # make_state FOLDER STATE
  rm -rf "${tree:?}/$1"
  case $2 in
    none) ;;
    cache-without-build-files)
      # What a Release configure stopped by the development key leaves behind.
      (cd "$tree" && cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF \
        -DLUMORA_BUILD_BENCH=OFF) >/dev/null 2>&1
      [[ -f "$tree/$1/CMakeCache.txt" && ! -f "$tree/$1/build.ninja" ]]
      check "$2: the failed configure left a cache without build files" $? "$(ls "$tree/$1" 2>&1)"
      ;;
    configured)
      (cd "$tree" && cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_BUILD_TESTS=OFF \
        -DLUMORA_BUILD_BENCH=OFF) >/dev/null 2>&1
      check "$2: the folder is configured" $? "cmake failed"
      ;;
  esac
}

for state in none cache-without-build-files configured; do
  make_state build-run "$state"
  output=$(cd "$tree" && LUMORA_CONFIGURE_ONLY=1 bash scripts/run --exit-after-ms 1 2>&1)
  check "scripts/run on a folder in state $state" $? "$output"
  [[ -f "$tree/build-run/build.ninja" ]]
  check "scripts/run on $state leaves build files" $? "$(ls "$tree/build-run" 2>&1)"
  if [[ $state != configured ]]; then
    [[ $(cached_value "$tree/build-run" LUMORA_BUILD_TESTS) == OFF &&
       $(cached_value "$tree/build-run" LUMORA_CI_BUILD) == ON ]]
    check "scripts/run on $state configures the program only, in the fast configuration" $? \
      "tests $(cached_value "$tree/build-run" LUMORA_BUILD_TESTS), CI build $(cached_value "$tree/build-run" LUMORA_CI_BUILD)"
  fi

  make_state build-package "$state"
  output=$(cd "$tree" && LUMORA_CONFIGURE_ONLY=1 bash scripts/package 2>&1)
  check "scripts/package on a folder in state $state" $? "$output"
  grep -q 'DEVELOPMENT package' <<<"$output" && grep -q 'LUMORA_LOG_KEY_PARTS=' <<<"$output"
  check "scripts/package on $state says that it packs the development key, and how to give a release's" $? "$output"
  [[ -f "$tree/build-package/build.ninja" && $(cached_value "$tree/build-package" LUMORA_DEVELOPMENT_PACKAGE) == ON &&
     $(cached_value "$tree/build-package" CMAKE_BUILD_TYPE) == Release ]]
  check "scripts/package on $state configures a Release development package" $? \
    "$(cached_value "$tree/build-package" LUMORA_DEVELOPMENT_PACKAGE)"
done

# A release's key pieces of the wrong length: the configure fails and keeps nothing of the folder, so
# the next run configures cleanly; the release pieces reach the cache.
rm -rf "$tree/build-package"
output=$(cd "$tree" && LUMORA_CONFIGURE_ONLY=1 LUMORA_LOG_KEY_PARTS='a;b;c;d' LUMORA_LOG_IV_PARTS='e;f;g' \
  bash scripts/package 2>&1)
[[ $? -ne 0 && ! -f "$tree/build-package/CMakeCache.txt" ]]
check "a configure that fails leaves no cache behind" $? "$output"
output=$(cd "$tree" && LUMORA_CONFIGURE_ONLY=1 LUMORA_LOG_KEY_PARTS='Rele;ase-;Key-;Pc16' \
  LUMORA_LOG_IV_PARTS='RelIV-;Pieces;-16B' bash scripts/package 2>&1)
check "a release package configures with its own key pieces" $? "$output"
[[ $(cached_value "$tree/build-package" LUMORA_DEVELOPMENT_PACKAGE) == OFF &&
   $(cached_value "$tree/build-package" LUMORA_LOG_KEY_PARTS) == 'Rele;ase-;Key-;Pc16' ]]
check "the release package is not marked as a development one" $? \
  "$(cached_value "$tree/build-package" LUMORA_DEVELOPMENT_PACKAGE)"
# And back to a development package in the same folder: the release's pieces are not kept.
output=$(cd "$tree" && LUMORA_CONFIGURE_ONLY=1 bash scripts/package 2>&1)
[[ $? -eq 0 && $(cached_value "$tree/build-package" LUMORA_LOG_KEY_PARTS) == 'Dev-;Key-;Only;-16B' ]]
check "a development package after a release one carries the development pieces" $? "$output"
finish
