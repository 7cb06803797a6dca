# SDR records for the simulator's main SDR repository, byte by byte as IPMI v2.0's record tables
# lay them out (record ID 0000h: the simulator numbers them); the ID string is 8-bit ASCII. Sourced
# by tools/demo_bmc.sh, tools/bench and tests/interop/interop_test.sh.
id_string() {
    local name=$1 i
    printf ' 0x%02x' $((0xC0 | ${#name}))
    for ((i = 0; i < ${#name}; i++)); do printf ' 0x%02x' "'${name:i:1}"; done
}

# full_sdr NUMBER SENSOR_TYPE ENTITY INSTANCE UNITS_1 BASE_UNIT M B K1 K2 NAME: a Full Sensor Record
# (01h) of a threshold sensor owned by 20h, LUN 0; M and B 10-bit, K1 and K2 4-bit, signed.
full_sdr() {
    local number=$1 type=$2 entity=$3 instance=$4 units_1=$5 base=$6 m=$(($7 & 0x3FF)) b=$(($8 & 0x3FF))
    local k1=$(($9 & 0xF)) k2=$((${10} & 0xF)) name=${11}
    local body
    body=$(printf '0x20 0x00 %s %s %s 0x7f 0x68 %s 0x01 0 0 0 0 0 0 %s %s 0x00 0x00' \
        "$number" "$entity" "$instance" "$type" "$units_1" "$base")
    body+=$(printf ' 0x%02x 0x%02x 0x%02x 0x%02x 0x00 0x%02x' $((m & 0xFF)) $(((m >> 8) << 6)) \
        $((b & 0xFF)) $(((b >> 8) << 6)) $((k2 << 4 | k1)))
    body+=$(printf ' 0%.0s' {1..17})  # analog flags, readings, thresholds, hysteresis, OEM
    body+=$(id_string "$name")
    local words=($body)
    echo "0x00 0x00 0x51 0x01 $(printf '0x%02x' ${#words[@]}) $body"
}

# compact_sdr NUMBER SENSOR_TYPE ENTITY SHARE_COUNT NAME: a Compact Sensor Record (02h) of a
# sensor-specific sensor shared by SHARE_COUNT sensors, numeric modifiers from 1, the entity's
# instance counting up from 1 with them.
compact_sdr() {
    local number=$1 type=$2 entity=$3 count=$4 name=$5 body
    body=$(printf '0x20 0x00 %s %s 0x01 0x7f 0x68 %s 0x6f 0 0 0 0 0 0 0x00 0x00 0x00 0x%02x 0x81 0 0 0 0 0 0' \
        "$number" "$entity" "$type" "$count")
    body+=$(id_string "$name")
    local words=($body)
    echo "0x00 0x00 0x51 0x02 $(printf '0x%02x' ${#words[@]}) $body"
}

# mc_locator_sdr SLAVE_ADDRESS NAME: a Management Controller Device Locator Record (12h) on channel 0,
# the entity a system management module.
mc_locator_sdr() {
    local body
    body="$1 0x00 0x00 0x00 0 0 0 0x06 0x01 0x00$(id_string "$2")"
    local words=($body)
    echo "0x00 0x00 0x51 0x12 $(printf '0x%02x' ${#words[@]}) $body"
}
