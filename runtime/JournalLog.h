#pragma once

#include "runtime/Log.h"

#include <string>

namespace velmo::runtime {

// The app's log output: journald through sd_journal_send, with the program's identifier and the
// component's category as structured fields (SYSLOG_IDENTIFIER, VELMO_CATEGORY), or plain lines on
// stderr where no journal listens. Only the app links the journal library; the daemon writes to
// stderr (Log.h).
Log::Sink journalOutput(std::string identifier);

} // namespace velmo::runtime
