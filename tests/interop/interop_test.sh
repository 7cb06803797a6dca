#!/usr/bin/env bash
# tovrin-cli against a BMC it was not written with: Debian's simulator ipmi_sim, run through
# tools/demo_bmc.sh on 127.0.0.1. Every case starts its own simulator on its own free port, in its
# own directory, and stops it when the case ends. Prints PASS or FAIL per case, then "N passed,
# M failed"; exits 1 when any case failed.
#
#   interop_test.sh TOVRIN_CLI LOSSY_RELAY
set -uo pipefail
export LC_ALL=C

[ "$#" -eq 2 ] || {
    echo "usage: interop_test.sh TOVRIN_CLI LOSSY_RELAY" >&2
    exit 2
}
cli=$(realpath "$1")
relay=$(realpath "$2")
demo_bmc=$(cd "$(dirname "$0")/../../tools" && pwd)/demo_bmc.sh
# shellcheck source=../../tools/sdr_records.sh
source "$(dirname "$demo_bmc")/sdr_records.sh"
work=$(mktemp -d)

cleanup() {
    local pid dir
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
    for dir in "$work"/*/bmc; do
        [ -d "$dir" ] && "$demo_bmc" stop "$dir"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

export TOVRIN_PASSWORD=CH4NGEME
# list keeps the BMC's SDR repository in the user's cache folder: here, one of the test's own.
export XDG_CACHE_HOME=$work/cache

# The helpers below run inside a case, in its directory.

fail() {
    echo "$*"
    if [ -f err ]; then
        echo "--- tovrin-cli stderr:"
        cat err
    fi
    exit 1
}

# start_bmc start|start-empty: sets port. DEMO_BMC_AUTHS in the environment chooses the simulator's
# IPMI v1.5 authentication types.
start_bmc() {
    port=$("$demo_bmc" "$1" bmc auto) || fail "the simulator did not start"
}

# tovrin [OPTIONS] ADDRESS COMMAND..: runs tovrin-cli as USERID against this case's simulator;
# sets status, and leaves its standard error in err.
tovrin() {
    status=0
    timeout 120 "$cli" -U USERID -p "$port" "$@" 2>err || status=$?
}

expect_status() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_line() {
    grep -qxF "$1" err || fail "no status line \"$1\""
}

# check_dump FILE: FILE holds one line per record that list-sel shows, in the same order, each
# "N=" .. " XX" x 16 with CR LF.
check_dump() {
    local file=$1 held lines i line
    mapfile -t held < <("$demo_bmc" list-sel bmc)
    mapfile -t lines <"$file"
    [ "${#lines[@]}" -eq "${#held[@]}" ] || fail "$file has ${#lines[@]} lines for ${#held[@]} records"
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$file does not end with CR LF"
    for i in "${!lines[@]}"; do
        line=${lines[i]}
        [[ $line == *$'\r' ]] || fail "line $((i + 1)) does not end with CR LF"
        line=${line%$'\r'}
        [[ $line != *$'\r'* ]] || fail "line $((i + 1)) holds a CR before its end"
        [[ $line == "$((i + 1))="* ]] || fail "line $((i + 1)) does not start with $((i + 1))=: $line"
        [ "${line: -48}" = " ${held[i]^^}" ] ||
            fail "line $((i + 1)): $line"$'\n'"the simulator holds: ${held[i]}"
    done
}

case_logon() {
    start_bmc start
    (umask 077 && echo "$TOVRIN_PASSWORD" >password)
    TOVRIN_PASSWORD='' tovrin --password-file password 127.0.0.1 logon
    expect_status 0
    expect_line Connected
}

# Records of every kind the simulator makes: type below E0h (it puts in its own time stamp and
# drops B1 .. B4) and E0h and up (kept as given); bytes that are line ends, backslash and colon
# among them.
case_dump() {
    start_bmc start-empty
    {
        echo "e0 0a 0d 5c 3a 00 ff 20 7f 80 25 22 27 09"
        local i j types=(02 02 07 c0 df e0 ff) record
        for ((i = 0; i < 20; i++)); do
            record=${types[i % ${#types[@]}]}
            for ((j = 1; j <= 13; j++)); do
                record+=$(printf ' %02x' $(((i * 29 + j * 17 + 3) % 256)))
            done
            echo "$record"
        done
    } >records
    "$demo_bmc" add-sel bmc - <records >/dev/null || fail "add-sel failed"
    [ "$("$demo_bmc" list-sel bmc | wc -l)" -eq 21 ] || fail "the simulator does not hold the 21 records"

    # The default asks the simulator, which takes IPMI v2.0: RMCP+ with suite 3, the strongest of
    # 17 and 3 that it offers.
    tovrin --pace 0 127.0.0.1 dump sel.txt
    expect_status 0
    expect_line "Authentication: RMCP+"
    expect_line "Cipher suite 3"
    expect_line "SEL Save Complete"
    check_dump sel.txt

    tovrin --pace 0 --auth straight 127.0.0.1 dump straight.txt
    expect_status 0
    ! grep -q "^Authentication:" err || fail "straight password asked the simulator first"
    cmp sel.txt straight.txt || fail "the RMCP+ and straight-password dumps differ"
}

# Real sensor events, logged by the simulator itself as its sensors cross thresholds and change
# state (ipmi_sim_cmd(5)), beside OEM records: list --json equals decode --json of the dump of the
# same log, object for object, and says what happened.
case_list_events() {
    start_bmc start-empty
    # Event support bit masks are 15 bits, offset 0 rightmost: assertion and deassertion support,
    # then assertion and deassertion enabled.
    "$demo_bmc" console bmc - <<'EOF' || fail "the simulator refused a sensor command"
# Temperature 30h, threshold: upper critical 55h, events for "Upper Critical - going high" (09h)
sensor_add 0x20 0 0x30 0x01 0x01
sensor_set_threshold 0x20 0 0x30 settable 010000 0 0x55 0 0 0 0
sensor_set_event_support 0x20 0 0x30 enable scanning per-state 000001000000000 000001000000000 000001000000000 000001000000000
sensor_set_value 0x20 0 0x30 0x5a 1
sensor_set_value 0x20 0 0x30 0x40 1
# Power supply 51h, sensor-specific: "Power Supply Failure detected" (01h) asserted, deasserted
sensor_add 0x20 0 0x51 0x08 0x6f
sensor_set_event_support 0x20 0 0x51 enable scanning per-state 000000000000010 000000000000010 000000000000010 000000000000010
sensor_set_bit 0x20 0 0x51 1 1 1
sensor_set_bit 0x20 0 0x51 1 0 1
# Processor 70h with the generic severity type 07h: "transition to Critical from less severe" (02h)
sensor_add 0x20 0 0x70 0x07 0x07
sensor_set_event_support 0x20 0 0x70 enable scanning per-state 000000000000100 000000000000100 000000000000100 000000000000100
sensor_set_bit 0x20 0 0x70 2 1 1
EOF
    printf '%s\n' "c0 00 00 00 00 57 01 00 10 20 30 40 50 60" "e0 4f 45 4d 20 6e 6f 20 74 69 6d 65 21 00" |
        "$demo_bmc" add-sel bmc - >/dev/null || fail "add-sel failed"
    [ "$("$demo_bmc" list-sel bmc | wc -l)" -eq 7 ] || fail "the simulator does not hold 7 records"

    tovrin --pace 0 127.0.0.1 list --json >list.json
    expect_status 0
    expect_line "SEL Read Complete"
    tovrin --pace 0 127.0.0.1 dump sel.txt
    expect_status 0
    check_dump sel.txt
    "$cli" decode --json sel.txt >decode.json 2>err || fail "decode failed"
    [ "$(wc -l <list.json)" -eq 7 ] || fail "list --json printed $(wc -l <list.json) objects, not 7"
    cmp list.json decode.json ||
        fail "list --json and decode --json of the dump differ:"$'\n'"$(diff list.json decode.json)"

    # What happened, as IPMI's tables say it; the simulator's clock counts from the machine's boot,
    # so its time stamps are pre-init ones.
    local expected=(
        '"sensor_type":"Temperature","sensor_type_code":1,"sensor_number":48,"event_reading_type":1,"direction":"Asserted","event":"Upper Critical - going high","event_data":"595A55","detail":"trigger reading 5Ah; threshold 55h"'
        '"direction":"Deasserted","event":"Upper Critical - going high","event_data":"594055","detail":"trigger reading 40h; threshold 55h"'
        '"sensor_type":"Power Supply","sensor_type_code":8,"sensor_number":81,"event_reading_type":111,"direction":"Asserted","event":"Power Supply Failure detected"'
        '"sensor_number":81,"event_reading_type":111,"direction":"Deasserted","event":"Power Supply Failure detected"'
        '"sensor_type":"Processor","sensor_type_code":7,"sensor_number":112,"event_reading_type":7,"direction":"Asserted","event":"transition to Critical from less severe"'
        '"kind":"OEM timestamped",'
        '"kind":"OEM non-timestamped",'
    )
    local i object
    for i in "${!expected[@]}"; do
        object=$(sed -n "$((i + 1))p" list.json)
        grep -qF "${expected[i]}" <<<"$object" ||
            fail "object $((i + 1)) does not hold ${expected[i]}:"$'\n'"$object"
    done
    grep -qF '"time":null,"time_note":"pre-init"' list.json || fail "no pre-init time stamp"
    grep -qF '"manufacturer_id":343,"oem_data":"102030405060"' list.json ||
        fail "the C0h record's OEM fields"

    tovrin --pace 0 127.0.0.1 list --csv >list.csv
    expect_status 0
    "$cli" decode --csv sel.txt >decode.csv 2>err || fail "decode --csv failed"
    cmp list.csv decode.csv || fail "list --csv and decode --csv differ"
}

# The simulator's own threshold events, named and converted: list gives each event its sensor's
# name and the readings in units, the values worked out here with awk from the factors put in the
# repository; sdr-save and decode --sdr give the support desk the same.
case_list_sdr() {
    start_bmc start-empty
    {
        echo "main_sdr_add 0x20 $(mc_locator_sdr 0x20 'Demo BMC')"
        echo "main_sdr_add 0x20 $(full_sdr 0x30 0x01 0x03 0x01 0x00 1 5 -10 1 -1 'CPU1 Temp')"
        echo "main_sdr_add 0x20 $(full_sdr 0x40 0x02 0x07 0x01 0x80 4 7 0 0 -2 'P12V')"
        echo "main_sdr_add 0x20 $(compact_sdr 0x51 0x08 0x0a 2 'PSU')"
        # Temperature 30h crosses its upper critical threshold 55h at 5Ah, voltage 40h its 70h
        # at 7Ah; power supply 52h (the compact record's second) fails.
        echo "sensor_add 0x20 0 0x30 0x01 0x01"
        echo "sensor_set_threshold 0x20 0 0x30 settable 010000 0 0x55 0 0 0 0"
        echo "sensor_set_event_support 0x20 0 0x30 enable scanning per-state 000001000000000 000001000000000 000001000000000 000001000000000"
        echo "sensor_set_value 0x20 0 0x30 0x5a 1"
        echo "sensor_add 0x20 0 0x40 0x02 0x01"
        echo "sensor_set_threshold 0x20 0 0x40 settable 010000 0 0x70 0 0 0 0"
        echo "sensor_set_event_support 0x20 0 0x40 enable scanning per-state 000001000000000 000001000000000 000001000000000 000001000000000"
        echo "sensor_set_value 0x20 0 0x40 0x7a 1"
        echo "sensor_add 0x20 0 0x52 0x08 0x6f"
        echo "sensor_set_event_support 0x20 0 0x52 enable scanning per-state 000000000000010 000000000000010 000000000000010 000000000000010"
        echo "sensor_set_bit 0x20 0 0x52 1 1 1"
    } | "$demo_bmc" console bmc - || fail "the simulator refused a command"

    # y = (M x + B 10^K1) 10^K2, apart from the product's code.
    local temp_reading temp_threshold volt_reading volt_threshold
    temp_reading=$(awk 'BEGIN { printf "%.1f", (5 * 90 + -10 * 10 ^ 1) * 10 ^ -1 }')      # 5Ah
    temp_threshold=$(awk 'BEGIN { printf "%.1f", (5 * 85 + -10 * 10 ^ 1) * 10 ^ -1 }')    # 55h
    volt_reading=$(awk 'BEGIN { printf "%.2f", (7 * 122 + 0) * 10 ^ -2 }')                # 7Ah
    volt_threshold=$(awk 'BEGIN { printf "%.2f", (7 * 112 + 0) * 10 ^ -2 }')              # 70h

    tovrin --pace 0 127.0.0.1 list --json >list.json
    expect_status 0
    expect_line "SDR repository read: 4 records"
    [ "$(wc -l <list.json)" -eq 3 ] || fail "list --json printed $(wc -l <list.json) objects, not 3"
    local expected=(
        "\"sensor_number\":48,.*\"sensor_name\":\"CPU1 Temp\",\"entity\":\"Processor 1\",\"unit\":\"degrees C\",\"reading\":$temp_reading,\"threshold\":$temp_threshold,\"generator_name\":\"Demo BMC\"}"
        "\"sensor_number\":64,.*\"sensor_name\":\"P12V\",\"entity\":\"System board 1\",\"unit\":\"Volts\",\"reading\":$volt_reading,\"threshold\":$volt_threshold,\"generator_name\":\"Demo BMC\"}"
        "\"sensor_number\":82,.*\"sensor_name\":\"PSU2\",\"entity\":\"Power supply 2\",\"unit\":null,\"reading\":null,\"threshold\":null,\"generator_name\":\"Demo BMC\"}"
    )
    local i object
    for i in "${!expected[@]}"; do
        object=$(sed -n "$((i + 1))p" list.json)
        grep -q "${expected[i]}" <<<"$object" ||
            fail "object $((i + 1)) does not match ${expected[i]}:"$'\n'"$object"
    done

    # The second list takes the names from the cache: the repository's time stamps are unchanged.
    tovrin --pace 0 127.0.0.1 list >list.txt
    expect_status 0
    expect_line "Sensor names from the cache: 4 records"
    grep -qF "CPU1 Temp                                 Asserted    Upper Critical - going high (trigger reading $temp_reading degrees C; threshold $temp_threshold degrees C)" list.txt ||
        fail "the table does not name CPU1 Temp with its readings:"$'\n'"$(cat list.txt)"

    tovrin --pace 0 127.0.0.1 sdr-save bmc.sdr
    expect_status 0
    expect_line "SDR saved: 4 records"
    tovrin --pace 0 127.0.0.1 dump sel.txt
    expect_status 0
    "$cli" decode --json --sdr bmc.sdr sel.txt >decode.json 2>err || fail "decode --sdr failed"
    cmp list.json decode.json ||
        fail "list --json and decode --json --sdr differ:"$'\n'"$(diff list.json decode.json)"
}

# The demo BMC of tools/demo: its 8 records listed as a table, its sensors named (not the BIOS's).
case_list_demo() {
    start_bmc start
    tovrin --pace 0 127.0.0.1 list >list.txt
    expect_status 0
    [ "$(wc -l <list.txt)" -eq 9 ] || fail "list printed $(wc -l <list.txt) lines, not a header and 8 rows"
    local expected=(
        "    1  2024-05-14T08:12:05Z  CPU1 Temp                                 Asserted    Upper Critical - going high (trigger reading 90 degrees C; threshold 85 degrees C)"
        "    3  2024-05-20T17:45:10Z  PSU1 Status                               Asserted    Power Supply Failure detected"
        "    5  2024-06-02T03:30:00Z  Memory #96                                Asserted    Correctable ECC / other correctable memory error (memory module/device 2)"
        "    6  2024-06-03T11:05:33Z  OEM record type C0h                       -           manufacturer 343 (000157h), OEM data 10 20 30 40 50 60"
    )
    local line
    for line in "${expected[@]}"; do
        grep -qxF "$line" list.txt || fail "no line: $line"$'\n'"$(cat list.txt)"
    done
}

# A simulator that takes MD5 but no straight password for IPMI v1.5.
case_md5_only() {
    DEMO_BMC_AUTHS=md5 start_bmc start
    tovrin --auth md5 127.0.0.1 dump sel.txt
    expect_status 0
    expect_line "SEL Save Complete"
    check_dump sel.txt

    tovrin --timeout 2 --auth straight 127.0.0.1 logon
    expect_status 1
    expect_line "Activate Session refused: invalid data field in request (CCh)"
    expect_line "Logon Aborted"
}

case_clear_then_dump_empty() {
    start_bmc start
    tovrin 127.0.0.1 clear
    expect_status 0
    expect_line "Authentication: RMCP+"
    expect_line "SEL Cleared"
    [ -z "$("$demo_bmc" list-sel bmc)" ] || fail "the simulator still holds records"

    tovrin 127.0.0.1 dump sel.txt
    expect_status 0
    expect_line "SEL is Empty"
    [ -f sel.txt ] && [ ! -s sel.txt ] || fail "sel.txt is not an empty file"
}

# dump --clear while the simulator logs new records during a slow save: the file holds every record,
# those added meanwhile too, and the log is empty afterwards. The simulator keeps its reservation
# when it logs a record, so only the look at its bookkeeping stands between them and the erase.
case_save_and_clear_while_logging() {
    start_bmc start
    local before added=(
        "e0 a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac ad"
        "e1 b1 b2 b3 b4 b5 b6 b7 b8 b9 ba bb bc bd"
        "e2 c1 c2 c3 c4 c5 c6 c7 c8 c9 ca cb cc cd"
    ) i
    before=$("$demo_bmc" list-sel bmc | wc -l)
    # Eight records at 200 ms each: the read takes at least 1.6 s after it begins.
    timeout 120 "$cli" -U USERID -p "$port" --pace 200 127.0.0.1 dump sel.txt --clear 2>err &
    local run=$!
    for ((i = 0; i < 100; i++)); do
        grep -qxF "Requesting SEL data" err 2>/dev/null && break
        sleep 0.05
    done
    for i in "${!added[@]}"; do
        "$demo_bmc" add-sel bmc ${added[i]} >/dev/null || fail "add-sel failed"
        sleep 0.3
    done
    status=0
    wait "$run" || status=$?
    expect_status 0
    expect_line "SEL Cleared"
    expect_line "$((before + ${#added[@]})) records saved, ${#added[@]} of them added during the save"
    [ -z "$("$demo_bmc" list-sel bmc)" ] || fail "the simulator still holds records"
    [ "$(wc -l <sel.txt)" -eq $((before + ${#added[@]})) ] || fail "sel.txt has $(wc -l <sel.txt) lines"
    for i in "${!added[@]}"; do
        grep -qF " ${added[i]^^}"$'\r' sel.txt || fail "record ${added[i]} is not in sel.txt"
    done
}

case_wrong_password() {
    start_bmc start
    TOVRIN_PASSWORD=NOT-CH4NGEME tovrin --timeout 2 --auth straight 127.0.0.1 logon
    expect_status 1
    [ "$(tail -n 1 err)" = "Logon Aborted" ] || fail "the last status line is not \"Logon Aborted\""
    ! grep -qxF Connected err || fail "Connected with a wrong password"
    grep -q "Message auth failed" bmc/ipmi_sim.log || fail "the simulator saw no failed authentication"

    # Over RMCP+ the simulator's RAKP Message 2 does not verify under the wrong password.
    TOVRIN_PASSWORD=NOT-CH4NGEME tovrin --timeout 2 127.0.0.1 logon
    expect_status 1
    expect_line "RAKP Message 2 does not verify: the password (or the user name) was not accepted"
    [ "$(tail -n 1 err)" = "Logon Aborted" ] || fail "the last status line is not \"Logon Aborted\""
}

# A user who may hold 4 sessions: 10 wrong-password RMCP+ logons in a row, each ending the session
# the simulator holds for it with RAKP Message 3, leave room for the good logon after them.
case_wrong_passwords_leave_no_session() {
    DEMO_BMC_USER_SESSIONS=4 start_bmc start
    local i
    for ((i = 1; i <= 10; i++)); do
        TOVRIN_PASSWORD=NOT-CH4NGEME tovrin --timeout 2 --auth rmcp+ 127.0.0.1 logon
        expect_status 1
    done
    tovrin --auth rmcp+ 127.0.0.1 logon
    expect_status 0
}

# 200 records through the lossy relay, 1 % and then 5 % of the datagrams lost both ways, the ways
# of logging on in turn: every dump complete and exact; a clear at the end.
case_lossy_network() {
    DEMO_BMC_AUTHS="straight md5" start_bmc start-empty
    local i j record
    for ((i = 0; i < 200; i++)); do
        record=02
        for ((j = 1; j <= 13; j++)); do
            record+=$(printf ' %02x' $(((i * 31 + j * 7) % 256)))
        done
        echo "$record"
    done >records
    "$demo_bmc" add-sel bmc - <records >/dev/null || fail "add-sel failed"
    local auths=(rmcp+ md5 straight) loss seed relay_pid relay_port
    for loss in 0.01 0.05; do
        for seed in 1 2 3 4 5 6; do
            "$relay" "$port" "$loss" 0 0 0 "$seed" 120 >relay.port &
            relay_pid=$!
            until [ -s relay.port ]; do sleep 0.05; done
            relay_port=$(cat relay.port)
            timeout 120 "$cli" -U USERID -p "$relay_port" --pace 0 \
                --auth "${auths[seed % 3]}" 127.0.0.1 dump "sel-$loss-$seed.txt" 2>err
            status=$?
            kill "$relay_pid"
            wait "$relay_pid" 2>/dev/null
            rm relay.port
            expect_status 0
            check_dump "sel-$loss-$seed.txt"
        done
    done
    "$relay" "$port" 0.05 0 0 0 7 120 >relay.port &
    relay_pid=$!
    until [ -s relay.port ]; do sleep 0.05; done
    timeout 120 "$cli" -U USERID -p "$(cat relay.port)" 127.0.0.1 clear 2>err
    status=$?
    kill "$relay_pid"
    expect_status 0
    [ -z "$("$demo_bmc" list-sel bmc)" ] || fail "the simulator still holds records"
}

# The simulator closes a session that is idle for 30 s; the keep-alive every 15 s must keep it open.
case_keepalive() {
    start_bmc start
    tovrin 127.0.0.1 logon 20
    expect_status 0
    expect_line "Authentication: RMCP+"
    awk '$0 == "Session Timed Out" { t = 1 } t && $0 == "Connected" { ok = 1 } END { exit !ok }' err ||
        fail "no \"Session Timed Out\" followed by \"Connected\""
}

# The simulator's session table has 63 slots and frees an unclosed one only after 30 s idle: 70
# runs in a row (RMCP+ sessions, the default here) pass only when each run closes its session.
case_seventy_logons() {
    start_bmc start
    local i
    for ((i = 1; i <= 70; i++)); do
        tovrin 127.0.0.1 logon 0
        [ "$status" -eq 0 ] || fail "logon $i of 70: exit status $status"
    done
}

# run_case NAME: runs case_NAME in $work/NAME and writes its result to $work/NAME.out.
run_case() {
    local name=$1 dir=$work/$1
    mkdir -p "$dir"
    if (cd "$dir" && trap '"$demo_bmc" stop bmc' EXIT && "case_$name") >"$dir/log" 2>&1; then
        echo "PASS $name" >"$dir.out"
    else
        { echo "FAIL $name" && sed 's/^/    /' "$dir/log"; } >"$dir.out"
    fi
}

# The keep-alive case takes 20 s: it runs beside the others.
run_case keepalive &
background=$!
for name in logon dump list_events list_sdr list_demo md5_only clear_then_dump_empty \
    save_and_clear_while_logging wrong_password \
    wrong_passwords_leave_no_session lossy_network seventy_logons; do
    run_case "$name"
    cat "$work/$name.out"
done
wait "$background"
cat "$work/keepalive.out"

passed=$(cat "$work"/*.out | grep -c '^PASS ')
failed=$(cat "$work"/*.out | grep -c '^FAIL ')
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
