#!/usr/bin/env bash
# The include rule of the layout: nothing under language/, repair/, odbc/, shared/ or cli/ includes a header of ui/ (the
# window), and nothing under ui/ includes one of cli/ (the command line); only program/ knows both.
#
#   bash include_rule_test.sh ROOT [EXPECT]
#
# An include "X" is a header of folder F when X starts with F/, when X lies beside the including file in F, or
# when X is the end of a path under F and of none under another folder (a header found through an include
# directory). Fails, naming each include that breaks the rule, unless EXPECT gives how many it is to find (the
# test of this check on its fixture).
set -euo pipefail
root=$1
expect=${2:-0}
cd "$root"

# The fixture below is this check's own, not the tree's.
paths=$(find . \( -name '.git' -o -name 'build*' -o -path ./tests/layout/fixture \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print |
        sed 's|^\./||' | sort)

top() { echo "${1%%/*}"; }

found=0
while IFS= read -r file; do
  case $(top "$file") in
    language | repair | odbc | shared | cli) forbidden=ui ;;
    ui) forbidden=cli ;;
    *) continue ;;
  esac
  while IFS= read -r name; do
    if [[ $name == "$forbidden"/* ]]; then
      owners=$forbidden
    elif [[ -f $(dirname "$file")/$name ]]; then
      owners=$(top "$(realpath --relative-to=. "$(dirname "$file")/$name")")
    else
      owners=$(awk -v name="$name" '$0 == name || substr($0, length($0) - length(name)) == "/" name' <<<"$paths" |
               sed 's|/.*||' | sort -u)
    fi
    # Found under one folder only: a name that other folders have too is theirs to give.
    if [[ $owners == "$forbidden" ]]; then
      echo "$file: #include \"$name\" is a header of $forbidden/"
      found=$((found + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done <<<"$paths"

if [[ $found -ne $expect ]]; then
  echo "include rule: $found includes break it (expected $expect): repair/, odbc/, shared/ and cli/ include" \
       "nothing from ui/, ui/ nothing from cli/" >&2
  exit 1
fi
echo "include rule: $found includes break it, as expected"
