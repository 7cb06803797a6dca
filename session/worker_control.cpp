#include "session/worker_control.h"

#include "protocol/crypto.h"

namespace tovrin {

void wipe_logon_secrets(WorkerControl& control) {
    wipe_bytes(control.logon.password, sizeof control.logon.password);
    wipe_bytes(&control.secrets, sizeof control.secrets);
}

}  // namespace tovrin
