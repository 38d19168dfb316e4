#!/usr/bin/env bash
# Sourced by scripts/demo.sh: which picture the main job takes.
#
#   demo_picture CHOICE SAMPLE_DIR
#
# prints the picture's path. CHOICE is a name from SAMPLE_DIR ("moon.png",
# or "moon" for moon.png or moon.jpg there) or a path (anything with a "/",
# or a file in the current folder that the sample folder does not have).
# Fails with a message when there is no such picture.
demo_picture() {
  local choice=$1 samples=$2 candidate
  if [[ $choice != */* ]]; then
    for candidate in "$samples/$choice" "$samples/$choice.png" "$samples/$choice.jpg"; do
      if [[ -f $candidate ]]; then
        printf '%s\n' "$candidate"
        return 0
      fi
    done
  fi
  if [[ -f $choice ]]; then
    printf '%s\n' "$choice"
    return 0
  fi
  echo "demo.sh: no picture '$choice': neither a file nor a name in $samples" >&2
  return 1
}

# The name the outputs take: the picture's file name without its extension.
demo_output_name() {
  local name
  name=$(basename -- "$1")
  printf '%s\n' "${name%.*}"
}
