#include "sdr/sdr_read.h"

#include <array>
#include <bitset>
#include <cstring>

#include "protocol/ipmi_commands.h"
#include "sdr/sdr_record.h"
#include "session/exchange.h"

namespace tovrin {

namespace {

// Get SDR Repository Info's response data: version, record count, free space, the most recent
// addition and erase time stamps, operation support.
constexpr int INFO_RECORD_COUNT = 1;
constexpr int INFO_LAST_ADDITION = 5;
constexpr int INFO_LAST_ERASE = 9;
constexpr int INFO_OPERATIONS = 13;
constexpr int INFO_DATA_SIZE = 14;
constexpr std::uint8_t RESERVE_SUPPORTED = 0x02;  // Reserve SDR Repository is supported
constexpr int RESERVATION_SIZE = 2;
constexpr int NEXT_RECORD_ID_SIZE = 2;
constexpr std::size_t MAX_PIECE_OFFSET = 0xFF;  // the offset is one byte
constexpr std::size_t RECORD_LENGTH_POSITION = 4;

enum class ReadOutcome { COMPLETE, REFUSED, SESSION_LOST };

// The response data (after the completion code) of a reply that passed the sum check.
struct ResponseData {
    const std::uint8_t* bytes;
    int size;
};

ResponseData response_data(const ReplyBuffer& reply) {
    const int first = completion_code_position(reply) + 1;
    return {&reply.bytes[first], trailing_checksum_position(reply) - first};
}

std::uint8_t completion_code(const Session& session) {
    return session.reply.bytes[completion_code_position(session.reply)];
}

std::uint16_t read_u16_le(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

class RepositoryReader {
  public:
    RepositoryReader(Session& session, SdrSink& sink) : session_(session), sink_(sink) {}

    ReadOutcome read() {
        if (!ask(build_get_sdr_repository_info(session_.frame, next_sequence(session_)),
                 INFO_DATA_SIZE)) {
            return failure_;
        }
        const ResponseData info = response_data(session_.reply);
        const std::uint16_t count = read_u16_le(info.bytes + INFO_RECORD_COUNT);
        const std::uint32_t addition = read_u32_le(info.bytes + INFO_LAST_ADDITION);
        const std::uint32_t erase = read_u32_le(info.bytes + INFO_LAST_ERASE);
        // Without reservations, partial reads go with reservation 0000h.
        reserves_ = (info.bytes[INFO_OPERATIONS] & RESERVE_SUPPORTED) != 0;
        if (sink_.sdr_copy_current(addition, erase)) {
            set_status(session_, "SDR repository unchanged");
            return ReadOutcome::COMPLETE;
        }
        set_status(session_, "Reading the SDR repository");
        sink_.begin_sdr_read(addition, erase);
        if (count == 0) {
            return ReadOutcome::COMPLETE;
        }
        if (!reserve()) {
            return failure_;
        }
        std::bitset<65536> asked;
        std::uint16_t id = SDR_FIRST_RECORD;
        for (;;) {
            asked.set(id);
            std::uint16_t next = 0;
            if (!read_record(id, next)) {
                return failure_;
            }
            sink_.take_sdr_record(record_.data(), record_length_);
            if (next == SDR_LAST_RECORD) {
                return ReadOutcome::COMPLETE;
            }
            if (asked.test(next)) {
                set_status(session_, "SDR repository not read: its chain of records loops");
                return ReadOutcome::REFUSED;
            }
            id = next;
        }
    }

  private:
    // One exchange whose answer must pass and carry at least `data_size` bytes of response data.
    // On false, failure_ says why.
    bool ask(std::size_t length, int data_size) {
        if (!exchange(session_, length) || !check_answer(session_, CHECK_SUM)) {
            failure_ = ReadOutcome::SESSION_LOST;
            return false;
        }
        if (!check_answer(session_, CHECK_CODE)) {  // says why on the status line
            failure_ = ReadOutcome::REFUSED;
            return false;
        }
        if (response_data(session_.reply).size < data_size) {
            reply_too_short(session_);
            failure_ = ReadOutcome::REFUSED;
            return false;
        }
        return true;
    }

    bool reserve() {
        if (!reserves_) {
            return true;
        }
        if (!ask(build_reserve_sdr_repository(session_.frame, next_sequence(session_)),
                 RESERVATION_SIZE)) {
            return false;
        }
        reservation_ = read_u16_le(response_data(session_.reply).bytes);
        return true;
    }

    // Get SDR for `count` bytes from `offset`: true with them in the reply; a refusal that a
    // smaller piece or a new reservation mends is said in `code`.
    bool get_piece(std::uint16_t id, std::size_t offset, std::size_t count, std::uint8_t& code) {
        code = CC_OK;
        const std::size_t length =
            build_get_sdr(session_.frame, next_sequence(session_), reservation_, id,
                          static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(count));
        if (!exchange(session_, length) || !check_answer(session_, CHECK_SUM)) {
            failure_ = ReadOutcome::SESSION_LOST;
            return false;
        }
        code = completion_code(session_);
        if (code == CC_CANNOT_RETURN_BYTES || code == CC_RESERVATION_CANCELLED) {
            return false;
        }
        if (code != CC_OK) {
            check_answer(session_, CHECK_CODE);  // says why on the status line
            failure_ = ReadOutcome::REFUSED;
            return false;
        }
        if (response_data(session_.reply).size != NEXT_RECORD_ID_SIZE + static_cast<int>(count)) {
            reply_too_short(session_);
            failure_ = ReadOutcome::REFUSED;
            return false;
        }
        return true;
    }

    // The whole record `id` into record_, header first; `next` the record that follows it.
    bool read_record(std::uint16_t id, std::uint16_t& next) {
        int reservations_lost = 0;
        std::size_t offset = 0;
        record_length_ = SDR_HEADER_SIZE;  // known once the header is read
        while (offset < record_length_) {
            const std::size_t count = std::min<std::size_t>(piece_, record_length_ - offset);
            std::uint8_t code = CC_OK;
            if (get_piece(id, offset, count, code)) {
                const ResponseData data = response_data(session_.reply);
                next = read_u16_le(data.bytes);
                std::memcpy(&record_[offset], data.bytes + NEXT_RECORD_ID_SIZE, count);
                offset += count;
                if (offset == SDR_HEADER_SIZE && record_length_ == SDR_HEADER_SIZE) {
                    record_length_ = SDR_HEADER_SIZE + record_[RECORD_LENGTH_POSITION];
                    if (record_length_ > MAX_PIECE_OFFSET + 1) {
                        set_status(session_, "SDR repository not read: a record is too long");
                        return false;
                    }
                }
                continue;
            }
            if (code == CC_CANNOT_RETURN_BYTES && piece_ > 1) {
                piece_ = static_cast<std::uint8_t>(piece_ / 2);
                continue;
            }
            if (code == CC_RESERVATION_CANCELLED && ++reservations_lost <= SDR_RESERVATION_TRIES) {
                // The repository may have changed under the reservation: the record again, whole.
                if (!reserve()) {
                    return false;
                }
                offset = 0;
                record_length_ = SDR_HEADER_SIZE;
                continue;
            }
            if (code == CC_CANNOT_RETURN_BYTES || code == CC_RESERVATION_CANCELLED) {
                check_answer(session_, CHECK_CODE);
                failure_ = ReadOutcome::REFUSED;
            }
            return false;
        }
        return true;
    }

    Session& session_;
    SdrSink& sink_;
    ReadOutcome failure_ = ReadOutcome::REFUSED;
    bool reserves_ = true;
    std::uint16_t reservation_ = 0;
    std::uint8_t piece_ = SDR_FIRST_PIECE;
    std::array<std::uint8_t, SDR_MAX_RECORD_SIZE> record_{};
    std::size_t record_length_ = 0;
};

}  // namespace

bool read_sdr_repository(Session& session) {
    SdrSink& sink = *session.control->sdr_sink;
    RepositoryReader reader(session, sink);
    const ReadOutcome outcome = reader.read();
    if (outcome == ReadOutcome::SESSION_LOST) {
        sink.end_sdr_read(false);
        return false;
    }
    sink.end_sdr_read(outcome == ReadOutcome::COMPLETE);
    notify(session, UM_SDR_READ);
    return true;
}

}  // namespace tovrin
