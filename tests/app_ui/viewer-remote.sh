#!/usr/bin/env bash
# The Viewer driven over its remote-control socket as a sending program
# drives it: viewer-remote (records from the protocol's tables) and socat
# (raw frames from a file of hex) get the same answers, for the refusals and
# for a client's session over Ghostscript pages; frames split to
# single bytes, two frames in one write, a record over the limit (that
# connection closed, the Viewer fine), a peer of another user kept out, and
# the quit request ending the Viewer.
set -u
viewer=$1
remote=$2
home=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export VIEWER_HOME="$home" VIEWER_RC_SOCKET="$home/rc/remote.sock" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*"; exit 1; }

"$viewer" 2>"$home/viewer.log" &
pid=$!
"$remote" --wait-alive 60 || fail "the Viewer never answered ALIV"
[[ $(stat -c %a "$home/rc") == 700 ]] || fail "folder mode $(stat -c %a "$home/rc")"
[[ $(stat -c %a "$VIEWER_RC_SOCKET") == 600 ]] || fail "socket mode $(stat -c %a "$VIEWER_RC_SOCKET")"
"$viewer" 2>/dev/null
[[ $? == 3 ]] || fail "a second Viewer did not end with status 3"

# One table of answers: command line -> expected answer.
script=$(cat <<'END'
SCRT                                       2
ALIV                                       0
VWST                                       2
VERS --raw ff000000060057                  12
SCRT                                       2
VERS                                       0
VWST                                       1
XXXX --raw deadbeef                        1
SCRT                                       0
SCRT 3 0x3c14d2a8 0 0x12345678 3           1
XXXX --raw deadbeef                        5
OPTN workspacesize int 1                   0
OPTN workspace int 1                       6
OPTN downsample int 5                      6
OPTN Workspace text Root:tmp:              6
UNIT 6 0 0 0                               13
UNIT 0 2 0 0                               13
ALRT --raw 41424344                        12
ALRT --raw ""                              12
LCOL --raw 41                              12
CREA --raw 00                              12
VWST                                       7
INIT                                       7
ADD1 Page1.tif 1                           7
DELT                                       7
CREA kinds=TIFF folder=Root:no:such:folder:  12
END
)
commands=$(echo "$script" | sed -E 's/[[:space:]]+[0-9]+$//')
expected=$(echo "$script" | awk '{ print $1, $NF }')
got=$(echo "$commands" | "$remote" -)
[[ "$got" == "$expected" ]] || fail "answers differ:
$(diff <(echo "$expected") <(echo "$got"))"

# The other byte order, and frames split to single bytes.
[[ $("$remote" --swap VERS) == "VERS 0" ]] || fail "swapped VERS"
[[ $("$remote" --fragment 1 SCRT) == "SCRT 0" ]] || fail "SCRT in single bytes"
[[ $("$remote" --swap OPTN defaultview int 2) == "OPTN 6" ]] || fail "swapped OPTN"

# The same frames through socat, all in one write: the same answers, byte
# for byte, once QUIT has put the protocol back to its start (it answers 7:
# there is no client input to remove).
[[ $("$remote" QUIT) == "QUIT 7" ]] || fail "QUIT"
echo "$commands" | "$remote" --dump - | tr -d '\n' | xxd -r -p >"$home/frames"
answers=$(socat -t 5 - "UNIX-CONNECT:$VIEWER_RC_SOCKET" <"$home/frames" | od -An -v -td4 | xargs)
want=$(echo "$expected" | awk '{ print $2 }' | xargs)
[[ "$answers" == "$want" ]] || fail "socat answers '$answers', expected '$want'"

# A client's session over a folder of Ghostscript separations: the page is
# shown (VIEW answers 4 when nothing could be), DELT brings the site's own
# input back. Then the same session from its frames through socat, once the
# site's input has been scanned again (UNIT with every unit kept waits for
# the Viewer to be idle and changes nothing).
jobs="$home/Job"
mkdir -p "$jobs"
printf '%%!PS\n<< /PageSize [72 72] >> setpagedevice\n0 1 0 0 setcmykcolor 5 5 60 20 rectfill showpage\n' \
  >"$home/one.ps"
(cd "$jobs" && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiffsep -r72 -sOutputFile=Leaflet.tif \
  ../one.ps && rm Leaflet.tif) || fail "Ghostscript made no pages"
folder="Root:$(echo "${jobs#/}" | tr / :):"
session="CREA kinds=TIFF temporary=1 folder=$folder pattern=%j(%c).tif  0
ADD1 \"Leaflet(Cyan).tif\" 1                  4
INIT                                        0"
for page in "$jobs"/*.tif; do
  session+="
ADD1 \"$(basename "$page")\" 1                  0"
done
session+="
CMMT                                        0
VIEW                                        0
VWST                                        0
DELT                                        0
VWST                                        7"
wait_idle() {
  for _ in $(seq 600); do
    [[ $("$remote" UNIT 0 0 0 0) == "UNIT 0" ]] && return 0
    sleep 0.1
  done
  fail "the Viewer stayed busy"
}
commands=$(echo "$session" | sed -E 's/[[:space:]]+[0-9]+$//')
expected=$(echo "$session" | awk '{ print $1, $NF }')
wait_idle
got=$(echo "$commands" | "$remote" -)
[[ "$got" == "$expected" ]] || fail "session answers differ:
$(diff <(echo "$expected") <(echo "$got"))"
wait_idle
echo "$commands" | "$remote" --dump - | tr -d '\n' | xxd -r -p >"$home/session"
answers=$(socat -t 5 - "UNIX-CONNECT:$VIEWER_RC_SOCKET" <"$home/session" | od -An -v -td4 | xargs)
want=$(echo "$expected" | awk '{ print $2 }' | xargs)
[[ "$answers" == "$want" ]] || fail "socat session answers '$answers', expected '$want'"
wait_idle

# A record over the limit closes that connection unanswered.
over=$(printf 'ALRT\x01\x00\x01\x00' | socat -t 2 - "UNIX-CONNECT:$VIEWER_RC_SOCKET" | wc -c)
[[ $over == 0 ]] || fail "a record over the limit was answered"
[[ $("$remote" ALIV) == "ALIV 0" ]] || fail "the Viewer stopped answering"

# Another user cannot reach the socket.
if command -v setpriv >/dev/null && [[ $(id -u) == 0 ]]; then
  setpriv --reuid nobody --regid nogroup --clear-groups "$remote" --socket "$VIEWER_RC_SOCKET" \
    ALIV >/dev/null 2>&1 && fail "a peer of another user was answered"
fi

# The quit request is answered, then the Viewer quits, here with a client's
# temporary input and its page shown.
shown=$(echo "$commands" | head -n -3 | "$remote" - | tail -n 1)
[[ $shown == "VIEW 0" ]] || fail "second session: $shown"
[[ $("$remote" quit) == "quit 0" ]] || fail "quit not answered"
wait "$pid"
status=$?
pid=
[[ $status == 0 ]] || fail "exit status $status after quit"
[[ ! -e $VIEWER_RC_SOCKET ]] || fail "the socket stayed behind"
echo "remote control: all answers as expected"
