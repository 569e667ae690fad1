#!/bin/sh
# Runs a test program in a network namespace of its own, with the documentation addresses
# 192.0.2.10-20 and 2001:db8::10-20 on its loopback: its sites, redirection rules and clients
# reach nothing outside it. Without root or the tools it needs, the program runs as it is and
# its tests skip, saying why.
set -eu

why=""
[ "$(id -u)" = 0 ] || why="needs root"
for tool in unshare ip nft setpriv curl python3; do
  [ -n "$why" ] || command -v "$tool" >/dev/null 2>&1 || why="needs $tool"
done
[ -n "$why" ] || unshare --net true 2>/dev/null || why="cannot make a network namespace"
if [ -n "$why" ]; then
  TWK_NETNS_UNAVAILABLE="$why" exec "$@"
fi

exec unshare --net sh -c '
  set -e
  ip link set lo up
  for i in $(seq 10 20); do
    ip addr add "192.0.2.$i/32" dev lo
    ip -6 addr add "2001:db8::$i/128" dev lo nodad
  done
  TWK_NETNS=1 exec "$@"
' sh "$@"
