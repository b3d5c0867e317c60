# Shell functions for the recipe tests: the command blocks of README.md and docs/DEVELOPING.md are
# fenced blocks, each directly after a line "<!-- recipe: NAME -->" that names what runs it.
#   recipe FILE NAME        prints the block marked NAME
#   recipe_marks FILE       prints the mark of every block in order ("UNMARKED:LINE" for a block
#                           without one)
#   check_marks FILE NAME...  fails unless FILE's blocks carry exactly these marks, once each

recipe() {
  awk -v mark="<!-- recipe: $2 -->" '
    $0 == mark { want = 1; next }
    want && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$1"
}

recipe_marks() {
  awk '
    /^```/ && !inside { inside = 1
      if (previous ~ /^<!-- recipe: [a-z0-9-]+ -->$/) { sub(/^<!-- recipe: /, "", previous); sub(/ -->$/, "", previous); print previous }
      else print "UNMARKED:" NR
      next }
    /^```/ && inside { inside = 0 }
    { previous = $0 }' "$1"
}

check_marks() {
  file=$1
  shift
  found=$(recipe_marks "$file" | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [ "$found" != "$wanted" ]; then
    echo "FAIL: the command blocks of $file are marked [$found], the test runs [$wanted]" >&2
    return 1
  fi
}
