#!/usr/bin/env bash
# Checks that includes point down the layers, each folder using only those
# before it in this order:
#   platform/core, platform/backend, platform/resources, platform/streaming,
#   platform/actions, platform/graphics, platform/styles, platform/input,
#   platform/controls, platform/access, platform/app, the screens (hub/ and
#   detail/, which do not include each other), main (app/).
# Besides: a backend (platform/backend/*/) is included only by itself and by
# main, and only backends include SDL, Wayland, X11 or xkbcommon headers.
# Prints file:line for each include against that and fails.
# usage: scripts/layers.sh [source root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Includes let through against the order while a change that ends them is
# under way, each with a comment saying why. An entry is "including-file
# included-file". None now: keep it so.
ALLOWED=(
)

# One pass over every file: awk prints file:line for each include against
# the order, and "allowed ENTRY" for each allowed one it met.
LReport=$(find platform app hub detail -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | sort |
  xargs awk -v Allowed="$(printf '%s\n' "${ALLOWED[@]}")" '
    BEGIN {
      NF0 = split("platform/core platform/backend platform/resources platform/streaming platform/actions " \
                  "platform/graphics platform/styles platform/input platform/controls platform/access platform/app", LFolders, " ")
      for (I = 1; I <= NF0; ++I) Rank[LFolders[I]] = I
      Rank["hub"] = NF0 + 1; Rank["detail"] = NF0 + 1; Rank["app"] = NF0 + 2
      N = split(Allowed, LList, "\n")
      for (I = 1; I <= N; ++I) if (LList[I] != "") Allow[LList[I]] = 1
    }
    # The folder of a path in the order, or "" outside it.
    function FolderOf(APath,   LParts) {
      split(APath, LParts, "/")
      if (LParts[1] == "platform") return (("platform/" LParts[2]) in Rank) ? "platform/" LParts[2] : ""
      return (LParts[1] in Rank) && LParts[2] != "" ? LParts[1] : ""
    }
    # The backend (platform/backend/NAME/...) of a path, or "".
    function BackendOf(APath,   LParts) {
      return split(APath, LParts, "/") > 3 && LParts[1] == "platform" && LParts[2] == "backend" ? LParts[3] : ""
    }
    FNR == 1 { From = FolderOf(FILENAME); FromBackend = BackendOf(FILENAME) }
    /^[ \t]*#[ \t]*include[ \t]*<(SDL|wayland-|X11\/|xkbcommon\/)/ {
      if (From != "platform/backend") { sub(/^[^<]*/, ""); print FILENAME ":" FNR ": only a backend includes " $0 }
      next
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
      LTarget = $0; sub(/^[^"]*"/, "", LTarget); sub(/".*/, "", LTarget)
      To = FolderOf(LTarget)
      if (To == "") next
      ToBackend = BackendOf(LTarget)
      LWhy = ""
      if (Rank[To] > Rank[From]) LWhy = From " is below " To
      else if (Rank[To] == Rank[From] && To != From) LWhy = From " and " To " do not include each other"
      else if (ToBackend != "" && ToBackend != FromBackend && From != "app")
        LWhy = "only main and the " ToBackend " backend itself include it"
      if (LWhy == "") next
      if ((FILENAME " " LTarget) in Allow) print "allowed " FILENAME " " LTarget
      else print FILENAME ":" FNR ": includes " LTarget ": " LWhy
    }')

LFailed=0
declare -A LUsed
while IFS= read -r LLine; do
  [[ -n $LLine ]] || continue
  if [[ $LLine == allowed\ * ]]; then
    LUsed[${LLine#allowed }]=1
  else
    echo "$LLine"
    LFailed=1
  fi
done <<<"$LReport"

# An entry whose include is gone is left over: say so, so that the list shrinks.
for LEntry in "${ALLOWED[@]}"; do
  [[ -n ${LUsed[$LEntry]:-} ]] || echo "layers: no longer needed in the allowed list: $LEntry"
done

if ((LFailed)); then
  echo "layers: includes against the layer order"
  exit 1
fi
if ((${#ALLOWED[@]})); then
  echo "layers: ${#ALLOWED[@]} allowed, no other include against the layer order"
else
  echo "layers: every include follows the layer order"
fi
