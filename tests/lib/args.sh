# The arguments of a test script, sourced before anything else:
#
#   usage="usage: my_test.sh PROGRAM DEMO_SH"
#   take_args "$usage" PROGRAM DEMO_SH -- "$@"
#
# take_args USAGE NAME... -- ARG...: sets each NAME to the ARG in its place; a missing or empty one ends the script
# with USAGE on standard error (status 2). The script's own "$@" is left as it was, for any arguments beyond.
take_args() {
  local usage=$1 name
  local -a names=()
  shift
  while [[ $# -gt 0 && $1 != -- ]]; do
    names+=("$1")
    shift
  done
  [[ $# -gt 0 ]] && shift
  for name in "${names[@]}"; do
    if [[ -z ${1:-} ]]; then
      echo "$usage" >&2
      exit 2
    fi
    printf -v "$name" '%s' "$1"
    shift
  done
}
