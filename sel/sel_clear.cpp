#include "sel/sel_clear.h"

#include "protocol/ipmi_commands.h"
#include "session/exchange.h"

namespace tovrin {

namespace {

constexpr std::uint8_t ERASE_COMPLETED = 0x01;
constexpr int CLEAR_RESERVATIONS = 3;  // reservations a clear takes before it gives up

}  // namespace

bool erase_finished(const ReplyBuffer& reply) {
    if (!check_reply(reply, CHECK_SUM)) {
        return false;
    }
    const int code = completion_code_position(reply);
    if (reply.bytes[code] == CC_RESERVATION_CANCELLED) {
        return true;
    }
    return reply.bytes[code] == CC_OK && reply_holds(reply, code + 1) &&
           (reply.bytes[code + 1] & 0x0F) == ERASE_COMPLETED;
}

bool reserve_sel(Session& session, SelReservation& reservation) {
    if (!exchange(session, build_reserve_sel(session.frame, next_sequence(session))) ||
        !check_answer(session)) {
        return false;
    }
    const int code = completion_code_position(session.reply);
    if (!reply_holds(session.reply, code + 2)) {
        return reply_too_short(session);
    }
    reservation.low = session.reply.bytes[code + 1];
    reservation.high = session.reply.bytes[code + 2];
    return true;
}

EraseStart start_erase(Session& session, SelReservation reservation) {
    const std::size_t initiate = build_clear_sel_initiate(session.frame, next_sequence(session),
                                                          reservation.low, reservation.high);
    if (!exchange(session, initiate)) {
        return EraseStart::SESSION_LOST;
    }
    if (check_reply(session.reply, CHECK_SUM) &&
        session.reply.bytes[completion_code_position(session.reply)] == CC_RESERVATION_CANCELLED) {
        return EraseStart::CANCELLED;
    }
    return check_answer(session) ? EraseStart::STARTED : EraseStart::SESSION_LOST;
}

bool finish_erase(Session& session) {
    WorkerControl& control = *session.control;
    // Status replies are not held to the check: only one that proves the erase done ends the wait.
    for (;;) {
        pause_ms(control.settings.pace_ms);
        if (erase_finished(session.reply) || control.abort_requested.load() != 0) {
            break;
        }
        if (!exchange(session, build_clear_sel_status(session.frame, next_sequence(session)))) {
            return false;
        }
    }
    if (control.abort_requested.load() == 0) {
        notify(session, UM_SEL_CLEARED);
    }
    return true;
}

bool clear_sel(Session& session) {
    set_status(session, "Sending Clear SEL Request");
    // A reservation is cancelled by the next one granted, and by an erase: a repeated Reserve SEL
    // or a repeated initiate that the BMC carried out twice leaves the initiate holding a cancelled
    // one. Reserving again mends that.
    for (int attempt = 1;; ++attempt) {
        SelReservation reservation;
        if (!reserve_sel(session, reservation)) {
            return false;
        }
        const EraseStart start = start_erase(session, reservation);
        if (start == EraseStart::SESSION_LOST) {
            return false;
        }
        if (start == EraseStart::STARTED) {
            break;
        }
        if (attempt == CLEAR_RESERVATIONS) {
            check_answer(session);  // says why on the status line
            return false;
        }
    }
    return finish_erase(session);
}

}  // namespace tovrin
