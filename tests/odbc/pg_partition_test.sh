#!/usr/bin/env bash
# A network partition between a repair run and its PostgreSQL server, mid-table, on a data source with no pqopt of
# its own: the run must end within 45 s of the cut with an unreachable-server error, and the rows it saved before
# must stay.
#
#   tests/odbc/pg_partition_test.sh PROBE     (PROBE: the built pg_partition_probe)
#
# As root only: it makes two network namespaces of its own, the client's and the server's, joined by a veth pair
# that carries 169.254.213.0/30 and nothing else. Neither has a route out of it, the machine's own namespace is not
# touched, and the cut is an nftables table inside the server's namespace that drops everything on its end of the
# pair. A private PostgreSQL runs in the server's namespace, with its data in a temporary folder. Everything goes
# again on exit, also on failure. Exits 77 (ctest's skip) when not root or when namespaces cannot be made.
set -euo pipefail

readonly PROBE=${1:?usage: $0 PROBE}
readonly ROWS=600            # 50 ms a row: the table takes 30 s, the cut comes after about 1 s
readonly CUT_AFTER_ROWS=20
readonly LIMIT_MS=45000
readonly CLIENT_ADDRESS=169.254.213.1 SERVER_ADDRESS=169.254.213.2
readonly DATA_SOURCE=KriPgPartitioned
readonly CLEAN_PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# shellcheck source=../lib/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/x_session.sh"
SESSION_PREFIX="pg_partition_test.sh: FAILED"
skip() {
  echo "pg_partition_test.sh: SKIPPED: $*"
  SESSION_LOG_LINES=0
  exit 77
}

[[ $(id -u) -eq 0 ]] || skip "needs root, to make network namespaces"
[[ -x "$PROBE" ]] || fail "no probe at $PROBE"
command -v nft >/dev/null || fail "nft not found (run scripts/packages.sh)"

readonly TAG=kri$$
readonly NS_CLIENT=$TAG-client NS_SERVER=$TAG-server
readonly VETH_CLIENT=${TAG}c VETH_SERVER=${TAG}s
SERVER_PID=
PROBE_PID=

# The probe, then the server (a fast shutdown, at most 30 s), then the namespaces: their ends take each veth end,
# nftables table and address with them.
end_probe() { if [[ -n "$PROBE_PID" ]] && kill -0 "$PROBE_PID" 2>/dev/null; then kill -KILL "$PROBE_PID" 2>/dev/null; fi; }
end_server() {
  [[ -n "$SERVER_PID" ]] && kill -0 "$SERVER_PID" 2>/dev/null || return 0
  kill -INT "$SERVER_PID" 2>/dev/null
  server_gone() { ! kill -0 "$SERVER_PID"; }
  wait_for 30 server_gone || kill -KILL "$SERVER_PID" 2>/dev/null
}
session_begin pg-partition
WORK=$SESSION_TMP
chmod 711 "$WORK"
delete_namespaces() {
  ip netns delete "$NS_CLIENT" 2>/dev/null
  ip netns delete "$NS_SERVER" 2>/dev/null
}
at_exit delete_namespaces
at_exit end_server
at_exit end_probe

ip netns add "$NS_CLIENT" 2>/dev/null || skip "cannot make a network namespace here"
ip netns add "$NS_SERVER" || fail "made one network namespace, not a second"
in_client() { ip netns exec "$NS_CLIENT" "$@"; }
in_server() { ip netns exec "$NS_SERVER" "$@"; }

# The pair is made inside the client's namespace and one end moved to the server's: no interface ever appears in
# the machine's own.
in_client ip link add "$VETH_CLIENT" type veth peer name "$VETH_SERVER"
in_client ip link set "$VETH_SERVER" netns "$NS_SERVER"
in_client ip link set lo up
in_server ip link set lo up
in_client ip address add "$CLIENT_ADDRESS/30" dev "$VETH_CLIENT"
in_server ip address add "$SERVER_ADDRESS/30" dev "$VETH_SERVER"
in_client ip link set "$VETH_CLIENT" up
in_server ip link set "$VETH_SERVER" up

