#!/usr/bin/env bash
# Writes the fuzz targets' seed corpus in tests/fuzz/corpus/<target>/ from a real exchange: Debian's
# BMC simulator (tools/demo_bmc.sh) and tovrin-cli on 127.0.0.1, with a relay between them that
# saves every datagram the BMC sends: logons (straight password held past a keep-alive, MD5,
# RMCP+ under suite 3), a dump, a clear and the empty log's dump. The RMCP+
# targets also get the handshake and session datagrams of tests/protocol/rmcp_plus_vectors.h, made
# for a logon and keys their harnesses hold. Seeds are named by their content; existing ones stay.
#
#   tests/fuzz/capture_corpus.sh [TOVRIN_CLI]     default: one built in build/capture
set -euo pipefail
cd "$(dirname "$0")/../.."

cli=${1:-}
if [ -z "$cli" ]; then
    cmake -S . -B build/capture -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        -DTOVRIN_BENCHMARKS=OFF >/dev/null
    cmake --build build/capture --target tovrin-cli >/dev/null
    cli=build/capture/tovrin-cli
fi

work=$(mktemp -d)
relay_pid=
cleanup() {
    [ -z "$relay_pid" ] || kill "$relay_pid" 2>/dev/null || true
    tools/demo_bmc.sh stop "$work/bmc" || true
    rm -rf "$work"
}
trap cleanup EXIT

bmc_port=$(DEMO_BMC_AUTHS="straight md5" tools/demo_bmc.sh start "$work/bmc" auto)
# The relay's port: the BMC's plus one, or the next free one above it.
relay_port=$((bmc_port + 1))
while [ -n "$(ss -Hlnut "sport = :$relay_port")" ]; do relay_port=$((relay_port + 1)); done
python3 tests/fuzz/corpus_tools.py relay "$relay_port" "$bmc_port" "$work/capture" &
relay_pid=$!
until [ -n "$(ss -Hlnu "sport = :$relay_port")" ]; do sleep 0.1; done

export TOVRIN_PASSWORD=CH4NGEME
run_cli() { "$cli" -q -U USERID -p "$relay_port" --pace 0 127.0.0.1 "$@"; }
# IPMI v1.5 with straight password, the one way the simulator offers for it: the logon, a
# keep-alive, the dump, the clear and the empty log's refusal; MD5's refusal.
run_cli --auth straight logon 16
run_cli --auth straight dump "$work/sel.txt"
run_cli --auth straight clear
run_cli --auth straight dump "$work/empty.txt" || true
run_cli --auth md5 logon 1
# The RMCP+ handshake; the simulator leaves suite 17's Open Session unanswered.
run_cli --auth rmcp+ -C 3 logon 1

python3 tests/fuzz/corpus_tools.py seeds "$work/capture" tests/protocol/rmcp_plus_vectors.h \
    tests/fuzz/corpus
echo "captured $(ls "$work/capture" | wc -l) datagrams; seeds per target:"
for target in tests/fuzz/corpus/*/; do
    echo "  $(basename "$target") $(ls "$target" | wc -l)"
done
