#!/usr/bin/env bash
# Windows keep their places across a restart, on a real X server without a
# window manager: the main window is moved and resized, palettes are shown
# from the Window menu, moved and closed again, a tool bar is dragged out of
# the dock by its grip line and its floating window moved, all with xdotool;
# the Viewer quits and starts again (the floating bar with it), the palettes
# are shown again, and xwininfo finds every window where it was left.
set -u
viewer=$1
remote=$2
needed=(Xvfb xdotool xwininfo)
source "$(dirname "$0")/xvfb-session.sh"

# The top-level window whose title starts with the text.
window() {
  xwininfo -root -children | awk -v title="\"$1" '$1 ~ /^0x/ && index($0, title) { print $1; exit }'
}
# Windows titled "Viewer" alone: the main window, the floating tool bars,
# the menus and the drag's picture (its hidden helper window has no class).
untitled() {
  xwininfo -root -children | awk '$1 ~ /^0x/ && $2 == "\"Viewer\":" && $3 != "()" { print $1, $5 }'
}
# The main window is the largest of them.
main_window() {
  untitled | awk '{ split($2, g, /[x+]/); if (g[1] * g[2] > best) { best = g[1] * g[2]; id = $1 } }
    END { print id }'
}
# "left top width height" of a window, as the X server has it.
place() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
at() { [[ $(place "$1") == "$2" ]]; }
viewable() { xwininfo -id "$1" | grep -q "Map State: IsViewable"; }
unmapped() { ! viewable "$1"; }
# "left top" of the first override-redirect window on the screen (the
# Viewer's open menu or the picture of its drag), empty when there is none.
# Only the viewable top-level windows are looked at: asking the server
# about every one of them (the hidden palettes too) took seconds per poll.
overlay() {
  local w
  for w in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null); do
    xwininfo -id "$w" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
      /Map State: IsViewable/ { v = 1 } /Override Redirect State: yes/ { o = 1 }
      END { if (v && o) print x, y }'
  done | head -n 1
}
overlay_shown() { [[ -n $(overlay) ]]; }
overlay_moved() { local now; now=$(overlay); [[ -n $now && $now != "$1" ]]; }
menu_left() { local x _; read -r x _ < <(overlay); echo "$x"; }
menu_other_than() { local now; now=$(menu_left); [[ -n $now && $now != "$1" ]]; }
no_menu() { [[ -z $(menu_left) ]]; }

main_viewable() {
  main=$(main_window)
  [[ -n $main ]] && viewable "$main"
}
# The floating tool bar on the screen (there is one at most here).
floating_bar() {
  local id _
  while read -r id _; do
    [[ $id != "$main" ]] && viewable "$id" &&
      xwininfo -id "$id" | grep -q "Override Redirect State: no" && echo "$id" && return 0
  done < <(untitled)
  return 1
}

start() {
  "$viewer" 2>>"$home/viewer.log" &
  pid=$!
  "$remote" --wait-alive 60 || fail "the Viewer never answered"
  wait_for 30 main_viewable || fail "no main window"
}
quit() {
  [[ $("$remote" quit) == "quit 0" ]] || fail "quit not answered"
  wait "$pid"
  local status=$?
  pid=
  [[ $status == 0 ]] || fail "exit status $status after quit"
}

# Chooses an item of the Window menu by its place counted upwards from the
# bottom (the menu opens on its first item; Up from there wraps to the
# last). The menu is reached from File by Left twice (over Help), each step
# waiting for its menu, so that no key reaches a menu still opening.
choose_from_window_menu() {
  local ups=$1 x y _ left top
  read -r x y _ < <(place "$main")
  xdotool mousemove $((x + 12)) $((y + 8)) click 1
  wait_for 10 menu_other_than "" || fail "the File menu did not open"
  # The File menu opens right under the menu bar.
  read -r _ top < <(overlay)
  menubar=$((top - y))
  for _ in 1 2; do
    left=$(menu_left)
    xdotool key Left
    wait_for 10 menu_other_than "$left" || fail "the next menu did not open"
  done
  for ((i = 0; i < ups; ++i)); do xdotool key Up; done
  xdotool key Return
  wait_for 10 no_menu || fail "the Window menu stayed open"
}

# Palettes of the Window menu: title, place from the menu's bottom, where
# they are moved to, whether they are left open at quit (an open palette
# opens with the next start). These two keep their position, not their size.
palettes=(
  "Spectral Data|3|420 150|closed"
  "Light Source|2|700 200|open"
)
toggle() {
  local title=$1 ups=$2 want=$3 id
  id=$(window "$title")
  [[ -n $id ]] || fail "no window \"$title\""
  choose_from_window_menu "$ups"
  wait_for 10 "$want" "$id" || fail "\"$title\" not $want after its menu item"
}

start
xdotool windowsize "$main" 900 650 windowmove "$main" 60 40
wait_for 10 at "$main" "60 40 900 650" || fail "main window at $(place "$main")"
for entry in "${palettes[@]}"; do
  IFS='|' read -r title ups to left <<<"$entry"
  toggle "$title" "$ups" viewable
  id=$(window "$title")
  read -r _ _ w h < <(place "$id")
  xdotool windowmove "$id" ${to% *} ${to#* }
  wait_for 10 at "$id" "$to $w $h" || fail "\"$title\" at $(place "$id")"
  [[ $left == open ]] || toggle "$title" "$ups" unmapped
done
# The first bar of the dock's second row floated by a drag of its grip line
# onto the roam area (each step waits for the drag's picture to follow),
# then its window moved. The dock lies right under the menu bar; its second
# row starts 34 pixels down with bar 4, whose grip line is the bar's first
# 7 pixels from 4 pixels in.
read -r x y _ < <(place "$main")
grip_x=$((x + 7)) grip_y=$((y + menubar + 49))
xdotool mousemove "$grip_x" "$grip_y" mousedown 1 mousemove $((grip_x + 6)) $((grip_y + 6))
wait_for 10 overlay_shown || fail "no drag from the grip line"
picture=$(overlay)
xdotool mousemove $((x + 400)) $((y + 350))
wait_for 10 overlay_moved "$picture" || fail "the drag did not follow the pointer"
xdotool mouseup 1
wait_for 10 floating_bar >/dev/null || fail "the bar did not float"
bar=$(floating_bar)
read -r _ _ w h < <(place "$bar")
bar_place="700 600 $w $h"
xdotool windowmove "$bar" 700 600
wait_for 10 at "$bar" "$bar_place" || fail "the floating bar at $(place "$bar")"
quit

start
[[ $(place "$main") == "60 40 900 650" ]] || fail "main window back at $(place "$main")"
for entry in "${palettes[@]}"; do
  IFS='|' read -r title ups to left <<<"$entry"
  if [[ $left == open ]]; then
    wait_for 10 viewable "$(window "$title")" || fail "\"$title\" left open did not open"
  else
    toggle "$title" "$ups" viewable
  fi
  read -r x y _ < <(place "$(window "$title")")
  [[ "$x $y" == "$to" ]] || fail "\"$title\" back at $x $y, left at $to"
done
wait_for 10 floating_bar >/dev/null || fail "the floating bar did not come back"
got=$(place "$(floating_bar)")
[[ $got == "$bar_place" ]] || fail "the floating bar back at $got, left at $bar_place"
quit
echo "windows back in their places"