# --- the server, as servers.sh starts the shared one, but in its namespace and listening on its end of the pair ---
bindir=
found=()
for d in /usr/lib/postgresql/*/bin; do [[ -d "$d" ]] && found+=("$d"); done
for d in /usr/lib/postgresql/15/bin $(printf '%s\n' "${found[@]}" | sort -rV); do
  if [[ -x "$d/postgres" && -x "$d/initdb" ]]; then
    bindir=$d
    break
  fi
done
[[ -n "$bindir" ]] || fail "PostgreSQL server binaries not found (run scripts/packages.sh)"
mkdir -m 700 "$WORK/pg"
chown postgres:postgres "$WORK/pg"
as_postgres() { (cd "$WORK" && env -i PATH="$CLEAN_PATH" LC_ALL=C.UTF-8 HOME="$WORK" setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"); }
as_postgres "$bindir/initdb" --pgdata="$WORK/pg/data" --username=postgres --encoding=UTF8 --locale=C.UTF-8 \
  --auth=trust --no-sync >"$WORK/initdb.log" 2>&1 || {
  cat "$WORK/initdb.log" >&2
  fail "initdb failed"
}
password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
cat >"$WORK/pg/data/pg_hba.conf" <<EOF
local all all trust
host  all kelvarin $CLIENT_ADDRESS/32 scram-sha-256
EOF
cat >>"$WORK/pg/data/postgresql.conf" <<EOF

# Throwaway server of pg_partition_test.sh, alone in its network namespace.
listen_addresses = '$SERVER_ADDRESS'
port = 5432
unix_socket_directories = '$WORK/pg'
shared_buffers = 32MB
logging_collector = off
EOF
# Started as itself, not through a shell function, whose subshell would be what $! names: ip, env and setpriv
# each run the next in their own place, so that the pid is the server's.
ip netns exec "$NS_SERVER" env -i PATH="$CLEAN_PATH" LC_ALL=C.UTF-8 HOME="$WORK" setpriv --reuid=postgres \
  --regid=postgres --init-groups -- "$bindir/postgres" -D "$WORK/pg/data" </dev/null >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
psql_local() { "$bindir/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$WORK/pg" -p 5432 "$@"; }
pg_up() { "$bindir/pg_isready" -q -h "$WORK/pg" -p 5432 -t 1 || ! kill -0 "$SERVER_PID"; }
wait_for 60 pg_up || true
kill -0 "$SERVER_PID" 2>/dev/null || fail "PostgreSQL exited during start-up"
"$bindir/pg_isready" -q -h "$WORK/pg" -p 5432 -t 1 || fail "PostgreSQL did not start in 60 s"
[[ $(head -n 1 "$WORK/pg/data/postmaster.pid") == "$SERVER_PID" ]] || fail "the server's pid is not the one started"
psql_local -U postgres -d postgres <<EOF
CREATE ROLE kelvarin LOGIN PASSWORD '$password';
CREATE DATABASE kelvarin OWNER kelvarin;
EOF

# --- the data source: the driver's defaults, no pqopt ---
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)/odbc
mkdir -m 700 "$WORK/odbc"
cat >"$WORK/odbc/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Driver=$libdir/psqlodbcw.so
Threading=0
DontDLClose=1
EOF
(
  umask 077
  cat >"$WORK/odbc/odbc.ini" <<EOF
[$DATA_SOURCE]
Driver=PostgreSQL Unicode
Servername=$SERVER_ADDRESS
Port=5432
Database=kelvarin
Username=kelvarin
Password=$password
EOF
)

# --- the run, and the cut in the middle of tblDocument ---
repaired() { psql_local -U kelvarin -d kelvarin -c "SELECT count(*) FROM tblDocument WHERE DocId <> 0"; }
ip netns exec "$NS_CLIENT" env ODBCSYSINI="$WORK/odbc" ODBCINI="$WORK/odbc/odbc.ini" "$PROBE" "$DATA_SOURCE" "$ROWS" \
  >"$WORK/probe.out" 2>&1 &
PROBE_PID=$!
probe_ended() { ! kill -0 "$PROBE_PID"; }
ready_to_cut() { grep -qx ready "$WORK/probe.out" && (($(repaired 2>/dev/null || echo 0) >= CUT_AFTER_ROWS)); }
cut_or_end() { ready_to_cut || probe_ended; }
wait_for 120 cut_or_end || fail "the run repaired fewer than $CUT_AFTER_ROWS rows in 120 s"
if probe_ended; then
  cat "$WORK/probe.out" >&2
  fail "the run ended before the cut"
fi
in_server nft -f - <<EOF
table inet kri_partition {
  chain input { type filter hook input priority filter; policy accept; iifname "$VETH_SERVER" drop; }
  chain output { type filter hook output priority filter; policy accept; oifname "$VETH_SERVER" drop; }
}
EOF
cut_ms=$(date +%s%3N)
at_cut=$(repaired)
echo "pg_partition_test.sh: packets dropped after $at_cut of $ROWS rows"

# The test's own cap, well past the limit: a run that hangs fails here instead of at ctest's timeout.
if ! wait_for 120 probe_ended; then
  fail "the run still waits $(( ($(date +%s%3N) - cut_ms) / 1000 )) s after the cut"
fi
probe_rc=0
wait "$PROBE_PID" || probe_rc=$?
PROBE_PID=
cat "$WORK/probe.out"
[[ $probe_rc -eq 0 ]] || fail "the probe exited with $probe_rc"

read -r word error_ms kind < <(grep -m1 '^error ' "$WORK/probe.out" || echo "none 0 none")
[[ $word == error ]] || fail "the run did not end with an error"
elapsed_ms=$((error_ms - cut_ms))
echo "pg_partition_test.sh: the run ended $((elapsed_ms / 1000)).$(printf '%03d' $((elapsed_ms % 1000))) s after the cut, as: $kind"
[[ $kind == "server unreachable" ]] || fail "the error is of the kind \"$kind\", not \"server unreachable\""
((elapsed_ms >= 0)) || fail "the run ended before the cut"
((elapsed_ms < LIMIT_MS)) || fail "the run ended more than $((LIMIT_MS / 1000)) s after the cut"

# --- the partition lifted: what was saved stays, seen from the client's side over the healed network ---
in_server nft delete table inet kri_partition
after=$(in_client env PGPASSWORD="$password" PGCONNECT_TIMEOUT=10 "$bindir/psql" -X -At -h "$SERVER_ADDRESS" -p 5432 \
  -U kelvarin -d kelvarin -c "SELECT count(*) FROM tblDocument WHERE DocId <> 0 AND DocId = Id") ||
  fail "the server cannot be reached again after the partition"
echo "pg_partition_test.sh: $after rows repaired after the partition"
((after >= at_cut)) || fail "only $after rows stay repaired, $at_cut were before the cut"
((after < ROWS)) || fail "all rows were repaired: the cut did not land mid-table"
echo "pg_partition_test.sh: ok"
