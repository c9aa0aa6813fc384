# Sourced by the entry scripts (./play, ./run-tests, tools/build.sh, tools/build-web.sh). Root in a
# checkout that a user owns installs what is missing, then carries on as that user: a build tree
# left to root would stop the user's next ./play.
#   asTreeOwner CHECKOUT "PURPOSES" SCRIPT ARGS...
asTreeOwner() {
  local tree="$1" purposes="$2"
  shift 2
  [ "$(id -u)" = 0 ] && [ "$(stat -c %u "$tree")" != 0 ] || return 0
  local owner
  owner="$(stat -c %U "$tree")"
  # shellcheck disable=SC2086  # the purposes are words
  "$tree/tools/setup.sh" $purposes
  echo "Going on as $owner, who owns $tree, so that every file made in it stays $owner's" >&2
  exec runuser -u "$owner" -- "$@"
}
