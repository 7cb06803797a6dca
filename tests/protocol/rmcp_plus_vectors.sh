#!/usr/bin/env bash
# Prints tests/protocol/rmcp_plus_vectors.h: the RMCP+ handshake messages, keys and session
# datagrams for one fixed logon under cipher suites 3 and 17, worked out with the openssl command
# line so that the tests compare the C++ code with values it had no hand in.
#   bash tests/protocol/rmcp_plus_vectors.sh > tests/protocol/rmcp_plus_vectors.h
# The ctest rmcp_plus_vectors_current reruns it and compares with the checked-in header.
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C
# A value worked out inside a printf argument fails silently, so make sure of the tool first.
if ! openssl mac -digest SHA256 -macopt hexkey:00 HMAC </dev/null >/dev/null 2>&1; then
    echo "rmcp_plus_vectors.sh: needs the openssl command line, 3.0 or later" >&2
    exit 1
fi

# --- Byte helpers: every value is a string of lower-case hex digits. ---

bin() { printf "$(sed 's/../\\x&/g' <<<"$1")"; }
tohex() { od -An -v -tx1 | tr -d ' \n'; }
le16() { printf '%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) \
    $((($1 >> 24) & 255)); }
size() { echo $((${#1} / 2)); }
repeat() { local out="" i; for ((i = 0; i < $2; i++)); do out+=$1; done; printf '%s' "$out"; }
# The first $2 bytes.
head_bytes() { printf '%s' "${1:0:$(($2 * 2))}"; }

# HMAC under a hex key; $1 is SHA1 or SHA256.
hmac() {
    local out
    out=$(bin "$3" | openssl mac -digest "$1" -macopt "hexkey:$2" HMAC)
    tr 'A-F' 'a-f' <<<"$out" | tr -d '\n'
}
aes_encrypt() { bin "$3" | openssl enc -aes-128-cbc -K "$1" -iv "$2" -nopad | tohex; }

# Two's complement of the 8-bit sum.
checksum() {
    local sum=0 i
    for ((i = 0; i < ${#1}; i += 2)); do sum=$((sum + 16#${1:i:2})); done
    printf '%02x' $(((256 - sum % 256) % 256))
}

# An IPMI message from its header pair, its body and the trailing checksum over the body.
ipmi_message() { printf '%s%s%s%s' "$1" "$(checksum "$1")" "$2" "$(checksum "$2")"; }

# The message, the confidentiality pad 01 02 .. and its length, to a whole number of AES blocks.
confidentiality_plain() {
    local pad=$(((16 - ($(size "$1") + 1) % 16) % 16)) out=$1 i
    for ((i = 1; i <= pad; i++)); do out+=$(printf '%02x' "$i"); done
    printf '%s%02x' "$out" "$pad"
}

# A session datagram around an already encrypted payload (IV + ciphertext). $1 hash, $2 K1,
# $3 integrity code size, $4 receiver's session ID, $5 sequence, $6 payload; optional $7 integrity
# pad and $8 pad length byte in place of the right ones.
seal_payload() {
    local covered=$((12 + $(size "$6") + 2))
    local count=$(((4 - covered % 4) % 4))
    local pad=${7-$(repeat ff "$count")}
    local pad_length=${8-$(printf '%02x' "$count")}
    local body
    body=06c0$(le32 "$4")$(le32 "$5")$(le16 "$(size "$6")")$6$pad${pad_length}07
    printf '0600ff07%s%s' "$body" "$(head_bytes "$(hmac "$1" "$2" "$body")" "$3")"
}

# $1 hash, $2 K1, $3 code size, $4 K2, $5 session ID, $6 sequence, $7 IV, $8 plaintext.
seal() {
    local aes_key
    aes_key=$(head_bytes "$4" 16)
    seal_payload "$1" "$2" "$3" "$5" "$6" "$7$(aes_encrypt "$aes_key" "$7" "$8")"
}

# --- The fixed logon. ---

CONSOLE_SESSION_ID=0x11223344
BMC_SESSION_ID=0x55667788
TAG=5a
CONSOLE_RANDOM=000102030405060708090a0b0c0d0e0f
BMC_RANDOM=f0e1d2c3b4a5968778695a4b3c2d1e0f
BMC_GUID=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf
ROLE=14
USER_NAME=61646d696e           # admin
PASSWORD=736563726574          # secret; the key without the zero bytes that fill its field
WRAP_SEQUENCE=3
WRAP_IV=303132333435363738393a3b3c3d3e3f
BMC_IV=404142434445464748494a4b4c4d4e4f
REPLY_SEQUENCE=40
WINDOW_SEQUENCES=(0 8 9 10 41 72)

SIDM=$(le32 $CONSOLE_SESSION_ID)
SIDC=$(le32 $BMC_SESSION_ID)
NAME_LENGTH=$(printf '%02x' "$(size $USER_NAME)")

# Get SEL Entry for record 0 from the console, and the BMC's answer with one 16-byte record.
REQUEST_MESSAGE=$(ipmi_message 2028 810c430000000000ff)
REPLY_MESSAGE=$(ipmi_message 812c 200c430002000100027856341220000407016f01ffff)
# 15 bytes, so that with a 16-byte pad the plaintext is a whole 32 bytes.
REPLY_15_MESSAGE=$(ipmi_message 812c 200c430002000100027856)
REPLY_6_MESSAGE=$(ipmi_message 812c 200c)

header() { printf '0600ff0706%s0000000000000000%s' "$1" "$(le16 "$(size "$2")")"; }
datagram() { printf '%s%s' "$(header "$1" "$2")" "$2"; }

algorithms() {
    printf '000000%02x%s000000' 8 "$1"
    printf '010000%02x%s000000' 8 "$2"
    printf '020000%02x%s000000' 8 "$3"
}

# --- Output. ---

# A hex string as adjacent C++ literals of 64 digits, the second and later on their own lines
# after the indent.
pieces() {
    local indent=$1 hex=$2 i separator=''
    for ((i = 0; i < ${#hex}; i += 64)); do
        printf '%s"%s"' "$separator" "${hex:i:64}"
        separator=$'\n'$indent
    done
}
# The same, starting on a line of its own when it takes more than one.
literal() {
    if ((${#2} <= 64)); then
        printf ' %s' "$(pieces "$1" "$2")"
    else
        printf '\n%s%s' "$1" "$(pieces "$1" "$2")"
    fi
}
field() { printf '    .%s =%s,\n' "$1" "$(literal '        ' "$2")"; }
constant() { printf 'constexpr char %s[] =%s;\n' "$1" "$(literal '    ' "$2")"; }

# Called inside suite(), whose $hash, $k1, $k2 and $code_size they use. A reply of the BMC's with
# sequence number $1 and session ID $2 over plaintext $3; one with the BMC's sequence number around
# payload $1 (IV + ciphertext), optionally with integrity pad $2 and pad length byte $3.
bmc_reply() { seal "$hash" "$k1" "$code_size" "$k2" "$2" "$1" $BMC_IV "$3"; }
bmc_reply_payload() {
    seal_payload "$hash" "$k1" "$code_size" $CONSOLE_SESSION_ID $REPLY_SEQUENCE "$@"
}

# One {first, hex} entry of a table.
entry() { printf '    {%s,\n     %s},\n' "$1" "$(pieces '     ' "$2")"; }

suite() {
    local name=$1 hash=$2 code_size=$3 auth=$4 integrity=$5
    local role_name=$ROLE$NAME_LENGTH$USER_NAME
    local rakp_2_code rakp_3_code sik k1 k2 rakp_4_value
    rakp_2_code=$(hmac "$hash" $PASSWORD "$SIDM$SIDC$CONSOLE_RANDOM$BMC_RANDOM$BMC_GUID$role_name")
    rakp_3_code=$(hmac "$hash" $PASSWORD "$BMC_RANDOM$SIDM$role_name")
    sik=$(hmac "$hash" $PASSWORD "$CONSOLE_RANDOM$BMC_RANDOM$role_name")
    k1=$(hmac "$hash" "$sik" "$(repeat 01 20)")
    k2=$(hmac "$hash" "$sik" "$(repeat 02 20)")
    rakp_4_value=$(head_bytes "$(hmac "$hash" "$sik" "$CONSOLE_RANDOM$SIDC$BMC_GUID")" "$code_size")

    local open_request open_response rakp_1 rakp_2 rakp_3 rakp_4
    open_request=$(datagram 10 "${TAG}040000$SIDM$(algorithms "$auth" "$integrity" 01)")
    open_response=$(datagram 11 "${TAG}000400$SIDM$SIDC$(algorithms "$auth" "$integrity" 01)")
    rakp_1=$(datagram 12 "${TAG}000000$SIDC$CONSOLE_RANDOM${ROLE}0000$NAME_LENGTH$USER_NAME")
    rakp_2=$(datagram 13 "${TAG}000000$SIDM$BMC_RANDOM$BMC_GUID$rakp_2_code")
    rakp_3=$(datagram 14 "${TAG}000000$SIDC$rakp_3_code")
    rakp_4=$(datagram 15 "${TAG}000000$SIDM$rakp_4_value")

    local request_datagram reply_datagram
    request_datagram=$(seal "$hash" "$k1" "$code_size" "$k2" $BMC_SESSION_ID $WRAP_SEQUENCE \
        $WRAP_IV "$(confidentiality_plain "$REQUEST_MESSAGE")")
    reply_datagram=$(seal "$hash" "$k1" "$code_size" "$k2" $CONSOLE_SESSION_ID $REPLY_SEQUENCE \
        $BMC_IV "$(confidentiality_plain "$REPLY_MESSAGE")")

    printf 'constexpr SuiteVectors %s = {\n' "$name"
    field rakp_2_code "$rakp_2_code"
    field rakp_3_code "$rakp_3_code"
    field sik "$sik"
    field k1 "$k1"
    field k2 "$k2"
    field rakp_4_value "$rakp_4_value"
    field open_session_request "$open_request"
    field open_session_response "$open_response"
    field rakp_1 "$rakp_1"
    field rakp_2 "$rakp_2"
    field rakp_3 "$rakp_3"
    field rakp_4 "$rakp_4"
    field request_datagram "$request_datagram"
    field reply_datagram "$reply_datagram"
    printf '};\n'

    [ "$name" = SUITE_3 ] || return 0

    # Suite 3 alone: the BMC's replies the window is tried with, and replies whose integrity code
    # verifies but whose wrappers are wrong.
    local plain ciphertext sequence
    plain=$(confidentiality_plain "$REPLY_MESSAGE")
    ciphertext=$(aes_encrypt "$(head_bytes "$k2" 16)" $BMC_IV "$plain")
    printf '\nconstexpr SequencedDatagram SUITE_3_WINDOW_REPLIES[] = {\n'
    for sequence in "${WINDOW_SEQUENCES[@]}"; do
        entry "$sequence" "$(bmc_reply "$sequence" $CONSOLE_SESSION_ID "$plain")"
    done
    printf '};\n\n'

    printf 'constexpr NamedDatagram SUITE_3_BAD_WRAPPERS[] = {\n'
    entry '"confidentiality pad out of order"' \
        "$(bmc_reply $REPLY_SEQUENCE $CONSOLE_SESSION_ID "${REPLY_MESSAGE}010203040605")"
    entry '"confidentiality pad length 16"' "$(bmc_reply $REPLY_SEQUENCE $CONSOLE_SESSION_ID \
        "${REPLY_15_MESSAGE}$(printf '%02x' {1..16})10")"
    entry '"message shorter than 7 bytes"' "$(bmc_reply $REPLY_SEQUENCE $CONSOLE_SESSION_ID \
        "$(confidentiality_plain "$REPLY_6_MESSAGE")")"
    entry '"another session ID"' "$(bmc_reply $REPLY_SEQUENCE $BMC_SESSION_ID "$plain")"
    entry '"integrity pad not FFh"' "$(bmc_reply_payload "$BMC_IV$ciphertext" fffe)"
    entry '"integrity pad length wrong"' "$(bmc_reply_payload "$BMC_IV$ciphertext" ffff 01)"
    entry '"integrity pad of 6 bytes"' \
        "$(bmc_reply_payload "$BMC_IV$ciphertext" "$(repeat ff 6)" 06)"
    entry '"ciphertext not whole blocks"' "$(bmc_reply_payload "$BMC_IV${ciphertext:0:56}")"
    entry '"IV without ciphertext"' "$(bmc_reply_payload "$BMC_IV")"
    printf '};\n'
}

cat <<EOF
// Generated by tests/protocol/rmcp_plus_vectors.sh with the openssl command line; do not edit.
// RMCP+ handshake messages, keys and session datagrams for one fixed logon, all hex.
// clang-format off
#pragma once

#include <cstdint>

namespace tovrin::rmcp_plus_vectors {

constexpr std::uint32_t CONSOLE_SESSION_ID = $CONSOLE_SESSION_ID;
constexpr std::uint32_t BMC_SESSION_ID = $BMC_SESSION_ID;
constexpr std::uint8_t MESSAGE_TAG = 0x$TAG;
constexpr std::uint8_t ROLE = 0x$ROLE;
constexpr char CONSOLE_RANDOM[] = "$CONSOLE_RANDOM";
constexpr char BMC_RANDOM[] = "$BMC_RANDOM";
constexpr char BMC_GUID[] = "$BMC_GUID";
constexpr char USER_NAME[] = "admin";
constexpr char PASSWORD[] = "secret";

// The console's Get SEL Entry, wrapped with sequence number WRAP_SEQUENCE under WRAP_IV; the BMC's
// answer, wrapped with REPLY_SEQUENCE under BMC_IV.
constexpr std::uint32_t WRAP_SEQUENCE = $WRAP_SEQUENCE;
constexpr char WRAP_IV[] = "$WRAP_IV";
constexpr std::uint32_t REPLY_SEQUENCE = $REPLY_SEQUENCE;
$(constant REQUEST_MESSAGE "$REQUEST_MESSAGE")
$(constant REPLY_MESSAGE "$REPLY_MESSAGE")

struct SuiteVectors {
    const char* rakp_2_code;
    const char* rakp_3_code;
    const char* sik;
    const char* k1;
    const char* k2;
    const char* rakp_4_value;
    const char* open_session_request;
    const char* open_session_response;
    const char* rakp_1;
    const char* rakp_2;
    const char* rakp_3;
    const char* rakp_4;
    const char* request_datagram;
    const char* reply_datagram;
};

struct SequencedDatagram {
    std::uint32_t sequence;
    const char* hex;
};

struct NamedDatagram {
    const char* name;
    const char* hex;
};

EOF
suite SUITE_3 SHA1 12 01 01
printf '\n'
suite SUITE_17 SHA256 16 03 04
cat <<EOF

}  // namespace tovrin::rmcp_plus_vectors
// clang-format on
EOF
