// The logon: the channel opened, the way of authenticating chosen (asked of the BMC when the
// settings leave it open), and a session at the settings' privilege level opened by IPMI v1.5
// (straight password or MD5) or IPMI v2.0 RMCP+. The frame and the session's seal are then ready
// for every later request.
#pragma once

#include "session/session.h"

namespace tovrin {

// Every failure but the user's abort is said on the status line. Sets session.activated once the
// BMC has opened a session, so that a failure after it can still close it.
bool log_on(Session& session);

// The RMCP+ way: Open Session, RAKP Messages 1 to 4, Set Session Privilege Level.
bool log_on_rmcp_plus(Session& session);

// check_answer for the logon's requests: a refusal of the privilege level asked for also says that
// the account lacks it.
bool check_logon_answer(Session& session);

// Says `refusal` and that the account lacks the privilege level asked for; returns false.
bool say_privilege_refused(Session& session, const char* refusal);

}  // namespace tovrin
