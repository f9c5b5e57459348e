#!/usr/bin/env bash
# Stands in for a system tool (pfctl, sysctl, route, nft, ip, ...) in
# tests: copied or linked under the tool's name, it appends to
# $ORBVANE_TOOL_LOG one line with that name and its arguments separated by
# blanks, then every line of its standard input with "< " in front, and
# prints the file <name>.out beside it when there is one. It exits with
# the status in <name>.status beside it, else 0.
name="$(basename "$0")"
folder="$(dirname "$0")"
input="$(cat)"
entry="$name"
for arg in "$@"; do
    entry+=" $arg"
done
entry+=$'\n'
if [[ -n "$input" ]]; then
    while IFS= read -r line; do
        entry+="< $line"$'\n'
    done <<<"$input"
fi
# One write, so tools that run at the same time never mix their lines.
printf '%s' "$entry" >>"${ORBVANE_TOOL_LOG:-/dev/null}"
if [[ -f "$folder/$name.out" ]]; then
    cat "$folder/$name.out"
fi
if [[ -f "$folder/$name.status" ]]; then
    exit "$(cat "$folder/$name.status")"
fi
exit 0
