# Sourced by scripts/run, scripts/test and scripts/package: one way to configure a build folder.
#
# configure_tree FOLDER CMAKE_ARGUMENTS...
#   Configures FOLDER when it has no build files (none yet, or a cache left by a configure that failed),
#   or always with LUMORA_RECONFIGURE=1. A configure that fails on a folder that had no build files
#   takes its cache with it, so the next run starts clean instead of stopping on the broken folder.
#   LUMORA_CONFIGURE_ONLY=1 makes the calling script stop after configuring (the scripts' own tests);
#   LUMORA_BUILD_ONLY=1 makes scripts/test and scripts/sanitize stop after building (.ci/run).

tree_is_configured() {
  [[ -f "$1/build.ninja" && -f "$1/CMakeCache.txt" ]]
}

configure_tree() {
  local folder=$1
  shift
  local had_build_files=0
  tree_is_configured "$folder" && had_build_files=1
  if [[ $had_build_files == 1 && ${LUMORA_RECONFIGURE:-0} != 1 ]]; then
    return 0
  fi
  if [[ $had_build_files == 0 && -f "$folder/CMakeCache.txt" ]]; then
    echo "scripts/${0##*/}: $folder holds a CMake cache but no build files (an earlier configure failed): configuring it anew" >&2
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  if ! cmake -S . -B "$folder" -G Ninja "$@"; then
    if [[ $had_build_files == 0 ]]; then
      rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
    fi
    echo "scripts/${0##*/}: configuring $folder failed (see above); nothing of it is kept" >&2
    return 1
  fi
}

configure_only_requested() {
  [[ ${LUMORA_CONFIGURE_ONLY:-0} == 1 ]]
}

build_only_requested() {
  [[ ${LUMORA_BUILD_ONLY:-0} == 1 ]]
}
