#!/usr/bin/env bash
# The file-manager actions: Dolphin's service menus and Nemo's actions are well-formed key files
# with the keys each file manager needs, run velmora on the selected files, and the checks offer
# themselves on exactly the checksum lists the menu entry opens.
#   file_manager_actions.sh ENTRY OPEN_MENU CHECK_MENU OPEN_ACTION CHECK_ACTION
set -uo pipefail
entry=$1 open_menu=$2 check_menu=$3 open_action=$4 check_action=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every line is blank, a comment, a [group] or key=value; no key twice in a group; no key before the
# first group.
well_formed() {
  awk '
    /^[ \t]*$/ || /^#/ { next }
    /^\[[^][]+\]$/ { group = $0; if (seen_group[group]++) { print FILENAME ":" NR ": group twice: " $0; bad = 1 }; next }
    /^[A-Za-z0-9-]+(\[[^]]+\])?[ \t]*=/ {
      if (group == "") { print FILENAME ":" NR ": key outside a group"; bad = 1 }
      key = $0; sub(/[ \t]*=.*/, "", key)
      if (seen[group SUBSEP key]++) { print FILENAME ":" NR ": key twice: " key; bad = 1 }
      next
    }
    { print FILENAME ":" NR ": not a key file line: " $0; bad = 1 }
    END { exit bad }
  ' "$1"
}

# The value of KEY in GROUP, empty when missing.
value() {
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}

need() {
  local file=$1 group=$2 key=$3 wanted=${4-}
  local got
  got=$(value "$file" "$group" "$key")
  if [ -z "$got" ]; then
    fail "$file: [$group] has no $key"
  elif [ -n "$wanted" ] && [ "$got" != "$wanted" ]; then
    fail "$file: [$group] $key is \"$got\", not \"$wanted\""
  fi
}

for file in "$open_menu" "$check_menu" "$open_action" "$check_action"; do
  well_formed "$file" || fail "$file is not a well-formed key file"
done

lists=$(value "$entry" "Desktop Entry" MimeType)
[ -n "$lists" ] || fail "$entry has no MimeType"

for menu in "$open_menu" "$check_menu"; do
  need "$menu" "Desktop Entry" Type Service
  need "$menu" "Desktop Entry" X-KDE-ServiceTypes KonqPopupMenu/Plugin
  need "$menu" "Desktop Entry" MimeType
  need "$menu" "Desktop Entry" Actions
  actions=$(value "$menu" "Desktop Entry" Actions)
  IFS=';' read -ra names <<< "$actions"
  for action in "${names[@]}"; do
    [ -n "$action" ] || continue
    need "$menu" "Desktop Action $action" Name
    need "$menu" "Desktop Action $action" Exec "velmora %F"
  done
done
need "$open_menu" "Desktop Entry" MimeType "all/all;inode/directory;"
need "$check_menu" "Desktop Entry" MimeType "$lists"

for action in "$open_action" "$check_action"; do
  need "$action" "Nemo Action" Name
  need "$action" "Nemo Action" Exec "velmora %F"
  need "$action" "Nemo Action" Selection any
done
need "$open_action" "Nemo Action" Extensions "any;"
need "$check_action" "Nemo Action" Mimetypes "$lists"

# desktop-file-validate knows only applications, links and folders: of a service menu it rejects
# what makes it one (the keys of a Service, KDE's all/all). Anything else it says counts.
if command -v desktop-file-validate >/dev/null 2>&1; then
  for menu in "$open_menu" "$check_menu"; do
    other=$(desktop-file-validate "$menu" 2>&1 |
      grep -v -e 'but the type is "Service" while this key is only valid for type "Application"' \
              -e 'contains value "all/all" which is an invalid MIME type')
    [ -z "$other" ] || fail "desktop-file-validate on $menu: $other"
  done
fi

[ $failures -eq 0 ] || exit 1
echo "PASS: the file-manager actions"
